/*
 * Serves one attached device through a libusb handle that is opened on demand and shared. handle()
 * returns the live handle or opens one, and the shared state keeps just a weak pointer to it, so
 * its users decide how long it lives. open() holds it in opened_ until close(), while
 * deviceRequest() borrows it for a single call. The configuration, location and interface queries
 * read what libusb knows of the device and need no handle.
 */
#include "platform/usb/LibusbDevice.h"

#include "platform/usb/LibusbBackend.h"
#include "platform/usb/LibusbInterface.h"
#include "platform/usb/LibusbLibrary.h"
#include "platform/usb/UsbLocationID.h"

namespace pravon {

// The initialisers depend on the declaration order of the members: usb_ comes from backend_, and
// device_ is referenced through usb_. The backend must have loaded the library already.
LibusbDevice::LibusbDevice(std::shared_ptr<LibusbBackend> backend, libusb_device *device,
                           std::uint32_t service)
    : backend_(std::move(backend)), usb_(backend_->usb()), device_(usb_.ref_device(device)),
      service_(service) {}

LibusbDevice::~LibusbDevice() {
    opened_.reset();
    usb_.unref_device(device_);
}

std::shared_ptr<libusb_device_handle> LibusbDevice::handle(UsbStatus *status) {
    // Held across the open as well, so that two threads finding no handle cannot each open one.
    std::lock_guard lock(shared_->mutex);
    if (auto existing = shared_->handle.lock()) {
        *status = UsbStatus::Success;
        return existing;
    }
    libusb_device_handle *raw = nullptr;
    const int rc = usb_.open(device_, &raw);
    if (rc != LIBUSB_SUCCESS) {
        *status = LibusbBackend::statusForError(rc);
        return nullptr;
    }
    // Keeps the libusb device alive for as long as the handle lives.
    const LibusbLibrary *usb = &usb_;
    libusb_device *device = usb->ref_device(device_);
    std::shared_ptr<libusb_device_handle> handle(raw, [usb, device](libusb_device_handle *h) {
        usb->close(h);
        usb->unref_device(device);
    });
    // Stored weakly: the handle closes when its last user lets go, and the next call opens a fresh
    // one.
    shared_->handle = handle;
    *status = UsbStatus::Success;
    return handle;
}

UsbStatus LibusbDevice::open() {
    UsbStatus status = UsbStatus::Success;
    // Opening twice is a Success without effect, and a single close() undoes it. After a failure
    // opened_ stays null, so a later call tries again.
    if (!opened_)
        opened_ = handle(&status);
    return status;
}

UsbStatus LibusbDevice::close() {
    // Drops this object's share only; the handle stays open while another user still holds it.
    opened_.reset();
    return UsbStatus::Success;
}

UsbStatus LibusbDevice::deviceRequest(const UsbControlSetup &setup, void *buffer,
                                      std::uint32_t *transferred) {
    *transferred = 0;
    UsbStatus status = UsbStatus::Success;
    // Kept for the length of the transfer. If nobody else holds the handle, it closes again on
    // return, so open() saves reopening it for each request.
    const auto h = handle(&status);
    if (!h)
        return status;
    // The last argument is the time-out in milliseconds, so a silent device blocks the caller for
    // about five seconds at most.
    const int rc = usb_.control_transfer(h.get(), setup.requestType, setup.request, setup.value, setup.index,
                                         static_cast<unsigned char *>(buffer), setup.length, 5000);
    // Negative is a libusb error; otherwise the result is the byte count, which may be less than
    // setup.length.
    if (rc < 0)
        return LibusbBackend::statusForError(rc);
    *transferred = std::uint32_t(rc);
    return UsbStatus::Success;
}

UsbStatus LibusbDevice::configuration(std::uint8_t *value) {
    libusb_config_descriptor *config = nullptr;
    const int rc = usb_.get_active_config_descriptor(device_, &config);
    // Tested before the general mapping, which would turn an attached but unconfigured device into
    // NoDevice.
    if (rc == LIBUSB_ERROR_NOT_FOUND) {
        *value = 0; // unconfigured
        return UsbStatus::Success;
    }
    if (rc != LIBUSB_SUCCESS)
        return LibusbBackend::statusForError(rc);
    *value = config->bConfigurationValue;
    usb_.free_config_descriptor(config);
    return UsbStatus::Success;
}

UsbStatus LibusbDevice::locationID(std::uint32_t *location) {
    // USB topology is at most seven levels deep, so eight entries hold any port path.
    std::uint8_t ports[8] = {};
    const int count = usb_.get_port_numbers(device_, ports, int(sizeof ports));
    if (count < 0)
        return LibusbBackend::statusForError(count);
    *location = usbLocationID(usb_.get_bus_number(device_), ports, count);
    return UsbStatus::Success;
}

// Each match is given shared_from_this(), so the device must itself be held by a shared pointer.
UsbStatus LibusbDevice::interfaces(const UsbInterfaceRequest &request, std::vector<IUsbInterfaceRef> *found) {
    found->clear();
    libusb_config_descriptor *config = nullptr;
    const int rc = usb_.get_active_config_descriptor(device_, &config);
    // An unconfigured device ends here with NoDevice and an empty list, whereas configuration()
    // answers Success with 0.
    if (rc != LIBUSB_SUCCESS)
        return LibusbBackend::statusForError(rc);
    const auto matches = [](std::uint16_t wanted, std::uint8_t value) {
        return wanted == UsbInterfaceRequest::DontCare || wanted == value;
    };
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        if (interface.num_altsetting <= 0)
            continue;
        const std::uint8_t number = interface.altsetting[0].bInterfaceNumber;
        // Without a recorded choice the interface is in setting 0, the USB default.
        std::uint8_t alternate = 0;
        {
            std::lock_guard lock(shared_->mutex);
            const auto it = shared_->alternates.find(number);
            if (it != shared_->alternates.end())
                alternate = it->second;
        }
        // Compares only the current setting's descriptor. If setting 1 is recorded for an
        // interface, a request for alternate setting 0 does not match it, even though the
        // interface has such a setting.
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor &d = interface.altsetting[a];
            if (d.bAlternateSetting != alternate)
                continue;
            if (matches(request.interfaceClass, d.bInterfaceClass) &&
                matches(request.interfaceSubClass, d.bInterfaceSubClass) &&
                matches(request.interfaceProtocol, d.bInterfaceProtocol) &&
                matches(request.alternateSetting, d.bAlternateSetting))
                found->push_back(std::make_shared<LibusbInterface>(shared_from_this(), number));
        }
    }
    // libusb allocated the descriptor, and the references into it above end here; the interface
    // objects were given just the number.
    usb_.free_config_descriptor(config);
    return UsbStatus::Success;
}

} // namespace pravon
