// The class-specific descriptor of IPP over USB (type 0x21): the full form of 10 bytes, or the
// earlier draft form of 8 or 9 bytes without the two string indexes. Immutable; any thread.
#pragma once

#include "devicekit/usb/VKUSBDescriptor.h"

#include <memory>

namespace pravon {

class VKUSBDeviceInfoDescriptor : public VKUSBDescriptor {
public:
    static std::shared_ptr<VKUSBDeviceInfoDescriptor> initWithIOKitDescriptor(QByteArrayView bytes);
    static std::shared_ptr<VKUSBDeviceInfoDescriptor> initWithDraftIOKitDescriptor(QByteArrayView bytes);

    std::uint8_t descriptorType() const override { return 0x21; }
    std::uint8_t releaseNumber = 0;
    std::uint8_t capabilitiesType = 0;
    std::uint8_t capabilitiesLength = 0;
    std::uint16_t basicCapabilities = 0;
    std::uint8_t IPPVersionDescriptor = 0;
    std::uint8_t IPPPrinterUUIDDescriptor = 0;

    bool isScanCapable() const { return basicCapabilities & 2; }
    bool isFaxCapable() const { return basicCapabilities & 4; }
    bool isAirPrintCapable() const { return basicCapabilities & 16; }
};

} // namespace pravon
