// The real USB backend over libusb-1.0: hot-plug watching with the enumerate flag, device
// objects that open a handle for their requests, interfaces that claim (detaching a bound kernel
// driver, given back on close), bulk and control transfers. libusb's events are handled on the
// run loop of the thread that watches: its poll descriptors get socket notifiers there, and a
// pass of libusb's event handling runs when one fires. Arrivals found during that handling are
// reported on the run loop's next pass, outside libusb's event handling, so that the receiver
// may make synchronous requests.
//
// Service numbers: one per attached device, the same for every watch. libusb calls every
// watch's hot-plug callback for one event in turn, newest registration first, so a departure
// only marks the device's number as departed and every watch's callback reads the same number;
// departed numbers are dropped at the next arrival (by then every callback of the departure has
// run). The table holds a libusb reference on each device it names, so that a device's address
// cannot be reused by a new device while the table still names it.
//
// libusb itself is opened by the first watch (LibusbLibrary), not at program start: a library
// that cannot be opened fails that watch with GeneralError, the loader's description logged.
// Devices and interfaces exist only through a watch, so they find the library loaded.
//
// Threads: monitor() on the watching thread; device and interface objects as their interfaces
// say. Owns the libusb context (made at the first use, kept for the life of the backend) and the
// service table (under its own lock).
#pragma once

#include "platform/usb/IUsbBackend.h"

#include <map>
#include <memory>
#include <mutex>

struct libusb_context;
struct libusb_device;

namespace pravon {

struct LibusbLibrary;

class LibusbBackend : public IUsbBackend, public std::enable_shared_from_this<LibusbBackend> {
public:
    static std::shared_ptr<LibusbBackend> make();
    ~LibusbBackend() override;

    std::unique_ptr<IUsbMonitor> monitor(std::uint16_t vendorID, AddedHandler added, RemovedHandler removed,
                                         UsbStatus *status) override;

    // The status for a libusb error number.
    static UsbStatus statusForError(int error);
    libusb_context *context() const { return context_; }
    // The library's functions; only once a watch has started (set with the context).
    const LibusbLibrary &usb() const { return *usb_; }
    // The service number of an attached device (made at its first sight).
    std::uint32_t serviceFor(libusb_device *device);
    // The same from a hot-plug arrival; also drops the numbers of devices that have departed.
    std::uint32_t arrived(libusb_device *device);
    // The device's number from a hot-plug departure (0 when it was never numbered); it stays
    // readable for the other watches' callbacks of the same departure.
    std::uint32_t departed(libusb_device *device);
    // Handles pending libusb events without waiting (called from the poll descriptors' notifiers).
    void handleEvents();

private:
    LibusbBackend() = default;
    bool init();

    const LibusbLibrary *usb_ = nullptr;
    libusb_context *context_ = nullptr;
    std::mutex mutex_;
    struct Service {
        std::uint32_t number = 0;
        bool departed = false;
    };
    std::map<libusb_device *, Service> services_; // each key holds a libusb reference
    std::uint32_t nextService_ = 1;
};

} // namespace pravon
