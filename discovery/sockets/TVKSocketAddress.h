// Socket addresses as byte arrays: building one from a family, a numeric host and a port, and
// reading the raw address bytes or the numeric text back out of one. Linux layouts: no length
// byte, the family in the first two bytes in host order (AF_INET 2, AF_INET6 10). Stateless;
// any thread.
#pragma once

#include "netconfig/state/TVKSockaddrText.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/socket.h>

namespace pravon {

// A sockaddr_in (16 bytes) for AF_INET or a sockaddr_in6 (28 bytes, flow information and scope
// identifier 0) for AF_INET6, port in network byte order. Nullopt for any other family, a null
// host, or a host that is not a numeric address of that family.
std::optional<QByteArray> TVKSockaddrDataFromHost(int family, const QString &host, quint16 port);

// The raw address bytes: 4 for IPv4, 16 for IPv6; nullopt for a null pointer or another family.
std::optional<QByteArray> TVKAddressDataFromSockaddr(const sockaddr *address);
// The same for a socket address held in bytes; nullopt when the bytes are too short for their
// family.
std::optional<QByteArray> TVKAddressDataFromSockaddr(const QByteArray &address);

// The numeric text of a socket address: TVKAddressStringFromSockaddr of the interface list.

} // namespace pravon
