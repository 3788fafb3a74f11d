// A USB interface named by its class triple (class, subclass, protocol), as the device ID's
// list of Vesk interfaces names it. Immutable; shared freely between threads. Two locators with
// the same values are still different objects: callers hold them by pointer and compare the
// three values themselves.
//
// It lives beside the device-ID parser that makes it; the kit's USB layer (devicekit/usb) links
// this library and matches its descriptors against it. Its archiving by the three values
// belongs to the USB printers.
#pragma once

#include <QString>
#include <cstdint>

namespace pravon {

class VKUSBIterfaceLocator {
public:
    VKUSBIterfaceLocator(std::uint8_t interfaceClass, std::uint8_t interfaceSubclass,
                         std::uint8_t interfaceProtocol)
        : interfaceClass_(interfaceClass), interfaceSubclass_(interfaceSubclass),
          interfaceProtocol_(interfaceProtocol) {}

    std::uint8_t interfaceClass() const { return interfaceClass_; }
    std::uint8_t interfaceSubclass() const { return interfaceSubclass_; }
    std::uint8_t interfaceProtocol() const { return interfaceProtocol_; }

    // "<VKUSBIterfaceLocator 0x...> [7-1-4]": the object, then class, subclass and protocol.
    QString description() const;

private:
    std::uint8_t interfaceClass_;
    std::uint8_t interfaceSubclass_;
    std::uint8_t interfaceProtocol_;
};

} // namespace pravon
