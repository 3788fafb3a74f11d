// The local interface list of this machine (getifaddrs), and the choice of the one address of a
// resolved service that this machine reaches directly. Stateless; any thread.
#pragma once

#include "netconfig/state/TVKInterfaceProvider.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ifaddrs;

namespace pravon {

class TVKNativeInterfaceProvider : public TVKInterfaceProvider {
public:
    // One TVKInterface per IPv4 or IPv6 entry of the list; other families are skipped, and the
    // list is empty when it cannot be read.
    QList<TVKInterface> interfaces() const override;

    // Of the service's socket addresses (one per element), the numeric text of the one to use,
    // walking the local list once in the system's order: an IPv4 address inside the subnet of a
    // local IPv4 address wins at once (the last such of the list); else a link-local IPv6
    // address whose scope is a local interface that has a link-local address (with its zone,
    // "fe80::1%eth0"); else an IPv6 address inside the subnet of a local IPv6 address. Null
    // when none fits or the local list cannot be read.
    static QString preferredAddressFromList(const QList<QByteArray> &addressList);
    // The same rule over a given interface-address list (for tests and callers holding one).
    static QString preferredAddressFromList(const QList<QByteArray> &addressList, const ifaddrs *interfaces);

    // The system's index of a named interface; all bits set for an empty name, 0 when there is
    // no such interface.
    static unsigned indexOfInterface(const QString &name);

private:
    static QString properIPv4AddressForInterface(const ifaddrs *entry, const QList<QByteArray> &addressList);
    static QString properIPv6AddressForInterface(const ifaddrs *entry, const QList<QByteArray> &addressList);
    static QString properIPv6LinkLocalAddressForInterface(const ifaddrs *entry, const QList<QByteArray> &addressList);
};

} // namespace pravon
