/*
 * Decodes the raw bytes of a USB device descriptor into a new object, reading each field at its
 * fixed offset and the 16-bit ones low byte first.
 */
#include "devicekit/usb/VKUSBDeviceDescriptor.h"

namespace pravon {

std::shared_ptr<VKUSBDeviceDescriptor> VKUSBDeviceDescriptor::initWithIOKitDescriptor(QByteArrayView b) {
    if (b.isEmpty())
        return nullptr;
    auto d = std::make_shared<VKUSBDeviceDescriptor>();
    // Offsets 0 and 1, the descriptor's own length and type, are not decoded.
    d->USBVersion = le16At(b, 2);
    d->deviceClass = byteAt(b, 4);
    d->deviceSubClass = byteAt(b, 5);
    d->deviceProtocol = byteAt(b, 6);
    d->maxPacketSize = byteAt(b, 7);
    d->vendorID = le16At(b, 8);
    d->productID = le16At(b, 10);
    d->releaseNumber = le16At(b, 12);
    d->manufacturerStringIndex = byteAt(b, 14);
    d->productStringIndex = byteAt(b, 15);
    d->serialNumberStringIndex = byteAt(b, 16);
    d->numberOfCondigurations = byteAt(b, 17);
    return d;
}

} // namespace pravon
