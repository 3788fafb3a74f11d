// The one address of a resolved service to use from this machine: the first address of the
// list that lies in the subnet of one of this machine's interfaces, an IPv4 address first, else
// an IPv6 link-local address (with the zone of its interface, "fe80::1%eth0", without which it
// cannot be reached), else another IPv6 address; null when none fits or the interface list
// cannot be read. Stateless; any thread.
//
// Lodger: moves to netconfig. This is the rule of the network configuration subsystem's
// interface provider (+preferredAddressFromList:), which is not built yet; its interface list
// comes from the discovery sockets' TVKNativeInterfaceProvider. It moves there when that
// provider has it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace pravon {

class TVKPreferredHostAddress {
public:
    static QString preferredAddressFromList(const QList<QByteArray> &socketAddresses);
};

} // namespace pravon
