/*
 * Merges three printer searches (Wi-Fi setup mode, USB and network) into one series of found and
 * lost reports for a single delegate. Each search has a flag for what the caller requested; the
 * Wi-Fi and network searches also have a browser that is started and stopped as the Wi-Fi power or
 * the network links change, while the request stays in force. The sub-managers report to this
 * object as their delegate, and addDevice and removeDevice keep one list for each search and start
 * or cancel image loading. Timers and observers hold the manager weakly, so they end quietly once
 * it is gone.
 */
#include "discovery/manager/TVKDeviceDiscoveryManager.h"

#include "base/logging/TVKLog.h"
#include "discovery/bonjour/TVKNetServiceOriginChecker.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/dnssd/DNSSDBackend.h"

#include <chrono>

namespace pravon {

std::shared_ptr<TVKDeviceDiscoveryManager> TVKDeviceDiscoveryManager::make() { return make(Parts()); }

std::shared_ptr<TVKDeviceDiscoveryManager> TVKDeviceDiscoveryManager::make(std::shared_ptr<TVKWirelessNetworkBrowser> browser) {
    Parts parts;
    parts.wirelessNetworkBrowser = std::move(browser);
    return make(std::move(parts));
}

// The shared_ptr is a precondition of the callbacks: they use weak_from_this, which gives an empty
// pointer for an object that no shared_ptr owns, and their reports would then be dropped.
std::shared_ptr<TVKDeviceDiscoveryManager> TVKDeviceDiscoveryManager::make(Parts parts) {
    return std::shared_ptr<TVKDeviceDiscoveryManager>(new TVKDeviceDiscoveryManager(std::move(parts)));
}

// Each part left null gets its default, so a caller can replace single parts. Members are
// initialised in the order of their declaration, whatever the order here; wirelessNetworkBrowser_
// must be declared before wirelessPrintersBrowser_, which is built from it.
TVKDeviceDiscoveryManager::TVKDeviceDiscoveryManager(Parts parts)
    : wirelessNetworkBrowser_(parts.wirelessNetworkBrowser ? std::move(parts.wirelessNetworkBrowser)
                                                           : TVKWirelessNetworkBrowser::defaultBrowser()),
      networkPrintersManager_(parts.networkPrintersManager ? std::move(parts.networkPrintersManager)
                                                           : TVKNetworkPrintersManager::make()),
      USBPrintersManager_(parts.USBPrintersManager ? std::move(parts.USBPrintersManager) : TVKUSBPrintersManager::make()),
      wirelessPrintersBrowser_(std::make_unique<TVKWirelessPrintersManager>(wirelessNetworkBrowser_)),
      networkInfoManager_(parts.networkInfoManager ? std::move(parts.networkInfoManager)
                                                   : ITVKNetworkInfoManager::nativeNetworkInfoManager()),
      networkReachability_(parts.networkReachability ? std::move(parts.networkReachability)
                                                     : std::make_shared<TVKDynamicStoreNetworkReachability>()),
      DNSSDBackend_(parts.DNSSDBackend ? std::move(parts.DNSSDBackend) : DNSSDBackend::shared()) {
    networkPrintersManager_->setUseExtendedBrowseProtocols(true);
    // Devices on USB come from USBPrintersManager_, so the network search is told to leave out its
    // IPP-over-USB finds.
    networkPrintersManager_->setReportIPPUSBPrinters(false);
}

// The weak pointers held by the callbacks can no longer be locked here, so only the direct calls
// below have an effect. They still send stop reports to a delegate that is set, and may fire a
// waiting update block; neither may keep a reference to the manager.
TVKDeviceDiscoveryManager::~TVKDeviceDiscoveryManager() {
    stopWirelessPrintersBrowsing();
    stopNetworkDevicesBrowsing();
    stopUSBDevicesBrowsing();
}

void TVKDeviceDiscoveryManager::requestAllActivitiesStart() {
    requestWirelessPrintersBrowsing();
    requestUSBDevicesBrowsing();
    requestNetworkDevicesBrowsing();
}

void TVKDeviceDiscoveryManager::stopAllActivities() {
    stopWirelessPrintersBrowsing();
    stopUSBDevicesBrowsing();
    stopNetworkDevicesBrowsing();
}

// The result is a new list in the order Wi-Fi, USB, network, so a caller can walk it while the
// searches go on changing their own lists.
QList<TVKDiscoveredPrinterRef> TVKDeviceDiscoveryManager::discoveredDevices() const {
    return wirelessDevices_ + USBDevices_ + networkDevices_;
}

// Reachability is asked first; failing that, Wi-Fi that is switched on is enough. A power state
// not yet known counts as off.
bool TVKDeviceDiscoveryManager::isConnectedToNetwork() const {
    if (networkReachability_ && networkReachability_->isNetworkReachable())
        return true;
    return wirelessNetworkBrowser_ && wirelessNetworkBrowser_->powerState().get().value_or(false);
}

QSet<QString> TVKDeviceDiscoveryManager::nonQZSetupNetworkNames() const {
    return networkInfoManager_ ? networkInfoManager_->nonQZSetupNetworkNames() : QSet<QString>();
}

// Wi-Fi setup-mode search.

void TVKDeviceDiscoveryManager::requestWirelessPrintersBrowsing() {
    if (wirelessPrintersBrowseRequested_)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Wireless browser start is requested");
    // Set before observing, because the observation also delivers the initial value and
    // handleWirelessPowerChange ignores every value while the flag is off. With Wi-Fi already on,
    // that first value is what starts the browser.
    wirelessPrintersBrowseRequested_ = true;
    const std::weak_ptr<TVKDeviceDiscoveryManager> weakSelf = weak_from_this();
    powerStateObservation_ = wirelessNetworkBrowser_->powerState().observe(
        [weakSelf](const PropertyChange<std::optional<bool>> &change) {
            if (const auto self = weakSelf.lock())
                self->handleWirelessPowerChange(change.newValue);
        },
        ObservableProperty<std::optional<bool>>::Options::NewAndInitial);
    // Refreshed once the observer is in place, so that a change of power found here is not missed.
    wirelessNetworkBrowser_->updateInterfaceState(nullptr);
    wirelessNetworkBrowser_->startMonitoringInterfaceState();
}

void TVKDeviceDiscoveryManager::handleWirelessPowerChange(const std::optional<bool> &power) {
    if (!wirelessPrintersBrowseRequested_)
        return;
    if (power.value_or(false)) {
        TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Wi-Fi pover is on.");
        startWirelessPrintersBrowser();
    } else {
        TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Wi-Fi pover is off.");
        // With the power off no scan result will come, so a waiting block is released now.
        // Clearing the flag afterwards makes a block set after the power returns wait for a fresh
        // scan again.
        notifyWirelessNetworkChangeTimeout();
        wirelessNetworkDiscoveryNotified_ = false;
        stopWirelessPrintersBrowser();
    }
}

void TVKDeviceDiscoveryManager::startWirelessPrintersBrowser() {
    // A repeated power-on notice ends here, so the delegate gets one start report for each run of
    // the browser.
    if (wirelessPrintersBrowser_->isBrowsing())
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Starting wireless networks browser.");
    // The delegate is set before the start, so printers reported from within startBrowsing are not
    // lost.
    wirelessPrintersBrowser_->setDelegate(this);
    wirelessPrintersBrowser_->startBrowsing();
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidStartWirelessBrowser(*this);
}

void TVKDeviceDiscoveryManager::stopWirelessPrintersBrowser() {
    if (!wirelessPrintersBrowser_->isBrowsing())
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Stopping wireless networks browser.");
    wirelessPrintersBrowser_->cancelBrowsing();
    wirelessNetworkBrowser_->setScanningNetworks(false);
    wirelessPrintersBrowser_->setDelegate(nullptr);
    // Printers still listed at this point are dropped without a lost report for each; the stop
    // report below covers them. Their loads are cancelled first, as the list is the way to reach
    // them.
    cancelImageLoading(wirelessDevices_);
    wirelessDevices_.clear();
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidStopWirelessBrowser(*this);
}

void TVKDeviceDiscoveryManager::stopWirelessPrintersBrowsing() {
    if (!wirelessPrintersBrowseRequested_)
        return;
    // Cleared first, so that a power change arriving during the steps below is ignored and cannot
    // start the browser again.
    wirelessPrintersBrowseRequested_ = false;
    wirelessNetworkDiscoveryNotified_ = false;
    // A caller still waiting for the first scan is called now instead of being left waiting.
    resetWirelessNetworksUpdateBlock(true);
    powerStateObservation_.cancel();
    wirelessNetworkBrowser_->stopMonitoringInterfaceState();
    stopWirelessPrintersBrowser();
}

// USB search.

void TVKDeviceDiscoveryManager::requestUSBDevicesBrowsing() {
    // USB has no link state to wait for: a request starts the search at once, and this flag alone
    // tells whether it runs.
    if (USBDevicesBrowseRequested_)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Starting USB devices browser.");
    USBPrintersManager_->setDelegate(this);
    USBPrintersManager_->startBrowsing();
    USBDevicesBrowseRequested_ = true;
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidStartUSBBrowser(*this);
}

void TVKDeviceDiscoveryManager::stopUSBDevicesBrowsing() {
    if (!USBDevicesBrowseRequested_)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Stopping USB devices browser.");
    // Cleared first: the USB manager reports every printer removed when it stops.
    USBPrintersManager_->setDelegate(nullptr);
    cancelImageLoading(USBDevices_);
    USBPrintersManager_->stopBrowsing();
    // With the delegate cleared, no removal reaches removeDevice during the stop, so the list is
    // emptied by hand.
    USBDevices_.clear();
    USBDevicesBrowseRequested_ = false;
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidStopUSBBrowser(*this);
}

// Network search.

void TVKDeviceDiscoveryManager::requestNetworkDevicesBrowsing() {
    if (networkDevicesBrowseRequested_)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Requested Bonjour browsiner start. Network state: %@",
           networkReachability_->networkStateDescription());
    networkDevicesBrowseRequested_ = true;
    bool started = false;
    // The present state is acted on directly, so the search does not depend on the watch sending a
    // first notice. If one comes all the same, the isBrowsing test in startNetworkPrintersBrowser
    // turns the second start into nothing.
    if (networkReachability_->isNetworkReachable()) {
        startNetworkPrintersBrowser();
        started = true;
    }
    const std::weak_ptr<TVKDeviceDiscoveryManager> weakSelf = weak_from_this();
    const bool monitoring = networkReachability_->startMonitoringUsingBlock([weakSelf](bool reachable) {
        if (const auto self = weakSelf.lock())
            self->handleNetworkConnectionChange(reachable);
    });
    // Without a watch of the links the search runs whatever their state.
    if (!monitoring && !started)
        startNetworkPrintersBrowser();
}

void TVKDeviceDiscoveryManager::handleNetworkConnectionChange(bool connected) {
    if (connected) {
        TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Network is connected");
        startNetworkPrintersBrowser();
    } else {
        TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Network is disconnected");
        stopNetworkPrintersBrowser();
    }
}

void TVKDeviceDiscoveryManager::startNetworkPrintersBrowser() {
    if (networkPrintersManager_->isBrowsing())
        return;
    // Read before browsing starts, because the filter consults the value for the services found;
    // the block below keeps it current while the search runs.
    connectedToQZSetup_->store(networkInfoManager_->isConnectedToQZSetup());
    const std::weak_ptr<TVKDeviceDiscoveryManager> weakSelf = weak_from_this();
    networkInfoManager_->startMonitoringConfigurationChangesWithNotificationBlock([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->connectedToQZSetup_->store(self->networkInfoManager_->isConnectedToQZSetup());
    });
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Starting Bonjour browser.");
    networkPrintersManager_->setDelegate(this);
    networkPrintersManager_->startBrowsing(serviceFilter(connectedToQZSetup_, DNSSDBackend_));
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidStartNetworkBrowser(*this);
}

void TVKDeviceDiscoveryManager::stopNetworkPrintersBrowser() {
    if (!networkPrintersManager_->isBrowsing())
        return;
    // Cleared before the stop, so that printers removed by it are not reported lost one by one;
    // the delegate gets the single stop report instead.
    networkPrintersManager_->setDelegate(nullptr);
    TVKLog(LogLevel::Info, "[TVKDeviceDiscoveryManager] - Stoping Bonjour browser.");
    cancelImageLoading(networkDevices_);
    networkPrintersManager_->stopBrowsing();
    networkDevices_.clear();
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidStopNetworkBrowser(*this);
}

void TVKDeviceDiscoveryManager::stopNetworkDevicesBrowsing() {
    if (!networkDevicesBrowseRequested_)
        return;
    networkDevicesBrowseRequested_ = false;
    networkInfoManager_->stopMonitoringConfigurationChanges();
    // Both watches end before the browser does, so that no later notice of a connection starts it
    // again.
    networkReachability_->stop();
    stopNetworkPrintersBrowser();
}

// The filter holds the shared flag and the backend, not the manager, so it can outlive the
// manager. As the flag is shared and atomic, a change of network applies to services tested from
// then on, without a new filter, even when the test runs on another thread.
TVKPrintServicesBrowser::ServiceFilter
TVKDeviceDiscoveryManager::serviceFilter(std::shared_ptr<const std::atomic<bool>> connectedToQZSetup,
                                         std::shared_ptr<IDNSSDBackend> backend) {
    // True keeps the service. Off a setup network the address test is skipped altogether; on one,
    // services at other addresses still go through the test for this computer's own queues.
    return [connectedToQZSetup = std::move(connectedToQZSetup), backend = std::move(backend)](const TVKService &service) {
        // On a device's own setup network the device is in setup mode, not a network printer.
        if (connectedToQZSetup && connectedToQZSetup->load() &&
            service.hostIPAddresses().contains(SetupNetworkDeviceAddress))
            return false;
        // This computer's own shared queues (on its own host name) are not devices. The
        // IPP-over-USB services the system announces for a USB device are on "localhost.", never
        // on that name, so they pass here (the print-services browser decides about them).
        if (service.serviceType() == TVKService::Bonjour && backend &&
            TVKNetServiceOriginChecker::serviceBelongsToLocalhost(service, *backend))
            return false;
        return true;
    };
}

// Waiting for the first Wi-Fi scan.

void TVKDeviceDiscoveryManager::setWirelessNetworksUpdateBlock(std::function<void()> block, double maxFireTimeout) {
    TVKLog(LogLevel::Debug, "[TVKDeviceDiscoveryManager] - Set wireless networks update block");
    // A block still waiting from an earlier call is fired before it is replaced, so its caller is
    // not left waiting. A null block does no more than this.
    notifyWirelessNetworkChangeTimeout();
    if (!block)
        return;
    // Waiting has a point only while a scan is running and no result has been reported yet. In any
    // other case the block is called at once, before this function returns.
    if (!wirelessNetworkDiscoveryNotified_ && wirelessNetworkBrowser_->isScanningNetworks()) {
        wirelessNetworksUpdateBlock_ = std::move(block);
        const std::weak_ptr<TVKDeviceDiscoveryManager> weakSelf = weak_from_this();
        // A negative time-out counts as zero: for -1 the timer is due immediately, for 2.5 after
        // two and a half seconds. Even a zero delay goes through the run loop of the calling
        // thread, so the block is not called from within this function.
        const auto delay = std::chrono::duration_cast<RunLoopTimer::Duration>(
            std::chrono::duration<double>(std::max(0.0, maxFireTimeout)));
        wirelessNetworksUpdateTimer_ =
            RunLoopTimer::scheduled(RunLoop::current(), RunLoopTimer::Clock::now() + delay, [weakSelf](RunLoopTimer &) {
                if (const auto self = weakSelf.lock())
                    self->notifyWirelessNetworkChangeTimeout();
            });
        return;
    }
    block();
}

// Reached from the timer, but also from a scan result, a loss of power and the setting of another
// block, so the warning in the log does not prove that the time ran out. With nothing waiting it
// does nothing.
void TVKDeviceDiscoveryManager::notifyWirelessNetworkChangeTimeout() {
    if (!wirelessNetworksUpdateBlock_ && !wirelessNetworksUpdateTimer_)
        return;
    TVKLog(LogLevel::Warning, "[TVKDeviceDiscoveryManager] - Wireless network change timeout ");
    resetWirelessNetworksUpdateBlock(true);
}

// Both members are emptied before the block runs. A block that sets another block or stops the
// search therefore finds nothing waiting and is not fired a second time, and the invalidated timer
// cannot fire for a later block. With fire false the block is dropped uncalled.
void TVKDeviceDiscoveryManager::resetWirelessNetworksUpdateBlock(bool fire) {
    std::function<void()> block = std::exchange(wirelessNetworksUpdateBlock_, nullptr);
    if (const auto timer = std::exchange(wirelessNetworksUpdateTimer_, nullptr))
        timer->invalidate();
    if (fire && block)
        block();
}

// The managers' reports.

void TVKDeviceDiscoveryManager::addDevice(QList<TVKDiscoveredPrinterRef> &list, const TVKDiscoveredPrinterRef &printer) {
    // A printer is reported once, however often its manager reports it.
    if (!printer || list.contains(printer))
        return;
    // Loading begins and the printer is listed before the report, so a delegate that calls
    // discoveredDevices from its callback already finds it there.
    printer->startLoadPrinterImage();
    list.append(printer);
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidFoundDevice(*this, printer);
}

// The list compares pointers, so a manager must pass the same object here as it did on adding; a
// separate object for the same device is not found and is ignored. The printer is off the list by
// the time the delegate hears of it.
void TVKDeviceDiscoveryManager::removeDevice(QList<TVKDiscoveredPrinterRef> &list,
                                             const TVKDiscoveredPrinterRef &printer) {
    // Only a device that was reported found is reported lost.
    if (!printer || !list.contains(printer))
        return;
    printer->cancelLoadPrinterImage();
    list.removeAll(printer);
    if (delegate_)
        delegate_->deviceDiscoveryManagerDidLostDevice(*this, printer);
}

// Leaves the list as it is; the stop functions call it before they clear the list, since
// afterwards the printers can no longer be reached from here.
void TVKDeviceDiscoveryManager::cancelImageLoading(QList<TVKDiscoveredPrinterRef> &list) {
    for (const TVKDiscoveredPrinterRef &printer : list)
        printer->cancelLoadPrinterImage();
}

void TVKDeviceDiscoveryManager::networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &,
                                                                    const std::shared_ptr<TVKNetworkPrinter> &printer) {
    addDevice(networkDevices_, printer);
}

void TVKDeviceDiscoveryManager::networkPrintersManagerDidRemovePrinter(
    TVKNetworkPrintersManager &, const std::shared_ptr<TVKNetworkPrinter> &printer) {
    removeDevice(networkDevices_, printer);
}

void TVKDeviceDiscoveryManager::USBPrintersManagerDidAddPrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &printer) {
    addDevice(USBDevices_, printer);
}

void TVKDeviceDiscoveryManager::USBPrintersManagerDidRemovePrinter(TVKUSBPrintersManager &,
                                                                   const TVKUSBPrinterRef &printer) {
    removeDevice(USBDevices_, printer);
}

void TVKDeviceDiscoveryManager::wirelessPrintersManagerDidUpdateWirelessNetworks(TVKWirelessPrintersManager &) {
    // Set before the block fires: if the block calls setWirelessNetworksUpdateBlock again, the new
    // block is then called at once and does not wait for another scan.
    wirelessNetworkDiscoveryNotified_ = true;
    notifyWirelessNetworkChangeTimeout();
}

void TVKDeviceDiscoveryManager::wirelessPrintersManagerDidAddPrinter(TVKWirelessPrintersManager &,
                                                                     const TVKWirelessPrinterRef &printer) {
    addDevice(wirelessDevices_, printer);
}

// A removal reported from within cancelBrowsing still arrives here, because
// stopWirelessPrintersBrowser clears the delegate only after that call; the USB and network stops
// clear theirs first.
void TVKDeviceDiscoveryManager::wirelessPrintersManagerDidRemovePrinter(TVKWirelessPrintersManager &,
                                                                        const TVKWirelessPrinterRef &printer) {
    removeDevice(wirelessDevices_, printer);
}

} // namespace pravon
