/*
 * Turns changes in the device manager's device set into printers and delegate calls. An added
 * device either becomes a printer at once or waits for its service look-up to end; both paths meet
 * in addPrinterForDevice, which fills the printer set. A removed device is matched against that
 * set, and its pending look-up is cancelled as well. The set is changed before the delegate is
 * told, so printers() already shows the new state inside the callback.
 */
#include "discovery/usb/TVKUSBPrintersManager.h"

#include "base/logging/TVKLog.h"

namespace pravon {

std::shared_ptr<TVKUSBPrintersManager> TVKUSBPrintersManager::make(std::shared_ptr<TVKUSBDeviceManager> deviceManager,
                                                                   std::shared_ptr<TVKIPPUSBServicesResolver> resolver) {
    // The constructor is private, so std::make_shared cannot reach it. The manager must be held by
    // a shared_ptr, because weak_from_this() in handleUSBDeviceDidAdd yields nothing usable
    // otherwise.
    return std::shared_ptr<TVKUSBPrintersManager>(new TVKUSBPrintersManager(std::move(deviceManager), std::move(resolver)));
}

TVKUSBPrintersManager::TVKUSBPrintersManager(std::shared_ptr<TVKUSBDeviceManager> deviceManager,
                                             std::shared_ptr<TVKIPPUSBServicesResolver> resolver)
    : deviceManager_(deviceManager ? std::move(deviceManager) : std::make_shared<TVKUSBDeviceManager>()),
      IPPServicesResolver_(resolver ? std::move(resolver) : TVKIPPUSBServicesResolver::make()) {
    devicesObserver_ = std::make_unique<TVKSetObserver<VKUSBDeviceRef, TVKUSBPrintersManager>>(
        this, deviceManager_, TVKUSBDeviceManager::DevicesKey);
}

TVKUSBPrintersManager::~TVKUSBPrintersManager() {
    stopBrowsing();
}

void TVKUSBPrintersManager::startBrowsing() {
    deviceManager_->startBrowsing();
    // A repeated call stops here, so devices that already have printers are not added a second
    // time.
    if (browsing_)
        return;
    browsing_ = true;
    // Devices present before observing starts are handled here, over a copy of the set, so the
    // loop stays valid if a delegate callback leads to a change in the device set.
    for (const VKUSBDeviceRef &device : QSet<VKUSBDeviceRef>(deviceManager_->devices()))
        handleUSBDeviceDidAdd(device);
    devicesObserver_->setUnionHandler([](TVKUSBPrintersManager *owner, const QSet<VKUSBDeviceRef> &added) {
        for (const VKUSBDeviceRef &device : added)
            owner->handleUSBDeviceDidAdd(device);
    });
    devicesObserver_->setMinusHandler([](TVKUSBPrintersManager *owner, const QSet<VKUSBDeviceRef> &removed) {
        for (const VKUSBDeviceRef &device : removed)
            owner->handleUSBDeviceDidRemove(device);
    });
    devicesObserver_->startObserving();
}

void TVKUSBPrintersManager::stopBrowsing() {
    // The device manager's removals still reach the observer: every printer is reported removed.
    deviceManager_->stopBrowsing();
    if (browsing_) {
        browsing_ = false;
        devicesObserver_->stopObserving();
    }
    // Runs even when not browsing. A device still being looked up has no printer yet, so removing
    // printers alone would leave its look-up pending.
    IPPServicesResolver_->cancelAll();
}

TVKUSBPrinterRef TVKUSBPrintersManager::printerForUSBDevice(const std::shared_ptr<IVKUSBDevice> &device,
                                                            const ITVKIPPUSBServiceInfoRef &serviceInfo) const {
    return TVKUSBPrinter::printerForUSBDevice(device, serviceInfo);
}

void TVKUSBPrintersManager::addPrinterForDevice(const std::shared_ptr<IVKUSBDevice> &device,
                                                const ITVKIPPUSBServiceInfoRef &info) {
    const TVKUSBPrinterRef printer = printerForUSBDevice(device, info);
    if (!printer) {
        TVKLog(LogLevel::Error, "[TVKUSBPrintersManager] - Failed to create printer for %@",
               device ? device->productName().value_or(QString()) : QString());
        return;
    }
    mutablePrinters_.insert(printer);
    if (delegate_)
        delegate_->USBPrintersManagerDidAddPrinter(*this, printer);
}

void TVKUSBPrintersManager::handleUSBDeviceDidAdd(const VKUSBDeviceRef &device) {
    if (!device)
        return;
    if (!device->isAirPrintCapable()) {
        addPrinterForDevice(device, nullptr);
        return;
    }
    TVKLog(LogLevel::Info, "[TVKUSBPrintersManager] - Resolving IPP service for printer: %@", device->productName().value_or(QString()));
    // The callback may run up to 20 seconds later. Holding the manager weakly keeps a pending
    // look-up from extending its life; if it is gone, the result is dropped.
    std::weak_ptr<TVKUSBPrintersManager> weak = weak_from_this();
    IPPServicesResolver_->sheculeResolveUSBDevice(
        device, IPPServiceResolveTimeout,
        [weak](const std::shared_ptr<IVKUSBDevice> &resolvedDevice, const ITVKIPPUSBServiceInfoRef &info) {
            if (auto self = weak.lock())
                self->addPrinterForDevice(resolvedDevice, info);
        });
}

void TVKUSBPrintersManager::handleUSBDeviceDidRemove(const VKUSBDeviceRef &device) {
    // Iterates over a copy because the loop removes from the member set; the copy also keeps each
    // printer alive during its delegate call. There is no early exit, so every printer matching
    // the device goes.
    const QSet<TVKUSBPrinterRef> current = mutablePrinters_;
    for (const TVKUSBPrinterRef &printer : current) {
        if (!printer->isMatchingDevice(device.get()))
            continue;
        mutablePrinters_.remove(printer);
        if (delegate_)
            delegate_->USBPrintersManagerDidRemovePrinter(*this, printer);
    }
    IPPServicesResolver_->cancelResolvingUSBDevice(device);
}

} // namespace pravon
