// The real USB backend over libusb-1.0: hot-plug watching with the enumerate flag, device
// objects that open a handle for their requests, interfaces that claim (detaching a bound kernel
// driver, given back on close), bulk and control transfers. libusb's events are handled on the
// run loop of the thread that watches: its poll descriptors get socket notifiers there, and a
// pass of libusb's event handling runs when one fires. Arrivals found during that handling are
// reported on the run loop's next pass, outside libusb's event handling, so that the receiver
// may make synchronous requests.
//
// Threads: monitor() on the watching thread; device and interface objects as their interfaces
// say. Owns the libusb context (made at the first use, kept for the life of the process).
#pragma once

#include "platform/usb/IUsbBackend.h"

#include <map>
#include <memory>
#include <mutex>

struct libusb_context;
struct libusb_device;

namespace pravon {

class LibusbBackend : public IUsbBackend, public std::enable_shared_from_this<LibusbBackend> {
public:
    static std::shared_ptr<LibusbBackend> make();
    ~LibusbBackend() override;

    std::unique_ptr<IUsbMonitor> monitor(std::uint16_t vendorID, AddedHandler added, RemovedHandler removed,
                                         UsbStatus *status) override;

    // The status for a libusb error number.
    static UsbStatus statusForError(int error);
    libusb_context *context() const { return context_; }
    // The service number of an attached device (made at its first sight); forget() on departure.
    std::uint32_t serviceFor(libusb_device *device);
    std::uint32_t forget(libusb_device *device);
    // Handles pending libusb events without waiting (called from the poll descriptors' notifiers).
    void handleEvents();

private:
    LibusbBackend() = default;
    bool init();

    libusb_context *context_ = nullptr;
    std::mutex mutex_;
    std::map<libusb_device *, std::uint32_t> services_;
    std::uint32_t nextService_ = 1;
};

} // namespace pravon
