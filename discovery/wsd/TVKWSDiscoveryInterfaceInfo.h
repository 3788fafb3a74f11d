// On which local interface, and from which sender, a WS-Discovery answer came. Equal when name
// and family are equal (the sender is not compared). A plain value; any thread.
#pragma once

#include "netconfig/state/TVKInterface.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

namespace pravon {

class TVKWSDiscoveryInterfaceInfo {
public:
    // Nullopt when the interface has no name.
    static std::optional<TVKWSDiscoveryInterfaceInfo> infoWithWithInterface(const TVKInterface &interface,
                                                                            const QByteArray &senderAddress);
    TVKWSDiscoveryInterfaceInfo(QString interfaceName, std::uint8_t interfaceFamily, QByteArray senderAddressData);

    QString interfaceName() const { return interfaceName_; }
    std::uint8_t interfaceFamily() const { return interfaceFamily_; }
    // The responder's socket address (bytes).
    QByteArray senderAddressData() const { return senderAddressData_; }
    // Its numeric text; a link-local IPv6 address carries "%" and the interface's name. Nullopt
    // without address data.
    std::optional<QString> senderAddress() const;

    bool operator==(const TVKWSDiscoveryInterfaceInfo &other) const {
        return interfaceName_ == other.interfaceName_ && interfaceFamily_ == other.interfaceFamily_;
    }
    // "WSDInterface:<name> (AF_INET|AF_INET6), sender:<address or nil>"
    QString description() const;

private:
    QString interfaceName_;
    std::uint8_t interfaceFamily_ = 0;
    QByteArray senderAddressData_;
};

inline size_t qHash(const TVKWSDiscoveryInterfaceInfo &info, size_t seed = 0) {
    return qHash(info.interfaceName(), seed) + info.interfaceFamily();
}

} // namespace pravon
