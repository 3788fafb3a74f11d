/*
 * Drives a single state value from three sources: the scanner information handed in or timed out,
 * the reports of a queue search, and the progress of a processor that makes the queue. Tracking
 * starts the search at once or when the information arrives, and the search's target then decides
 * whether a queue exists. Searcher and processor reports count only when they come from the object
 * held at that moment, so both are detached by clearing the member first. State changes pass
 * through one setter, which tells the delegate, and the delegate may call back into the manager
 * from there.
 */
#include "printqueues/scannerqueue/TVKAdvancedSettingsManager.h"

#include "base/logging/TVKLog.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "printqueues/scannerqueue/TVKScannerQueueProcessorAdapter.h"

namespace pravon {

namespace {

RunLoop::TimePoint advancedSettingsFireDate(Seconds delay) {
    return RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(delay);
}

} // namespace

std::shared_ptr<TVKAdvancedSettingsManager>
TVKAdvancedSettingsManager::make(std::shared_ptr<ITVKPrinter> device, QueueSearcherFactory searcherFactory,
                                 ITVKScannerQueueProcessor::Factory processorFactory, Timing timing) {
    // The constructor is private, so std::make_shared could not reach it. Shared ownership is
    // required, because the timers get their weak references from weak_from_this().
    return std::shared_ptr<TVKAdvancedSettingsManager>(new TVKAdvancedSettingsManager(
        std::move(device), std::move(searcherFactory), std::move(processorFactory), timing));
}

TVKAdvancedSettingsManager::TVKAdvancedSettingsManager(std::shared_ptr<ITVKPrinter> device,
                                                       QueueSearcherFactory searcherFactory,
                                                       ITVKScannerQueueProcessor::Factory processorFactory,
                                                       Timing timing)
    : device_(std::move(device)), searcherFactory_(std::move(searcherFactory)),
      processorFactory_(std::move(processorFactory)), timing_(timing) {
    if (!searcherFactory_)
        searcherFactory_ = [](TVKQueueMatchingBlock block) { return TVKDeviceQueueSearcher::make(std::move(block)); };
    if (!processorFactory_)
        processorFactory_ = TVKScannerQueueProcessorAdapter::factory();
}

TVKAdvancedSettingsManager::~TVKAdvancedSettingsManager() {
    // Stops as stop() does; the delegate is not told from a manager that is going away.
    stopQueueSearch();
    finishQueueCreation();
    cancelDelayedStateUpdate();
    stopWaitingForScannerInfo();
    setManagerState(TVKAdvancedSettingsManagerStateIdle, false);
}

// The returned block holds its own reference to the scanner information, so it stays usable
// whatever the manager later stores or when the manager is gone.
TVKQueueMatchingBlock TVKAdvancedSettingsManager::queueMatchingBlock(std::shared_ptr<TVKICDeviceInfo> scannerInfo) {
    return [info = std::move(scannerInfo)](const TVKQueueFacts &queue) -> TVKQueueMatchResult {
        if (!info || info->deviceUUID().isEmpty())
            return TVKQueueMatchNone;
        const std::optional<QString> deviceURI = queue.deviceURI();
        if (!deviceURI)
            return TVKQueueMatchNone;
        // Everything after the scheme is the scanner's whole identity: a suffix match would take
        // "net:<host>:airscan:e0:X" for the local "airscan:e0:X". The device queue creator writes
        // the identity percent-encoded; a queue made elsewhere may carry it as it is.
        const qsizetype schemeEnd = deviceURI->indexOf(QLatin1String("://"));
        if (schemeEnd <= 0)
            return TVKQueueMatchNone;
        const QStringView scanner = QStringView(*deviceURI).mid(schemeEnd + 3);
        const QString &identity = info->deviceUUID();
        if (scanner == TVKDeviceQueueCreator::scannerIdentityInDeviceURI(identity) || scanner == identity)
            return TVKQueueMatchSameModel;
        return TVKQueueMatchNone;
    };
}

void TVKAdvancedSettingsManager::setScannerInfo(std::shared_ptr<TVKICDeviceInfo> scannerInfo) {
    TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Manager did receive the scanner info.");
    scannerInfo_ = std::move(scannerInfo);
    // Null information ends the wait too. The timer has to go before the state is set below, or
    // its timeout could later replace that state with ScannerInfoUnavailable.
    stopWaitingForScannerInfo();
    // While Idle the information is only kept; startSystemQueuesTracking() picks it up from the
    // member.
    if (managerState_ == TVKAdvancedSettingsManagerStateIdle)
        return;
    if (scannerInfo_) {
        startQueueSearch();
    } else {
        stopQueueSearch();
        setManagerState(TVKAdvancedSettingsManagerStateScannerInfoUnavailable);
    }
}

void TVKAdvancedSettingsManager::startSystemQueuesTracking() {
    TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Manager did start system queues tracking.");
    if (scannerInfo_) {
        startQueueSearch();
        return;
    }
    TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Waiting for scanner info...");
    setManagerState(TVKAdvancedSettingsManagerStateWaitingForScannerInfo);
    // A repeated call replaces the running timer, so the full wait (20 seconds by default) begins
    // again.
    stopWaitingForScannerInfo();
    std::weak_ptr<TVKAdvancedSettingsManager> weak = weak_from_this();
    scannerInfoObtainigTimer_ = RunLoopTimer::scheduled(
        RunLoop::current(), advancedSettingsFireDate(timing_.scannerInfoTimeout), [weak](RunLoopTimer &) {
            const auto self = weak.lock();
            if (!self)
                return;
            // Dropped before the state changes, so that a delegate asking
            // isWaitingForScannerInfo() in the notification already gets false.
            self->scannerInfoObtainigTimer_.reset();
            TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Timeout. Failed to comunicate with scanner.");
            self->setManagerState(TVKAdvancedSettingsManagerStateScannerInfoUnavailable);
        });
}

// Sets no state itself: the searcher's report does that. A search that is already running is left
// as it is, with the matching block it was made with.
void TVKAdvancedSettingsManager::startQueueSearch() {
    if (deviceQueueSearcher_)
        return;
    deviceQueueSearcher_ = searcherFactory_(queueMatchingBlock(scannerInfo_));
    // The member and the delegate are set before tracking starts, so a report made from inside
    // startTracking() would pass the sender check.
    deviceQueueSearcher_->setDelegate(this);
    deviceQueueSearcher_->startTracking();
}

void TVKAdvancedSettingsManager::stopQueueSearch() {
    if (!deviceQueueSearcher_)
        return;
    // The local reference keeps the searcher alive through both calls, while the emptied member
    // makes a report sent during stopTracking() fail the sender check.
    const std::shared_ptr<TVKDeviceQueueSearcher> searcher = std::move(deviceQueueSearcher_);
    deviceQueueSearcher_.reset();
    searcher->stopTracking();
    searcher->setDelegate(nullptr);
}

void TVKAdvancedSettingsManager::deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &searcher) {
    if (&searcher != deviceQueueSearcher_.get())
        return;
    // A fresh report makes the delayed update pointless. The state follows the search even while a
    // processor is still working; that processor stays held until its own report or a stop.
    cancelDelayedStateUpdate();
    updateStateFromSearcher();
}

void TVKAdvancedSettingsManager::deviceQueueSearcherDidFoundAddedNonTargetQueues(TVKDeviceQueueSearcher &,
                                                                                 const QSet<QString> &) {}

void TVKAdvancedSettingsManager::createQueueForCurrentDevice() {
    if (deviceQueueProcessor_)
        return;
    TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Start queue creating for scanner.");
    deviceQueueProcessor_ = processorFactory_(device_, TVKQueueTypeScannerOnly, scannerInfo_, QStringList());
    if (!deviceQueueProcessor_)
        return;
    // Keeps the processor alive through the state change below, whose delegate call may drop the
    // member.
    const std::shared_ptr<ITVKScannerQueueProcessor> processor = deviceQueueProcessor_;
    processor->setDelegate(this);
    // Set before start(), so that a report arriving during start() finds CreatingQueue already in
    // place.
    setManagerState(TVKAdvancedSettingsManagerStateCreatingQueue);
    processor->start();
}

void TVKAdvancedSettingsManager::deviceQueueProcessorDidReceiveAuthenticationChallenge(
    ITVKScannerQueueProcessor &processor) {
    if (&processor != deviceQueueProcessor_.get())
        return;
    if (delegate_)
        delegate_->advancedSettingsManagerDidReceiveAuthenticationChallenge(*this);
}

void TVKAdvancedSettingsManager::continueWithUsername(const QString &userName, const QString &password) {
    if (deviceQueueProcessor_)
        deviceQueueProcessor_->continueWithUsername(userName.isNull() ? QStringLiteral("") : userName,
                                                    password.isNull() ? QStringLiteral("") : password);
}

// Success and failure take the same path: the error is only logged, and the search decides the
// state. With the default delay of 3 seconds, a queue the search reports after 1 second sets
// QueueExists then and cancels the timer; with no report, the timer reads the target at 3 seconds.
void TVKAdvancedSettingsManager::deviceQueueProcessorDidFinishWithError(ITVKScannerQueueProcessor &processor,
                                                                        const std::optional<Error> &error) {
    if (&processor != deviceQueueProcessor_.get())
        return;
    if (error)
        TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Queue creating for scanner failed: %@", error->toString());
    finishQueueCreation();
    // The search sees a new queue only at its next poll: the state waits for it a moment, so that
    // it does not show NoQueue just before QueueExists.
    scheduleDelayedStateUpdate();
}

void TVKAdvancedSettingsManager::stopQueueCreation() {
    if (!deviceQueueProcessor_)
        return;
    finishQueueCreation();
    // Nothing more will come from the processor, and the search reports only changes: without
    // this the state would stay CreatingQueue for as long as no queue appears or goes.
    if (managerState_ == TVKAdvancedSettingsManagerStateCreatingQueue) {
        cancelDelayedStateUpdate();
        updateStateFromSearcher();
    }
}

void TVKAdvancedSettingsManager::finishQueueCreation() {
    if (!deviceQueueProcessor_)
        return;
    TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Finish queue creating for scanner.");
    // Emptying the member first makes a nested call return early and a late report fail the sender
    // check. The delegate is cleared before stop() for the same reason: nothing may come back from
    // it.
    const std::shared_ptr<ITVKScannerQueueProcessor> finished = std::move(deviceQueueProcessor_);
    deviceQueueProcessor_.reset();
    finished->setDelegate(nullptr);
    finished->stop();
    // The processor may be inside its own report: it is released once the run loop is back in
    // control.
    RunLoop::current()->perform([finished] {});
}

// The scanner information is kept, so tracking can be started again without a new wait. Idle is
// set last, when the delegate can no longer find any work running.
void TVKAdvancedSettingsManager::stop() {
    TVKLog(LogLevel::Info, "[TVKAdvancedSettingsManager] - Manager did stop work.");
    stopQueueSearch();
    finishQueueCreation();
    cancelDelayedStateUpdate();
    stopWaitingForScannerInfo();
    setManagerState(TVKAdvancedSettingsManagerStateIdle);
}

void TVKAdvancedSettingsManager::stopWaitingForScannerInfo() {
    if (!scannerInfoObtainigTimer_)
        return;
    scannerInfoObtainigTimer_->invalidate();
    scannerInfoObtainigTimer_.reset();
}

void TVKAdvancedSettingsManager::scheduleDelayedStateUpdate() {
    cancelDelayedStateUpdate();
    std::weak_ptr<TVKAdvancedSettingsManager> weak = weak_from_this();
    delayedStateUpdate_ = RunLoopTimer::scheduled(
        RunLoop::current(), advancedSettingsFireDate(timing_.stateUpdateDelay), [weak](RunLoopTimer &) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->delayedStateUpdate_.reset();
            // A creation started again during the delay keeps its CreatingQueue state; its own
            // final report schedules the next update.
            if (!self->deviceQueueProcessor_)
                self->updateStateFromSearcher();
        });
}

void TVKAdvancedSettingsManager::cancelDelayedStateUpdate() {
    if (!delayedStateUpdate_)
        return;
    delayedStateUpdate_->invalidate();
    delayedStateUpdate_.reset();
}

void TVKAdvancedSettingsManager::updateStateFromSearcher() {
    // With no search running this counts as no queue.
    const bool exists = deviceQueueSearcher_ && deviceQueueSearcher_->targetQueue();
    setManagerState(exists ? TVKAdvancedSettingsManagerStateQueueExists : TVKAdvancedSettingsManagerStateNoQueue);
}

void TVKAdvancedSettingsManager::setManagerState(TVKAdvancedSettingsManagerState state, bool notify) {
    if (state == managerState_)
        return;
    // Stored before the delegate is told, so managerState() gives the new value inside the
    // notification.
    managerState_ = state;
    if (notify && delegate_)
        delegate_->advancedSettingsManagerDidChangeProgressState(*this);
}

} // namespace pravon
