// Finds the maker's USB devices: watches the USB backend for the vendor identifier on the run
// loop of the thread that starts it, makes a VKUSBDevice for every arriving device that can
// print or scan and tells the delegate; tells it the service number of every device that goes.
// Devices attached already are reported during start(). Keeps no list of devices.
//
// Threads: started, stopped and destroyed on the thread whose run loop delivers the notices;
// the delegate is called there. Owns its watch; the delegate is not owned (the holder clears it
// before letting the searcher go).
#pragma once

#include "devicekit/usb/VKUSBDevice.h"
#include "platform/foundation/Error.h"
#include "platform/usb/IUsbBackend.h"

#include <memory>

namespace pravon {

class VKUSBDevicesSearcher;

class VKUSBDevicesSearcherDelegate {
public:
    virtual ~VKUSBDevicesSearcherDelegate() = default;
    virtual void USBDevicesSearcherDidDiscoverDevice(VKUSBDevicesSearcher &searcher,
                                                     const VKUSBDeviceRef &device) = 0;
    virtual void USBDevicesSearcherDidLoseDeviceService(VKUSBDevicesSearcher &searcher,
                                                        std::uint32_t service) = 0;
};

class VKUSBDevicesSearcher {
public:
    // The backend of the process unless one is given.
    explicit VKUSBDevicesSearcher(std::shared_ptr<IUsbBackend> backend = nullptr);
    ~VKUSBDevicesSearcher();

    // Success at once when running. A failure (an error in "NSURLErrorDomain" whose code is the
    // backend's status) leaves the searcher running, so that stop() releases what was made.
    Status start();
    void stop();
    bool isRunning() const { return running_; }

    VKUSBDevicesSearcherDelegate *delegate() const { return delegate_; }
    void setDelegate(VKUSBDevicesSearcherDelegate *delegate) { delegate_ = delegate; }

    void handleServiceAdded(const IUsbDeviceRef &service);
    void handleServiceRemoved(std::uint32_t service);

private:
    std::shared_ptr<IUsbBackend> backend_;
    std::unique_ptr<IUsbMonitor> monitor_;
    VKUSBDevicesSearcherDelegate *delegate_ = nullptr;
    bool running_ = false;
    // Shared with the backend's handlers: cleared when the searcher goes.
    std::shared_ptr<VKUSBDevicesSearcher *> self_ = std::make_shared<VKUSBDevicesSearcher *>(this);
};

} // namespace pravon
