// One attached USB device, as a backend hands it out: opening it, control requests on its
// default pipe, its current configuration and location, and its interfaces.
//
// Threads: any thread, one call at a time per device (callers serialise control requests
// process-wide themselves). Owns the backend's handle on the device.
#pragma once

#include "platform/usb/IUsbInterface.h"
#include "platform/usb/UsbTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pravon {

class IUsbDevice {
public:
    virtual ~IUsbDevice() = default;

    // A number naming this attachment of the device for as long as it stays attached (never 0);
    // the removal notice names the same number.
    virtual std::uint32_t service() const = 0;

    virtual UsbStatus open() = 0;
    virtual UsbStatus close() = 0;
    // Makes the request on the default pipe; the buffer holds setup.length bytes. *transferred
    // receives the count of bytes that moved.
    virtual UsbStatus deviceRequest(const UsbControlSetup &setup, void *buffer,
                                    std::uint32_t *transferred) = 0;
    // bConfigurationValue of the current configuration (0: unconfigured).
    virtual UsbStatus configuration(std::uint8_t *value) = 0;
    // Bus number in the top byte, then the port path, one nibble per hop.
    virtual UsbStatus locationID(std::uint32_t *location) = 0;
    // The device's interfaces that match, in interface-number order.
    virtual UsbStatus interfaces(const UsbInterfaceRequest &request,
                                 std::vector<IUsbInterfaceRef> *found) = 0;
};

using IUsbDeviceRef = std::shared_ptr<IUsbDevice>;

} // namespace pravon
