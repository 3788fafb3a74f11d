// A USB device descriptor (18 bytes). Immutable; any thread.
#pragma once

#include "devicekit/usb/VKUSBDescriptor.h"

#include <memory>

namespace pravon {

class VKUSBDeviceDescriptor : public VKUSBDescriptor {
public:
    // Null for no bytes; missing bytes read as 0.
    static std::shared_ptr<VKUSBDeviceDescriptor> initWithIOKitDescriptor(QByteArrayView bytes);

    std::uint8_t descriptorType() const override { return 1; }
    std::uint16_t USBVersion = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::uint8_t maxPacketSize = 0;
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::uint16_t releaseNumber = 0;
    std::uint8_t manufacturerStringIndex = 0;
    std::uint8_t productStringIndex = 0;
    std::uint8_t serialNumberStringIndex = 0;
    std::uint8_t numberOfCondigurations = 0;
};

} // namespace pravon
