/*
 * Converts between numeric hosts, sockaddr structures and raw address bytes. The byte-array
 * overload of TVKAddressDataFromSockaddr first gets a sockaddr_storage and then hands over to the
 * pointer overload, so the address is extracted in one place.
 */
#include "discovery/sockets/TVKSocketAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace pravon {

std::optional<QByteArray> TVKSockaddrDataFromHost(int family, const QString &host, quint16 port) {
    if (host.isNull())
        return std::nullopt;
    const QByteArray text = host.toLatin1();
    if (family == AF_INET6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        // inet_pton looks nothing up: a host name is refused, and so is a scoped address such as
        // fe80::1%eth0, so both end as nullopt.
        if (inet_pton(AF_INET6, text.constData(), &address.sin6_addr) != 1)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(&address), sizeof address);
    }
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (inet_pton(AF_INET, text.constData(), &address.sin_addr) != 1)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(&address), sizeof address);
    }
    return std::nullopt;
}

std::optional<QByteArray> TVKAddressDataFromSockaddr(const sockaddr *address) {
    if (!address)
        return std::nullopt;
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        // Just the address is copied; the port and the scope identifier are dropped, so equal
        // link-local addresses on different links give equal bytes.
        return QByteArray(reinterpret_cast<const char *>(&in6->sin6_addr), sizeof in6->sin6_addr);
    }
    if (address->sa_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(address);
        return QByteArray(reinterpret_cast<const char *>(&in4->sin_addr), sizeof in4->sin_addr);
    }
    return std::nullopt;
}

std::optional<QByteArray> TVKAddressDataFromSockaddr(const QByteArray &address) {
    // The storage is aligned for either family, which the cast below relies on and a byte array
    // does not promise.
    const std::optional<sockaddr_storage> storage = TVKSockaddrStorageFromBytes(address);
    if (!storage)
        return std::nullopt;
    return TVKAddressDataFromSockaddr(reinterpret_cast<const sockaddr *>(&*storage));
}

} // namespace pravon
