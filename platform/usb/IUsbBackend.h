// The USB backend interface: watching for devices of one vendor as they arrive and go. The real
// backend is libusb-1.0 with hot-plug; the simulated one serves devices that tests build
// in-process.
//
// Threads: monitor() is called on the thread whose run loop delivers the notices; the handlers
// run there. Owns nothing; a monitor owns its registration.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/usb/IUsbDevice.h"
#include "platform/usb/UsbTypes.h"

#include <functional>
#include <memory>

namespace pravon {

// A running watch; destroying it stops it, and no handler runs afterwards.
class IUsbMonitor {
public:
    virtual ~IUsbMonitor() = default;
};

class IUsbBackend {
public:
    using AddedHandler = std::function<void(const IUsbDeviceRef &device)>;
    using RemovedHandler = std::function<void(std::uint32_t service)>;

    virtual ~IUsbBackend() = default;
    // Watches for devices with the vendor identifier. Devices already attached are reported
    // before this returns; later arrivals and removals on the calling thread's run loop. On
    // failure *status receives why and the answer is null.
    virtual std::unique_ptr<IUsbMonitor> monitor(std::uint16_t vendorID, AddedHandler added,
                                                 RemovedHandler removed, UsbStatus *status) = 0;
};

} // namespace pravon
