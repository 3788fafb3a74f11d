/*
 * Turns socket addresses, given as raw bytes or as a pointer, into numeric text and a port. Bytes
 * are first copied into zeroed, aligned storage and checked for length, then take the same path as
 * a pointer. The pointer functions cannot see a length, so the caller must supply a whole
 * structure for the family it names.
 */
#include "netconfig/state/TVKSockaddrText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace pravon {

std::optional<sockaddr_storage> TVKSockaddrStorageFromBytes(const QByteArray &bytes) {
    if (bytes.size() < qsizetype(sizeof(sa_family_t)))
        return std::nullopt;
    sockaddr_storage storage{};
    // Input longer than the storage is cut off here, so the copy cannot overrun it.
    std::memcpy(&storage, bytes.constData(), std::min<size_t>(size_t(bytes.size()), sizeof storage));
    // On Linux IPv4 needs 16 bytes and IPv6 28: 20 bytes pass as AF_INET but give nullopt as
    // AF_INET6.
    const size_t needed = storage.ss_family == AF_INET6  ? sizeof(sockaddr_in6)
                          : storage.ss_family == AF_INET ? sizeof(sockaddr_in)
                                                         : 0;
    if (needed == 0 || size_t(bytes.size()) < needed)
        return std::nullopt;
    return storage;
}

std::optional<QString> TVKAddressStringFromSockaddr(const sockaddr *address) {
    if (!address)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET6) {
        if (!inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof text))
            return std::nullopt;
        return QString::fromLatin1(text);
    }
    if (address->sa_family == AF_INET) {
        if (!inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text))
            return std::nullopt;
        return QString::fromLatin1(text);
    }
    return std::nullopt;
}

std::optional<QString> TVKAddressStringFromSockaddr(const QByteArray &address) {
    const std::optional<sockaddr_storage> storage = TVKSockaddrStorageFromBytes(address);
    if (!storage)
        return std::nullopt;
    return TVKAddressStringFromSockaddr(reinterpret_cast<const sockaddr *>(&*storage));
}

// Port 80 reads as 20480 on a little-endian machine until the caller applies ntohs.
quint16 TVKPortFromSockaddr(const sockaddr *address) {
    if (!address)
        return 0;
    if (address->sa_family == AF_INET6)
        return reinterpret_cast<const sockaddr_in6 *>(address)->sin6_port;
    if (address->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in *>(address)->sin_port;
    return 0;
}

} // namespace pravon
