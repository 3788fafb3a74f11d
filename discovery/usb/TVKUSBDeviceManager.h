// Keeps the maker's USB devices that are present, in the observable set "devices": a discovery
// operation on the manager's own operation queue reports arrivals and departures; a departed
// device is disconnected and removed. Errors of the search are ignored (the manager then keeps
// no devices and stays marked as browsing).
//
// Threads: main thread. stopBrowsing() blocks it until the operation has left its run loop and
// stopped its search. Owns its queue, its operation and the device set.
#pragma once

#include "base/core/TVKObservableSet.h"
#include "base/core/TVKSetKeyValueObserving.h"
#include "discovery/usb/TVKUSBDevicesDiscoveryOperation.h"

#include <memory>

namespace pravon {

class OperationQueue;

class TVKUSBDeviceManager : public TVKSetKeyValueObserving<VKUSBDeviceRef>,
                            public ITVKUSBDevicesDiscoveryOperationDelegate {
public:
    static inline const QString DevicesKey = QStringLiteral("devices");

    // The process's USB backend unless one is given.
    explicit TVKUSBDeviceManager(std::shared_ptr<IUsbBackend> backend = nullptr);
    ~TVKUSBDeviceManager() override;
    TVKUSBDeviceManager(const TVKUSBDeviceManager &) = delete;
    TVKUSBDeviceManager &operator=(const TVKUSBDeviceManager &) = delete;

    const QSet<VKUSBDeviceRef> &devices() const { return mutableDevices_.objects(); }
    bool isBrowsing() const { return browsing_; }
    void startBrowsing();
    void stopBrowsing();

    std::shared_ptr<TVKUSBDevicesDiscoveryOperation> makePrinterDiscoveryOperation() const;
    std::shared_ptr<OperationQueue> makeOperationQueue() const;
    const std::shared_ptr<OperationQueue> &browserQueue();

    // ITVKUSBDevicesDiscoveryOperationDelegate (main thread)
    void USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &operation,
                                                   const VKUSBDeviceRef &device) override;
    void USBDevicesDiscoveryOperationDidLoseDeviceService(TVKUSBDevicesDiscoveryOperation &operation,
                                                          std::uint32_t service) override;
    void USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &operation,
                                                    const Error &error) override;

private:
    std::shared_ptr<IUsbBackend> backend_;
    bool browsing_ = false;
    std::shared_ptr<OperationQueue> browserQueue_;
    QList<std::shared_ptr<TVKUSBDevicesDiscoveryOperation>> operations_;
    TVKObservableSet<VKUSBDeviceRef> mutableDevices_{this, DevicesKey};
};

} // namespace pravon
