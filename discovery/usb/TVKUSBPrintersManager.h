// Makes one USB printer per USB device that the device manager keeps: a device with an
// IPP-over-USB interface is first looked up by the IPP-over-USB services resolver (for at most
// 20 seconds), and its printer is made when that look-up ends, with or without the service.
// Tells its delegate when a printer comes or goes; stopping reports every printer as removed.
//
// Threads: main thread; the resolver completes on the main run loop. Owns the device manager
// (given or made), the printers, the set observer and the resolver; the delegate is not owned.
#pragma once

#include "base/core/TVKSetObserver.h"
#include "discovery/usb/TVKIPPUSBServicesResolver.h"
#include "discovery/usb/TVKUSBDeviceManager.h"
#include "discovery/usb/TVKUSBPrinter.h"

#include <QSet>
#include <memory>

namespace pravon {

class TVKUSBPrintersManager;

class ITVKUSBPrintersManagerDelegate {
public:
    virtual ~ITVKUSBPrintersManagerDelegate() = default;
    virtual void USBPrintersManagerDidAddPrinter(TVKUSBPrintersManager &manager, const TVKUSBPrinterRef &printer) = 0;
    virtual void USBPrintersManagerDidRemovePrinter(TVKUSBPrintersManager &manager,
                                                    const TVKUSBPrinterRef &printer) = 0;
};

class TVKUSBPrintersManager : public std::enable_shared_from_this<TVKUSBPrintersManager> {
public:
    static constexpr double IPPServiceResolveTimeout = 20.0;

    // The device manager to use (a new one when null) and the resolver (a new one on the
    // process's DNS-SD backend when null).
    static std::shared_ptr<TVKUSBPrintersManager>
    make(std::shared_ptr<TVKUSBDeviceManager> deviceManager = nullptr,
         std::shared_ptr<TVKIPPUSBServicesResolver> resolver = nullptr);
    ~TVKUSBPrintersManager();
    TVKUSBPrintersManager(const TVKUSBPrintersManager &) = delete;
    TVKUSBPrintersManager &operator=(const TVKUSBPrintersManager &) = delete;

    void startBrowsing();
    void stopBrowsing();
    bool isBrowsing() const { return browsing_; }
    const QSet<TVKUSBPrinterRef> &printers() const { return mutablePrinters_; }
    ITVKUSBPrintersManagerDelegate *delegate() const { return delegate_; }
    void setDelegate(ITVKUSBPrintersManagerDelegate *delegate) { delegate_ = delegate; }
    const std::shared_ptr<TVKUSBDeviceManager> &deviceManager() const { return deviceManager_; }
    const std::shared_ptr<TVKIPPUSBServicesResolver> &IPPServicesResolver() const { return IPPServicesResolver_; }

    void handleUSBDeviceDidAdd(const VKUSBDeviceRef &device);
    void handleUSBDeviceDidRemove(const VKUSBDeviceRef &device);
    TVKUSBPrinterRef printerForUSBDevice(const std::shared_ptr<IVKUSBDevice> &device,
                                         const ITVKIPPUSBServiceInfoRef &serviceInfo) const;

private:
    TVKUSBPrintersManager(std::shared_ptr<TVKUSBDeviceManager> deviceManager,
                          std::shared_ptr<TVKIPPUSBServicesResolver> resolver);
    void addPrinterForDevice(const std::shared_ptr<IVKUSBDevice> &device, const ITVKIPPUSBServiceInfoRef &info);

    std::shared_ptr<TVKUSBDeviceManager> deviceManager_;
    QSet<TVKUSBPrinterRef> mutablePrinters_;
    std::unique_ptr<TVKSetObserver<VKUSBDeviceRef, TVKUSBPrintersManager>> devicesObserver_;
    std::shared_ptr<TVKIPPUSBServicesResolver> IPPServicesResolver_;
    bool browsing_ = false;
    ITVKUSBPrintersManagerDelegate *delegate_ = nullptr;
};

} // namespace pravon
