// Delegates for the queue creator's and processor's tests: they record every call (progress
// states in order, the reports, the credential demands) and answer credential demands from a
// script. Main thread.
#pragma once

#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"

#include <QList>
#include <utility>

namespace pravon::test {

struct CreatorRecorder : TVKDeviceQueueCreatorDelegate {
    int informed = 0;
    std::optional<Error> informationError;
    int finished = 0;
    std::optional<Error> error;
    int demands = 0;
    QList<std::int64_t> states;

    void deviceQueueCreatorDidObtainRequeredInformationWithError(TVKDeviceQueueCreator &,
                                                                 const std::optional<Error> &e) override {
        ++informed;
        informationError = e;
    }
    void deviceQueueCreatorDidFinishWithError(TVKDeviceQueueCreator &, const std::optional<Error> &e) override {
        ++finished;
        error = e;
    }
    void deviceQueueCreatorDidReceiveAuthenticationChallenge(TVKDeviceQueueCreator &creator) override {
        ++demands;
        creator.continueWithUsername(QString(), QString());
    }
    void deviceQueueCreatorDidChangeProgressState(TVKDeviceQueueCreator &creator) override {
        states << creator.progressState();
    }
};

struct ProcessorRecorder : TVKDeviceQueueProcessorDelegate {
    // Answers to credential demands in order; past the end the processor is stopped (cancel).
    QList<std::pair<QString, QString>> answers;
    int demands = 0;
    int finished = 0;
    std::optional<Error> error;
    std::optional<Error> faxQueueError;
    QList<std::int64_t> states;
    // The demands that came before any progress (asked up front).
    int demandsBeforeWork = 0;

    void deviceQueueProcessorDidFinishWithError(TVKDeviceQueueProcessor &, const std::optional<Error> &e,
                                                const std::optional<Error> &fax) override {
        ++finished;
        error = e;
        faxQueueError = fax;
    }
    void deviceQueueProcessorDidReceiveAuthenticationChallenge(TVKDeviceQueueProcessor &processor) override {
        if (states.isEmpty())
            ++demandsBeforeWork;
        const int n = demands++;
        if (n < answers.size())
            processor.continueWithUsername(answers[n].first, answers[n].second);
        else
            processor.stop();
    }
    void deviceQueueProcessorDidChangeProgressState(TVKDeviceQueueProcessor &processor) override {
        states << processor.progressState();
    }
};

} // namespace pravon::test
