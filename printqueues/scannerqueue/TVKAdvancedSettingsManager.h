// Watches whether a scanner-only print queue exists for the scanner of the current device and
// makes one on request, for the scan-test screen. The screen makes the manager for its device,
// becomes its delegate, hands it the scanner information once it has found the scanner, starts
// the tracking, offers to make the queue while the state is NoQueue, and answers credential
// requests with a sheet.
//
// A queue belongs to the scanner when its device URI, as text, ends with the scanner's device
// UUID, percent-encoded as the device queue creator writes it or as it is (letter case counts). While the queue is being made the state is CreatingQueue; the
// queue search or, a moment after the processor's final report, the search's current target
// decides between QueueExists and NoQueue. A creation the user ends (the credentials sheet
// cancelled) goes back to what the search knows at once.
//
// Threads: main thread only; the wait timer, the delayed state update and the reports of the
// searcher and the processor run on the main run loop. Owns the searcher, the processor, the
// wait timer and the delayed update; the delegate is not owned (its holder clears it). Releasing
// the manager stops it without telling the delegate.
#pragma once

#include "discovery/connection/TVKICDeviceInfo.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Duration.h"
#include "printqueues/inventory/TVKDeviceQueueSearcher.h"
#include "printqueues/scannerqueue/ITVKScannerQueueProcessor.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pravon {

class TVKAdvancedSettingsManager;

enum TVKAdvancedSettingsManagerState : std::int64_t {
    TVKAdvancedSettingsManagerStateIdle = 0,                     // initial, and after stop()
    TVKAdvancedSettingsManagerStateWaitingForScannerInfo = 1,
    TVKAdvancedSettingsManagerStateScannerInfoUnavailable = 2,   // the wait ran out, or none was handed over
    TVKAdvancedSettingsManagerStateQueueExists = 3,
    TVKAdvancedSettingsManagerStateNoQueue = 4,                  // the screen offers to make one
    TVKAdvancedSettingsManagerStateCreatingQueue = 5,
};

// The manager's waits.
struct TVKAdvancedSettingsManagerTiming {
    // How long tracking started without scanner information waits for it.
    Seconds scannerInfoTimeout{20.0};
    // How long after the processor's final report the search's target sets the state.
    Seconds stateUpdateDelay{3.0};
};

class TVKAdvancedSettingsManagerDelegate {
public:
    virtual ~TVKAdvancedSettingsManagerDelegate() = default;
    // The queue creation needs administrator credentials: show a credentials sheet and answer
    // with continueWithUsername(), or call stopQueueCreation() when the user cancels.
    virtual void advancedSettingsManagerDidReceiveAuthenticationChallenge(TVKAdvancedSettingsManager &manager) = 0;
    // managerState() changed (sent only for a real change).
    virtual void advancedSettingsManagerDidChangeProgressState(TVKAdvancedSettingsManager &manager) {}
};

class TVKAdvancedSettingsManager : public TVKDeviceQueueSearcherDelegate,
                                   public ITVKScannerQueueProcessorDelegate,
                                   public std::enable_shared_from_this<TVKAdvancedSettingsManager> {
public:
    using QueueSearcherFactory = std::function<std::shared_ptr<TVKDeviceQueueSearcher>(TVKQueueMatchingBlock block)>;

    using Timing = TVKAdvancedSettingsManagerTiming;

    // Empty factories: TVKDeviceQueueSearcher::make and TVKScannerQueueProcessorAdapter::factory().
    static std::shared_ptr<TVKAdvancedSettingsManager>
    make(std::shared_ptr<ITVKPrinter> device, QueueSearcherFactory searcherFactory = {},
         ITVKScannerQueueProcessor::Factory processorFactory = {}, Timing timing = {});
    ~TVKAdvancedSettingsManager() override;
    TVKAdvancedSettingsManager(const TVKAdvancedSettingsManager &) = delete;
    TVKAdvancedSettingsManager &operator=(const TVKAdvancedSettingsManager &) = delete;

    // Null: no scanner. Stored always; acts only while the state is not Idle: information
    // starts the queue search, null stops it and sets ScannerInfoUnavailable.
    void setScannerInfo(std::shared_ptr<TVKICDeviceInfo> scannerInfo);
    const std::shared_ptr<TVKICDeviceInfo> &scannerInfo() const { return scannerInfo_; }

    // With scanner information: the queue search starts. Without: waits for it (state
    // WaitingForScannerInfo) up to the timing's scannerInfoTimeout.
    void startSystemQueuesTracking();
    // Nothing while a processor exists; otherwise starts one for a scanner-only queue (state
    // CreatingQueue).
    void createQueueForCurrentDevice();
    // The user ended the creation: the processor is stopped and dropped, and the state becomes
    // what the queue search knows (QueueExists or NoQueue) at once.
    void stopQueueCreation();
    // Stops the search, the creation, the wait and the delayed update; state Idle.
    void stop();
    // Hands the credentials to the processor (missing ones as empty texts).
    void continueWithUsername(const QString &userName, const QString &password);

    TVKAdvancedSettingsManagerState managerState() const { return managerState_; }
    TVKAdvancedSettingsManagerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKAdvancedSettingsManagerDelegate *delegate) { delegate_ = delegate; }
    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const std::shared_ptr<TVKDeviceQueueSearcher> &deviceQueueSearcher() const { return deviceQueueSearcher_; }
    const std::shared_ptr<ITVKScannerQueueProcessor> &deviceQueueProcessor() const { return deviceQueueProcessor_; }
    bool isWaitingForScannerInfo() const { return scannerInfoObtainigTimer_ != nullptr; }
    bool hasPendingStateUpdate() const { return delayedStateUpdate_ != nullptr; }

    // The queue-matching block of a search for that scanner.
    static TVKQueueMatchingBlock queueMatchingBlock(std::shared_ptr<TVKICDeviceInfo> scannerInfo);

    // TVKDeviceQueueSearcherDelegate
    void deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &searcher) override;
    void deviceQueueSearcherDidFoundAddedNonTargetQueues(TVKDeviceQueueSearcher &searcher,
                                                         const QSet<QString> &queueIDs) override;
    // ITVKScannerQueueProcessorDelegate
    void deviceQueueProcessorDidFinishWithError(ITVKScannerQueueProcessor &processor,
                                                const std::optional<Error> &error) override;
    void deviceQueueProcessorDidReceiveAuthenticationChallenge(ITVKScannerQueueProcessor &processor) override;

private:
    TVKAdvancedSettingsManager(std::shared_ptr<ITVKPrinter> device, QueueSearcherFactory searcherFactory,
                               ITVKScannerQueueProcessor::Factory processorFactory, Timing timing);
    void startQueueSearch();
    void stopQueueSearch();
    // Stops and drops the processor; the state stays.
    void finishQueueCreation();
    void stopWaitingForScannerInfo();
    void cancelDelayedStateUpdate();
    void scheduleDelayedStateUpdate();
    // QueueExists or NoQueue from the search's target.
    void updateStateFromSearcher();
    void setManagerState(TVKAdvancedSettingsManagerState state, bool notify = true);

    std::shared_ptr<TVKICDeviceInfo> scannerInfo_;
    TVKAdvancedSettingsManagerState managerState_ = TVKAdvancedSettingsManagerStateIdle;
    TVKAdvancedSettingsManagerDelegate *delegate_ = nullptr;
    std::shared_ptr<ITVKPrinter> device_;
    std::shared_ptr<TVKDeviceQueueSearcher> deviceQueueSearcher_;
    std::shared_ptr<RunLoopTimer> scannerInfoObtainigTimer_;
    std::shared_ptr<ITVKScannerQueueProcessor> deviceQueueProcessor_;
    std::shared_ptr<RunLoopTimer> delayedStateUpdate_;
    QueueSearcherFactory searcherFactory_;
    ITVKScannerQueueProcessor::Factory processorFactory_;
    Timing timing_;
};

} // namespace pravon
