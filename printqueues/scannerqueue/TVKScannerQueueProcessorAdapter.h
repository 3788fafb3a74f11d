// The scanner queue manager's processor: the device queue processor behind the manager's narrow
// processor interface. It passes start, stop and credentials on, and the processor's final report
// and credential demands back. The final report carries the processor's error only: a scanner-only
// queue never has a fax queue after it.
//
// Threads: main thread only, like the processor. Owns the processor (and is its delegate for its
// whole life); the delegate of this adapter is not owned.
#pragma once

#include "printqueues/creator/TVKDeviceQueueProcessorDelegate.h"
#include "printqueues/scannerqueue/ITVKScannerQueueProcessor.h"

#include <memory>

namespace pravon {

class TVKDeviceQueueProcessor;

class TVKScannerQueueProcessorAdapter : public ITVKScannerQueueProcessor, public TVKDeviceQueueProcessorDelegate {
public:
    // Makes a TVKDeviceQueueProcessor for each creation, behind an adapter.
    static ITVKScannerQueueProcessor::Factory factory();

    explicit TVKScannerQueueProcessorAdapter(std::shared_ptr<TVKDeviceQueueProcessor> processor);
    ~TVKScannerQueueProcessorAdapter() override;
    TVKScannerQueueProcessorAdapter(const TVKScannerQueueProcessorAdapter &) = delete;
    TVKScannerQueueProcessorAdapter &operator=(const TVKScannerQueueProcessorAdapter &) = delete;

    const std::shared_ptr<TVKDeviceQueueProcessor> &processor() const { return processor_; }

    // ITVKScannerQueueProcessor
    void start() override;
    void stop() override;
    void continueWithUsername(const QString &userName, const QString &password) override;
    void setDelegate(ITVKScannerQueueProcessorDelegate *delegate) override { delegate_ = delegate; }

    // TVKDeviceQueueProcessorDelegate
    void deviceQueueProcessorDidFinishWithError(TVKDeviceQueueProcessor &processor, const std::optional<Error> &error,
                                                const std::optional<Error> &faxQueueError) override;
    void deviceQueueProcessorDidReceiveAuthenticationChallenge(TVKDeviceQueueProcessor &processor) override;

private:
    std::shared_ptr<TVKDeviceQueueProcessor> processor_;
    ITVKScannerQueueProcessorDelegate *delegate_ = nullptr;
};

} // namespace pravon
