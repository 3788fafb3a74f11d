/*
 * Reads the fixed fields of a USB interface descriptor from its raw bytes and formats class,
 * subclass and protocol as an identifier such as "7-1-2".
 */
#include "devicekit/usb/VKUSBInterfaceDescriptor.h"

#include "devicekit/runloop/VKFormat.h"

namespace pravon {

std::shared_ptr<VKUSBInterfaceDescriptor>
VKUSBInterfaceDescriptor::initWithIOKitDescriptor(QByteArrayView b) {
    if (b.size() < kStandardLength)
        return nullptr;
    auto d = std::make_shared<VKUSBInterfaceDescriptor>();
    // Offsets 0 and 1, the length and type in the USB standard, are not examined here, so the
    // caller must pass bytes that begin an interface descriptor. The endpoint count is copied as
    // sent, while the endpoints list stays empty until it is filled separately.
    d->interfaceNumber = byteAt(b, 2);
    d->alternateSetting = byteAt(b, 3);
    d->numberOfEndpoints = byteAt(b, 4);
    d->interfaceClass = byteAt(b, 5);
    d->interfaceSubClass = byteAt(b, 6);
    d->interfaceProtocol = byteAt(b, 7);
    d->interfaceStringIndex = byteAt(b, 8);
    return d;
}

QString VKUSBInterfaceDescriptor::interfaceIdentifierForClass(std::uint8_t c, std::uint8_t s,
                                                              std::uint8_t p) {
    return QStringLiteral("%1-%2-%3").arg(c).arg(s).arg(p);
}

QString VKUSBInterfaceDescriptor::interfaceIdentifier() const {
    return interfaceIdentifierForClass(interfaceClass, interfaceSubClass, interfaceProtocol);
}

QString VKUSBInterfaceDescriptor::description() const {
    return VKFormat("<VKUSBInterfaceDescriptor %p> (#%d alternate %d) - [%d-%d-%d] ",
                    static_cast<const void *>(this), interfaceNumber, alternateSetting, interfaceClass,
                    interfaceSubClass, interfaceProtocol);
}

} // namespace pravon
