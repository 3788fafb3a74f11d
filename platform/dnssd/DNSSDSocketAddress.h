// Socket addresses as the DNS-SD layer hands them out: the bytes of a struct sockaddr_in or
// sockaddr_in6 (the platform's own layout, family in sa_family). Stateless; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pravon::DNSSDSocketAddress {

// A socket address from a numeric IPv4 or IPv6 host (an IPv6 zone "%ifname" sets the scope)
// and a port; nullopt when the text is no numeric address.
std::optional<QByteArray> fromNumericHost(const QString &host, quint16 port);
// The address family of the bytes (AF_INET, AF_INET6, ...); -1 when they are too short to say.
int family(const QByteArray &sockaddr);
// The numeric text of an IPv4 or IPv6 socket address, without zone; null for anything else.
QString numericHost(const QByteArray &sockaddr);
// The raw address bytes: 4 for IPv4, 16 for IPv6; null for anything else.
QByteArray addressBytes(const QByteArray &sockaddr);
// Whether the address is a loopback address (127.0.0.0/8, ::1, or 127.x mapped into IPv6).
bool isLoopback(const QByteArray &sockaddr);
// The IPv6 scope (interface index) of a link-local address; 0 for anything else.
quint32 scopeId(const QByteArray &sockaddr);

} // namespace pravon::DNSSDSocketAddress
