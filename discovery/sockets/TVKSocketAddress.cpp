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
        return QByteArray(reinterpret_cast<const char *>(&in6->sin6_addr), sizeof in6->sin6_addr);
    }
    if (address->sa_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(address);
        return QByteArray(reinterpret_cast<const char *>(&in4->sin_addr), sizeof in4->sin_addr);
    }
    return std::nullopt;
}

namespace {
// A copy of the bytes in properly aligned storage, when they are long enough for their family.
std::optional<sockaddr_storage> storageFromBytes(const QByteArray &bytes) {
    if (bytes.size() < qsizetype(sizeof(sa_family_t)))
        return std::nullopt;
    sockaddr_storage storage{};
    std::memcpy(&storage, bytes.constData(), std::min<size_t>(bytes.size(), sizeof storage));
    const size_t needed = storage.ss_family == AF_INET6  ? sizeof(sockaddr_in6)
                          : storage.ss_family == AF_INET ? sizeof(sockaddr_in)
                                                         : 0;
    if (needed == 0 || size_t(bytes.size()) < needed)
        return std::nullopt;
    return storage;
}
} // namespace

std::optional<QByteArray> TVKAddressDataFromSockaddr(const QByteArray &address) {
    const std::optional<sockaddr_storage> storage = storageFromBytes(address);
    if (!storage)
        return std::nullopt;
    return TVKAddressDataFromSockaddr(reinterpret_cast<const sockaddr *>(&*storage));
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
    const std::optional<sockaddr_storage> storage = storageFromBytes(address);
    if (!storage)
        return std::nullopt;
    return TVKAddressStringFromSockaddr(reinterpret_cast<const sockaddr *>(&*storage));
}

} // namespace pravon
