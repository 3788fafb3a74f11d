// One address of a local network interface: its name, family, numeric address, port field, raw
// address bytes and network mask, and whether a numeric address lies in its subnet. A plain
// value; any thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

struct ifaddrs;

namespace pravon {

class TVKInterface {
public:
    TVKInterface() = default;
    // `addressData` and `netmaskData` are the raw bytes (4 for AF_INET, 16 for AF_INET6); the
    // address and mask texts are made from them.
    TVKInterface(QString name, std::uint8_t family, QByteArray addressData, QByteArray netmaskData = {},
                 quint16 port = 0);

    // One entry of the system's interface-address list: nullopt for a null entry, one without a
    // name or address, or an address that is neither IPv4 nor IPv6.
    static std::optional<TVKInterface> interfaceWithRawInterface(const ifaddrs *entry);

    // The interface name, such as en0.
    QString name() const { return name_; }
    // AF_INET or AF_INET6.
    std::uint8_t family() const { return family_; }
    // The numeric text of the address, without zone suffix ("" when the bytes are no address).
    QString address() const { return address_; }
    // The port field of the interface's socket address as stored: 0 for interface addresses.
    quint16 port() const { return port_; }
    QByteArray addressData() const { return addressData_; }
    // The numeric text of the mask ("" without one).
    QString networkMask() const { return networkMask_; }
    QByteArray netmaskData() const { return netmaskData_; }

    // Whether the numeric address, of this interface's family, is equal to the interface's under
    // its mask. A missing mask masks nothing away, so it matches every address of the family.
    // False for text that is no address of this family.
    bool isInSameNetworkWithAddress(const QString &address) const;

    bool operator==(const TVKInterface &other) const = default;

private:
    QString name_;
    std::uint8_t family_ = 0;
    QString address_;
    QString networkMask_;
    QByteArray addressData_;
    QByteArray netmaskData_;
    quint16 port_ = 0;
};

inline size_t qHash(const TVKInterface &interface, size_t seed = 0) {
    return qHashMulti(seed, interface.name(), interface.family(), interface.addressData());
}

} // namespace pravon
