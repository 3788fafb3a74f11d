// Keeps the maker's USB devices that are present, in the observable set "devices": a discovery
// operation on the manager's own operation queue reports arrivals and departures; a departed
// device is disconnected and removed. Errors of the search are ignored (the manager then keeps
// no devices and stays marked as browsing).
//
// Threads: main thread. The search runs on its own thread (TVKUSBDeviceSearch): stopBrowsing()
// and the destructor cancel it and return at once, its reports stop then, and a new search
// starts only once the stopped one has ended. Owns its search and the device set.
#pragma once

#include "base/core/TVKObservableSet.h"
#include "base/core/TVKSetKeyValueObserving.h"
#include "discovery/usb/TVKUSBDeviceSearch.h"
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

    // The search's queue: the searches not ended yet, a stopped one included.
    const std::shared_ptr<OperationQueue> &browserQueue() const { return search_.queue(); }

    // ITVKUSBDevicesDiscoveryOperationDelegate (main thread)
    void USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &operation,
                                                   const VKUSBDeviceRef &device) override;
    void USBDevicesDiscoveryOperationDidLoseDeviceService(TVKUSBDevicesDiscoveryOperation &operation,
                                                          std::uint32_t service) override;
    void USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &operation,
                                                    const Error &error) override;

private:
    bool browsing_ = false;
    TVKUSBDeviceSearch search_;
    TVKObservableSet<VKUSBDeviceRef> mutableDevices_{this, DevicesKey};
};

} // namespace pravon
