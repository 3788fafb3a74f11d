// Carries a credentials demand of the print-server library from the worker thread of an
// administrator's session to the main thread and the answer back: the worker asks (and waits),
// the session hears of it on the main thread and asks its delegate, and the delegate's answer
// (user name and password, or none) or the session's cancellation ends the wait. Nothing is
// stored beyond one demand.
//
// Threads: ask() on the worker thread only, answer() and cancel() on any thread. Owned jointly by
// the session and its worker.
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "platform/print/IPrintServerAdministration.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class RunLoop;

class TVKCUPSCredentialsExchange {
public:
    // Called on the session's run loop when the worker waits for credentials; it must lead to
    // exactly one answer() (or to cancel()).
    using DemandBlock = std::function<void()>;

    TVKCUPSCredentialsExchange(QString sessionName, std::shared_ptr<TVKCancellationToken> token,
                               std::shared_ptr<RunLoop> sessionLoop, DemandBlock onDemand);

    // Worker thread: hands the demand to the session's loop and waits for the answer; none when
    // the session gave none or was cancelled.
    IPrintServerAdministration::Credentials ask();
    // The block that the print-server administration calls.
    IPrintServerAdministration::CredentialsBlock block();

    // The answer to the pending demand (ignored when none is pending).
    void answer(IPrintServerAdministration::Credentials credentials);
    bool isWaiting() const;
    // Ends a wait without credentials; later demands are answered with none at once.
    void cancel();

private:
    QString sessionName_;
    std::shared_ptr<TVKCancellationToken> token_;
    std::shared_ptr<RunLoop> sessionLoop_;
    DemandBlock onDemand_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool answered_ = false;
    IPrintServerAdministration::Credentials answer_;
};

} // namespace pravon
