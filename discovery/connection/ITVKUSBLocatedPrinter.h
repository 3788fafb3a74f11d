// What the scanner matching needs of a USB printer: the location identifier of its USB device
// (platform/usb/UsbLocationID.h), when it has one. A printer class that sits on USB implements it
// beside ITVKPrinter.
//
// Threads: read on the main thread, like the printer.
#pragma once

#include <cstdint>
#include <optional>

namespace pravon {

class ITVKUSBLocatedPrinter {
public:
    virtual ~ITVKUSBLocatedPrinter() = default;
    virtual std::optional<std::uint32_t> USBLocationID() const = 0;
};

} // namespace pravon
