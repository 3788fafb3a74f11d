// The location identifier of a USB device: one number for where the device sits, the bus in the
// top byte and each port of its path from the root hub as one nibble below it (first port in
// bits 20-23, at most six ports). The USB backends and the scanner layer both describe a device
// this way, so that the same device seen through either compares equal. Values only; any thread.
#pragma once

#include <cstdint>

namespace pravon {

inline std::uint32_t usbLocationID(std::uint8_t bus, const std::uint8_t *ports, int portCount) {
    std::uint32_t id = std::uint32_t(bus) << 24;
    for (int i = 0; i < portCount && i < 6; ++i)
        id |= std::uint32_t(ports[i] & 0x0F) << (20 - 4 * i);
    return id;
}

} // namespace pravon
