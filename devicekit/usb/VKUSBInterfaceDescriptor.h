// A USB interface descriptor (one alternate setting of one interface, 9 bytes) with the endpoint
// descriptors that follow it. Built once by the configuration walk, then read-only; any thread.
#pragma once

#include "devicekit/usb/VKUSBDescriptor.h"
#include "devicekit/usb/VKUSBEndpointDescriptor.h"

#include <QList>
#include <QString>
#include <memory>

namespace pravon {

class VKUSBInterfaceDescriptor : public VKUSBDescriptor {
public:
    static constexpr qsizetype kStandardLength = 9;
    // Null for fewer bytes than the standard length.
    static std::shared_ptr<VKUSBInterfaceDescriptor> initWithIOKitDescriptor(QByteArrayView bytes);

    std::uint8_t descriptorType() const override { return 4; }
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t numberOfEndpoints = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::uint8_t interfaceStringIndex = 0;
    QList<std::shared_ptr<VKUSBEndpointDescriptor>> endpoints;

    void addEndpoint(const std::shared_ptr<VKUSBEndpointDescriptor> &endpoint) { endpoints.append(endpoint); }
    void setEndpoints(const QList<std::shared_ptr<VKUSBEndpointDescriptor>> &list) { endpoints = list; }

    // "%d-%d-%d" of class, subclass and protocol.
    static QString interfaceIdentifierForClass(std::uint8_t c, std::uint8_t s, std::uint8_t p);
    QString interfaceIdentifier() const;
    bool isPrintInterface() const {
        return interfaceClass == 7 && interfaceSubClass == 1 && interfaceProtocol == 2;
    }
    bool isAirPrintInterface() const {
        return interfaceClass == 7 && interfaceSubClass == 1 && interfaceProtocol == 4;
    }
    bool hasTriple(std::uint8_t c, std::uint8_t s, std::uint8_t p) const {
        return interfaceClass == c && interfaceSubClass == s && interfaceProtocol == p;
    }
    // "<VKUSBInterfaceDescriptor 0x...> (#n alternate a) - [c-s-p] "
    QString description() const;
};

using VKUSBInterfaceDescriptorRef = std::shared_ptr<VKUSBInterfaceDescriptor>;

} // namespace pravon
