/*
 * Turns the raw bytes of a USB configuration into a descriptor object. The header fields are read
 * first, then one walk over the bytes that follow collects interface descriptors and hangs each
 * endpoint on the interface before it. The look-up methods search the resulting list in the order
 * of the bytes.
 */
#include "devicekit/usb/VKUSBConfigurationDescriptor.h"

#include "devicekit/runloop/VKLog.h"

namespace pravon {

void VKUSBConfigurationDescriptor::enumerateDescriptorsFollowingTo(QByteArrayView configuration,
                                                                   const EnumerationBlock &block) {
    if (configuration.size() < 4)
        return;
    // The device states wTotalLength itself, so it is capped by the bytes really held: a stated 64
    // with 32 bytes given ends the walk at 32.
    const qsizetype end = qMin<qsizetype>(le16At(configuration, 2), configuration.size());
    // The walk starts after the header, whose own length is byte 0. With a 9-byte header, a 9-byte
    // interface and two 7-byte endpoints, position goes 9, 18, 25, 32.
    qsizetype position = byteAt(configuration, 0);
    qsizetype index = 0;
    bool stop = false;
    while (position < end && !stop) {
        const qsizetype length = byteAt(configuration, position);
        // A zero length would leave position where it is and loop forever.
        if (length == 0) {
            VKLog(LogLevel::Error, "[VKUSBConfigurationDescriptor] - Enumeration failed. Unexpected descriptor length {%d}",
                  0);
            return;
        }
        // At least 2 bytes are needed because blocks read the type at offset 1. Descriptors
        // already passed to the block stay delivered.
        if (length < 2 || position + length > end) {
            VKLog(LogLevel::Error, "[VKUSBConfigurationDescriptor] - Enumeration failed. Unexpected descriptor length {%d}",
                  int(length));
            return;
        }
        if (block)
            block(configuration.sliced(position, length), index++, &stop);
        position += length;
    }
}

std::shared_ptr<VKUSBConfigurationDescriptor>
VKUSBConfigurationDescriptor::descriptorWithRawData(const QByteArray &data) {
    // The last header field read is at offset 8, so 9 bytes are the minimum.
    if (data.size() <= 8)
        return nullptr;
    auto d = std::make_shared<VKUSBConfigurationDescriptor>();
    d->totalLength = le16At(data, 2);
    d->numberOfInterfaces = byteAt(data, 4);
    d->configurationValue = byteAt(data, 5);
    d->configurationStringDescriptor = byteAt(data, 6);
    d->attributes = byteAt(data, 7);
    d->maxPower = byteAt(data, 8);
    QList<VKUSBInterfaceDescriptorRef> interfaces;
    enumerateDescriptorsFollowingTo(data, [&interfaces](QByteArrayView bytes, qsizetype, bool *) {
        const std::uint8_t type = std::uint8_t(bytes[1]);
        if (type == 4) {
            // A descriptor shorter than an interface descriptor is not one; it is skipped.
            if (auto interface = VKUSBInterfaceDescriptor::initWithIOKitDescriptor(bytes))
                interfaces.append(interface);
        } else if (type == 5 && !interfaces.isEmpty()) {
            // Endpoints carry no interface number; their place in the bytes decides the owner. One
            // that comes before any interface is dropped.
            if (auto endpoint = VKUSBEndpointDescriptor::initWithIOKitDescriptor(bytes))
                interfaces.last()->addEndpoint(endpoint);
        }
    });
    d->interfaces = interfaces;
    return d;
}

VKUSBInterfaceDescriptorRef VKUSBConfigurationDescriptor::interfaceDescriptorForClass(std::uint8_t c,
                                                                                      std::uint8_t s,
                                                                                      std::uint8_t p) const {
    for (const auto &interface : interfaces)
        if (interface->hasTriple(c, s, p))
            return interface;
    return nullptr;
}

// Alternate settings of an interface share its number, so several descriptors can come back; an
// unknown number gives an empty list.
QList<VKUSBInterfaceDescriptorRef>
VKUSBConfigurationDescriptor::interfaceDescriptorsForInterfaceNumber(std::uint8_t number) const {
    QList<VKUSBInterfaceDescriptorRef> found;
    for (const auto &interface : interfaces)
        if (interface->interfaceNumber == number)
            found.append(interface);
    return found;
}

bool VKUSBConfigurationDescriptor::containsInterfacesForClass(std::uint8_t c, std::uint8_t s) const {
    for (const auto &interface : interfaces)
        if (interface->interfaceClass == c && interface->interfaceSubClass == s)
            return true;
    return false;
}

} // namespace pravon
