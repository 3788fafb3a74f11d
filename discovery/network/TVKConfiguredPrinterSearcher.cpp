/*
 * Runs one search at a time for a device UUID. A search stores its target, starts browsing and
 * installs the configuration watch; after that the restart timer, the watch and the printers
 * manager's reports call back in. A network printer with the UUID ends the search through cancel,
 * which drops both managers, while an IPP-over-USB printer only turns on a side watch with its own
 * timer. Timer and watch callbacks hold weak pointers, so they neither keep the searcher alive nor
 * run on a destroyed one.
 */
#include "discovery/network/TVKConfiguredPrinterSearcher.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"

namespace pravon {

// The constructor is private, so make_shared cannot be used; shared ownership is needed because
// the callbacks start from weak_from_this.
std::shared_ptr<TVKConfiguredPrinterSearcher> TVKConfiguredPrinterSearcher::make() {
    return std::shared_ptr<TVKConfiguredPrinterSearcher>(new TVKConfiguredPrinterSearcher());
}

// The printers manager holds this object as a raw delegate pointer and may be shared with whoever
// supplied the factory, so it is detached here.
TVKConfiguredPrinterSearcher::~TVKConfiguredPrinterSearcher() {
    stopPrintersBrowsing();
    invalidateIPPUSBCheckTimer();
    if (networkInfoManager_)
        networkInfoManager_->stopMonitoringConfigurationChanges();
}

const std::shared_ptr<TVKNetworkPrintersManager> &TVKConfiguredPrinterSearcher::printersManager() {
    // Built on first use, so factories set after make() still count, and built again after
    // cancel() has dropped the last one. The two settings below apply to factory-made managers as
    // well.
    if (!printersManager_) {
        printersManager_ = printersManagerFactory_ ? printersManagerFactory_() : TVKNetworkPrintersManager::make();
        printersManager_->setUseExtendedBrowseProtocols(false);
        printersManager_->setReportIPPUSBPrinters(false);
    }
    return printersManager_;
}

const std::shared_ptr<ITVKNetworkInfoManager> &TVKConfiguredPrinterSearcher::networkInfoManager() {
    if (!networkInfoManager_)
        networkInfoManager_ = networkInfoManagerFactory_ ? networkInfoManagerFactory_()
                                                         : ITVKNetworkInfoManager::nativeNetworkInfoManager();
    return networkInfoManager_;
}

// The UUID comparison is exact, so the caller passes it in the form the services report. One setup
// address among several is enough to reject a service.
TVKPrintServicesBrowser::ServiceFilter TVKConfiguredPrinterSearcher::serviceFilterForDevice(const QString &deviceUUID) {
    return [deviceUUID, setupAddress = SetupNetworkDeviceAddress](const TVKService &service) {
        return service.deviceUUIDString() == deviceUUID && !service.hostIPAddresses().contains(setupAddress);
    };
}

bool TVKConfiguredPrinterSearcher::serviceMatches(const TVKService &service) const {
    return serviceFilterForDevice(deviceUUID_)(service);
}

void TVKConfiguredPrinterSearcher::findPrinterWithDeviceIdentifier(const QString &deviceUUID,
                                                                   const std::optional<QString> &targetNetworkSSID) {
    if (deviceUUID.isEmpty() || searching_)
        return;
    printer_.reset();
    searching_ = true;
    // Lower case, because the later comparisons with deviceUUIDString() are exact: "AB-12" is
    // searched for as "ab-12".
    deviceUUID_ = deviceUUID.toLower();
    networkSSID_ = targetNetworkSSID ? std::optional<QString>(targetNetworkSSID->toLower()) : std::nullopt;
    networkConnectionReported_ = false;
    startPrintersBrowsing();
    std::weak_ptr<TVKConfiguredPrinterSearcher> weakSelf = weak_from_this();
    // The block is held by a manager this object owns, so a strong capture would form a cycle.
    networkInfoManager()->startMonitoringConfigurationChangesWithNotificationBlock([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (!self->printer_)
            self->startPrintersBrowsing();
        self->checkNetworkConnection();
    });
    // The watch tells only of changes; the machine may already be on the target network.
    checkNetworkConnection();
}

void TVKConfiguredPrinterSearcher::startPrintersBrowsing() {
    // Dropping the old timer first keeps at most one restart pending, however often the watch
    // calls in.
    if (printersBrowserTimer_) {
        printersBrowserTimer_->invalidate();
        printersBrowserTimer_.reset();
    }
    const auto &manager = printersManager();
    manager->stopBrowsing();
    // No restart timer is armed on this path, so browsing resumes only when startPrintersBrowsing
    // is called again, as the configuration watch does.
    if (networkInfoManager()->isConnectedToQZSetup()) {
        TVKLog(LogLevel::Debug, "We are connected to setup network. Stopping the browser");
        manager->setDelegate(nullptr);
        return;
    }
    TVKLog(LogLevel::Debug, "Starting the local printers browser");
    manager->setDelegate(this);
    manager->startBrowsing(serviceFilterForDevice(deviceUUID_));
    std::weak_ptr<TVKConfiguredPrinterSearcher> weakSelf = weak_from_this();
    // Firing leads back into this method, which arms the next restart, so browsing is renewed
    // every restartInterval_.
    printersBrowserTimer_ = RunLoopTimer::scheduled(RunLoop::current(), RunLoop::Clock::now() + restartInterval_,
                                                    [weakSelf](RunLoopTimer &) {
                                                        if (const auto self = weakSelf.lock())
                                                            self->printersBrowsingRestartTimedDidFire();
                                                    });
    // Once an IPP-over-USB printer has been seen, each browsing start gives it 5 seconds to be
    // reported again. With a restart at 30 s and no new report by 35 s, it counts as lost; a
    // report in between cancels this timer.
    if (monitoringIPPUSBPrinter_) {
        invalidateIPPUSBCheckTimer();
        IPPUSBPrinterCheckTimer_ = RunLoopTimer::scheduled(RunLoop::current(), RunLoop::Clock::now() + IPPUSBCheckInterval,
                                                           [weakSelf](RunLoopTimer &) {
                                                               if (const auto self = weakSelf.lock())
                                                                   self->IPPUSBPrinterChacktimerDidFire();
                                                           });
    }
}

void TVKConfiguredPrinterSearcher::printersBrowsingRestartTimedDidFire() {
    TVKLog(LogLevel::Debug, "Printers browsing timeout. Restarting the browser");
    startPrintersBrowsing();
}

void TVKConfiguredPrinterSearcher::stopPrintersBrowsing() {
    // Reads the member, not printersManager(), so that stopping does not create a manager. The
    // delegate goes first, so nothing reported during the stop comes back here.
    if (printersManager_) {
        printersManager_->setDelegate(nullptr);
        printersManager_->stopBrowsing();
    }
    if (printersBrowserTimer_) {
        printersBrowserTimer_->invalidate();
        printersBrowserTimer_.reset();
    }
}

// Reports at most once per search; the flag is set even when there is no delegate to hear it.
void TVKConfiguredPrinterSearcher::checkNetworkConnection() {
    if (networkConnectionReported_ || !networkInfoManager()->isConnectedToWirelessNetwork(networkSSID_))
        return;
    if (delegate_)
        delegate_->configuredPrinterSearcherDidFindPrinterNetwork(*this);
    networkConnectionReported_ = true;
}

void TVKConfiguredPrinterSearcher::networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &,
                                                                       const std::shared_ptr<TVKNetworkPrinter> &printer) {
    // A report that arrives after cancel() is dropped by the searching_ test.
    if (!printer || !searching_ || printer->deviceUUIDString() != deviceUUID_)
        return;
    if (TVKNetworkPrinter::isIPPUSBPrinter(printer.get())) {
        TVKLog(LogLevel::Debug, "TVKConfiguredPrinterSearcher - Found IPPUSB printer");
        monitoringIPPUSBPrinter_ = true;
        invalidateIPPUSBCheckTimer();
        // Repeated sightings, such as those after a browsing restart, stay silent until the
        // printer has been reported lost.
        if (!IPPUSBPrinterReported_) {
            IPPUSBPrinterReported_ = true;
            if (delegate_)
                delegate_->configuredPrinterSearcherDidFindIPPUSBPrinter(*this, printer);
        }
        return;
    }
    // cancel() releases the manager that is making this call, and the delegate may let go of the
    // searcher, so a reference is held until the end. The search is over before the delegate is
    // told, so it can read printer() or begin a new search from its callback.
    const std::shared_ptr<TVKConfiguredPrinterSearcher> keep = shared_from_this();
    cancel();
    printer_ = printer;
    if (delegate_)
        delegate_->configuredPrinterSearcherDidFindPrinter(*this);
}

void TVKConfiguredPrinterSearcher::networkPrintersManagerDidRemovePrinter(TVKNetworkPrintersManager &,
                                                                          const std::shared_ptr<TVKNetworkPrinter> &printer) {
    if (!printer || !monitoringIPPUSBPrinter_ || !TVKNetworkPrinter::isIPPUSBPrinter(printer.get()) ||
        printer->deviceUUIDString() != deviceUUID_)
        return;
    TVKLog(LogLevel::Debug, "TVKConfiguredPrinterSearcher - Lost IPPUSB printer");
    reportIPPUSBPrinterNotFound();
}

void TVKConfiguredPrinterSearcher::IPPUSBPrinterChacktimerDidFire() {
    TVKLog(LogLevel::Debug, "TVKConfiguredPrinterSearcher - IPPUSB printer check timeout");
    reportIPPUSBPrinterNotFound();
}

// Both flags are cleared before the delegate is told, so the next sighting is reported as a new
// one.
void TVKConfiguredPrinterSearcher::reportIPPUSBPrinterNotFound() {
    invalidateIPPUSBCheckTimer();
    monitoringIPPUSBPrinter_ = false;
    IPPUSBPrinterReported_ = false;
    if (delegate_)
        delegate_->configuredPrinterSearcherDidLostIPPUSBPrinter(*this);
}

void TVKConfiguredPrinterSearcher::invalidateIPPUSBCheckTimer() {
    if (IPPUSBPrinterCheckTimer_) {
        IPPUSBPrinterCheckTimer_->invalidate();
        IPPUSBPrinterCheckTimer_.reset();
    }
}

// The managers are released and not just stopped, so the next search makes new ones through the
// factories.
void TVKConfiguredPrinterSearcher::cancel() {
    deviceUUID_.clear();
    stopPrintersBrowsing();
    printersManager_.reset();
    if (networkInfoManager_) {
        networkInfoManager_->stopMonitoringConfigurationChanges();
        networkInfoManager_.reset();
    }
    searching_ = false;
}

} // namespace pravon
