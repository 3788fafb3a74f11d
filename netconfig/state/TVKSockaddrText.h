// Text and port of a socket address, as the interface list and the service-address choice write
// them. Linux layouts: no length byte, the family in the first two bytes in host order. Stateless;
// any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/socket.h>

namespace pravon {

// The numeric text of an IPv4 or IPv6 socket address (inet_ntop), without zone suffix; nullopt
// for a null pointer, too few bytes or another family.
std::optional<QString> TVKAddressStringFromSockaddr(const sockaddr *address);
std::optional<QString> TVKAddressStringFromSockaddr(const QByteArray &address);

// The port field of an IPv4 or IPv6 socket address exactly as stored (network byte order, no
// conversion); 0 for a null pointer or another family.
quint16 TVKPortFromSockaddr(const sockaddr *address);

// A copy of the bytes in aligned storage, when they hold a whole IPv4 or IPv6 socket address.
std::optional<sockaddr_storage> TVKSockaddrStorageFromBytes(const QByteArray &bytes);

} // namespace pravon
