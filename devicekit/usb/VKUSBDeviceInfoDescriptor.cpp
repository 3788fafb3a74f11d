/*
 * Decodes the IPP-over-USB class descriptor; the full form runs the draft decoder for the shared
 * fields, then adds the string indexes at offsets 8 and 9.
 */
#include "devicekit/usb/VKUSBDeviceInfoDescriptor.h"

namespace pravon {

std::shared_ptr<VKUSBDeviceInfoDescriptor>
VKUSBDeviceInfoDescriptor::initWithDraftIOKitDescriptor(QByteArrayView b) {
    if (b.isEmpty())
        return nullptr;
    auto d = std::make_shared<VKUSBDeviceInfoDescriptor>();
    d->releaseNumber = byteAt(b, 2);
    d->capabilitiesType = byteAt(b, 4);
    d->capabilitiesLength = byteAt(b, 5);
    d->basicCapabilities = le16At(b, 6);
    return d;
}

std::shared_ptr<VKUSBDeviceInfoDescriptor>
VKUSBDeviceInfoDescriptor::initWithIOKitDescriptor(QByteArrayView b) {
    auto d = initWithDraftIOKitDescriptor(b);
    // Null here means empty input, which the draft decoder refuses.
    if (d) {
        d->IPPVersionDescriptor = byteAt(b, 8);
        d->IPPPrinterUUIDDescriptor = byteAt(b, 9);
    }
    return d;
}

} // namespace pravon
