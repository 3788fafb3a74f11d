/*
 * Copies the fields at fixed offsets out of the raw bytes; bytes past the seventh are ignored, so
 * a longer descriptor is accepted too.
 */
#include "devicekit/usb/VKUSBEndpointDescriptor.h"

namespace pravon {

std::shared_ptr<VKUSBEndpointDescriptor> VKUSBEndpointDescriptor::initWithIOKitDescriptor(QByteArrayView b) {
    if (b.size() < kStandardLength)
        return nullptr;
    auto d = std::make_shared<VKUSBEndpointDescriptor>();
    d->endpointAddress = byteAt(b, 2);
    d->attributes = byteAt(b, 3);
    d->maxPacketSize = le16At(b, 4);
    d->interval = byteAt(b, 6);
    return d;
}

} // namespace pravon
