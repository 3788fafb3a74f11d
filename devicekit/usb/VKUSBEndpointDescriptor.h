// A USB endpoint descriptor (7 bytes). Immutable; any thread.
#pragma once

#include "devicekit/usb/VKUSBDescriptor.h"

#include <memory>

namespace pravon {

class VKUSBEndpointDescriptor : public VKUSBDescriptor {
public:
    static constexpr qsizetype kStandardLength = 7;
    // Null for fewer bytes than the standard length.
    static std::shared_ptr<VKUSBEndpointDescriptor> initWithIOKitDescriptor(QByteArrayView bytes);

    std::uint8_t descriptorType() const override { return 5; }
    std::uint8_t endpointAddress = 0;
    std::uint8_t attributes = 0;
    std::uint16_t maxPacketSize = 0;
    std::uint8_t interval = 0;
};

} // namespace pravon
