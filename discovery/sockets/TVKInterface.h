// One address of a local network interface: its name, family, numeric address, raw address
// bytes and net mask. A plain value; any thread.
//
// Lodger: moves to netconfig. The network configuration subsystem owns this value (with the
// interface list and the link monitor); it lives beside the sockets, which are its first users,
// until that subsystem is built.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>

namespace pravon {

class TVKInterface {
public:
    TVKInterface() = default;
    // `addressData` and `netmaskData` are the raw bytes (4 for AF_INET, 16 for AF_INET6).
    TVKInterface(QString name, std::uint8_t family, QByteArray addressData, QByteArray netmaskData = {},
                 quint16 port = 0);

    // The interface name, such as en0.
    QString name() const { return name_; }
    // AF_INET or AF_INET6.
    std::uint8_t family() const { return family_; }
    // The numeric text of the address, without zone suffix ("" when the bytes are no address).
    QString address() const { return address_; }
    // The port field of the interface's socket address: 0 for interface addresses.
    quint16 port() const { return port_; }
    QByteArray addressData() const { return addressData_; }
    QByteArray netmaskData() const { return netmaskData_; }

    // Whether the numeric address lies in this interface's subnet (same family, equal under the
    // mask). False without a mask or for text that is no address of this family.
    bool isInSameNetworkWithAddress(const QString &address) const;

    bool operator==(const TVKInterface &other) const = default;

private:
    QString name_;
    std::uint8_t family_ = 0;
    QString address_;
    QByteArray addressData_;
    QByteArray netmaskData_;
    quint16 port_ = 0;
};

inline size_t qHash(const TVKInterface &interface, size_t seed = 0) {
    return qHashMulti(seed, interface.name(), interface.family(), interface.addressData());
}

} // namespace pravon
