// A USB configuration descriptor with the interface and endpoint descriptors that follow its
// header, walked from the raw bytes of the whole configuration. The walk never reads outside
// the bytes it was given nor past wTotalLength; a zero length or a descriptor that runs past the
// end stops it. Immutable once made; any thread.
#pragma once

#include "devicekit/usb/VKUSBDescriptor.h"
#include "devicekit/usb/VKUSBInterfaceDescriptor.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>

namespace pravon {

class VKUSBConfigurationDescriptor : public VKUSBDescriptor {
public:
    // The block gets each descriptor's bytes (its own length, at least 2), its index and a stop flag.
    using EnumerationBlock = std::function<void(QByteArrayView descriptor, qsizetype index, bool *stop)>;

    // Null unless there are more than 8 bytes.
    static std::shared_ptr<VKUSBConfigurationDescriptor> descriptorWithRawData(const QByteArray &data);
    static void enumerateDescriptorsFollowingTo(QByteArrayView configuration, const EnumerationBlock &block);

    std::uint8_t descriptorType() const override { return 2; }
    std::uint16_t totalLength = 0;
    std::uint8_t numberOfInterfaces = 0;
    std::uint8_t configurationValue = 0;
    std::uint8_t configurationStringDescriptor = 0;
    std::uint8_t attributes = 0;
    std::uint8_t maxPower = 0;
    QList<VKUSBInterfaceDescriptorRef> interfaces;

    VKUSBInterfaceDescriptorRef interfaceDescriptorForClass(std::uint8_t c, std::uint8_t s,
                                                            std::uint8_t p) const;
    QList<VKUSBInterfaceDescriptorRef> interfaceDescriptorsForInterfaceNumber(std::uint8_t number) const;
    bool containsInterfacesForClass(std::uint8_t c, std::uint8_t s) const;
};

} // namespace pravon
