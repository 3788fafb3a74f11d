// The kit's USB constants. The maker's vendor identifier is a setting ("QZUSBVendorID" in the
// user defaults; the registered default applies when it is unset or out of range).
// Stateless; any thread.
#pragma once

#include <cstdint>

namespace pravon {

class VKUSBConstatns {
public:
    static constexpr std::uint16_t kDefaultQZVendorID = 0x2F3C;

    // The USB printer-class subclass.
    static std::uint8_t printingSubclass() { return 1; }
    static std::uint16_t QZVendorID();
};

} // namespace pravon
