// The libusb backend's device object: one attached device under its service number. A device
// handle is opened when first needed (by open(), a control request or an interface) and shared
// by this object and its interfaces until the last of them lets it go.
//
// Threads: as IUsbDevice. Owns a reference on the libusb device and, while open, the handle.
#pragma once

#include "platform/usb/IUsbDevice.h"

#include <map>
#include <memory>
#include <mutex>

struct libusb_device;
struct libusb_device_handle;

namespace pravon {

class LibusbBackend;
struct LibusbLibrary;

class LibusbDevice : public IUsbDevice, public std::enable_shared_from_this<LibusbDevice> {
public:
    // Shared by the device and its interfaces: the open handle and each interface's alternate.
    struct Shared {
        std::mutex mutex;
        std::weak_ptr<libusb_device_handle> handle;
        std::map<std::uint8_t, std::uint8_t> alternates;
    };

    LibusbDevice(std::shared_ptr<LibusbBackend> backend, libusb_device *device, std::uint32_t service);
    ~LibusbDevice() override;

    std::uint32_t service() const override { return service_; }
    UsbStatus open() override;
    UsbStatus close() override;
    UsbStatus deviceRequest(const UsbControlSetup &setup, void *buffer, std::uint32_t *transferred) override;
    UsbStatus configuration(std::uint8_t *value) override;
    UsbStatus locationID(std::uint32_t *location) override;
    UsbStatus interfaces(const UsbInterfaceRequest &request, std::vector<IUsbInterfaceRef> *found) override;

    // The open handle (opened now when none is); null with *status on failure.
    std::shared_ptr<libusb_device_handle> handle(UsbStatus *status);
    libusb_device *device() const { return device_; }
    const std::shared_ptr<LibusbBackend> &backend() const { return backend_; }
    const LibusbLibrary &usb() const { return usb_; }
    const std::shared_ptr<Shared> &shared() const { return shared_; }

private:
    const std::shared_ptr<LibusbBackend> backend_;
    const LibusbLibrary &usb_;
    libusb_device *const device_;
    const std::uint32_t service_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::shared_ptr<libusb_device_handle> opened_;
};

} // namespace pravon
