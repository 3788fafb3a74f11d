/*
 * Turns numeric host text into the raw bytes of a sockaddr_in or sockaddr_in6 and reads single
 * fields back out of such bytes. The readers ask family() first and then compare the size with the
 * whole structure, so short input gives an empty, zero or false result rather than a read past the
 * end. Whole structures are copied out with memcpy, because the byte array's buffer need not be
 * aligned for them.
 */
#include "platform/dnssd/DNSSDSocketAddress.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace pravon::DNSSDSocketAddress {

std::optional<QByteArray> fromNumericHost(const QString &host, quint16 port) {
    const QByteArray text = host.toUtf8();
    sockaddr_in v4{};
    if (inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        return QByteArray(reinterpret_cast<const char *>(&v4), sizeof v4);
    }
    const qsizetype percent = text.indexOf('%');
    // inet_pton accepts no zone, so "fe80::1%eth0" is parsed as "fe80::1" and "eth0" is read
    // separately below.
    const QByteArray address = percent < 0 ? text : text.left(percent);
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, address.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        if (percent >= 0) {
            const QByteArray zone = text.mid(percent + 1);
            bool numeric = false;
            const uint index = zone.toUInt(&numeric);
            // "%2" gives scope 2 directly and "%eth0" is looked up on this machine; an unknown
            // name gives 0, so the address is still returned, without a scope.
            v6.sin6_scope_id = numeric ? index : if_nametoindex(zone.constData());
        }
        return QByteArray(reinterpret_cast<const char *>(&v6), sizeof v6);
    }
    return std::nullopt;
}

int family(const QByteArray &sockaddr) {
    sa_family_t value;
    // Only the bytes up to the end of sa_family are needed here, so a result of AF_INET does not
    // mean that a full sockaddr_in follows; callers check that themselves.
    if (sockaddr.size() < qsizetype(offsetof(struct sockaddr, sa_family) + sizeof value))
        return -1;
    std::memcpy(&value, sockaddr.constData() + offsetof(struct sockaddr, sa_family), sizeof value);
    return value;
}

QString numericHost(const QByteArray &sockaddr) {
    char text[INET6_ADDRSTRLEN] = {};
    switch (family(sockaddr)) {
    case AF_INET: {
        if (sockaddr.size() < qsizetype(sizeof(sockaddr_in)))
            return {};
        sockaddr_in v4;
        std::memcpy(&v4, sockaddr.constData(), sizeof v4);
        if (!inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text))
            return {};
        return QString::fromLatin1(text);
    }
    case AF_INET6: {
        if (sockaddr.size() < qsizetype(sizeof(sockaddr_in6)))
            return {};
        sockaddr_in6 v6;
        std::memcpy(&v6, sockaddr.constData(), sizeof v6);
        if (!inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text))
            return {};
        return QString::fromLatin1(text);
    }
    default:
        return {};
    }
}

QByteArray addressBytes(const QByteArray &sockaddr) {
    switch (family(sockaddr)) {
    case AF_INET:
        if (sockaddr.size() < qsizetype(sizeof(sockaddr_in)))
            return {};
        return sockaddr.mid(offsetof(sockaddr_in, sin_addr), 4);
    case AF_INET6:
        if (sockaddr.size() < qsizetype(sizeof(sockaddr_in6)))
            return {};
        return sockaddr.mid(offsetof(sockaddr_in6, sin6_addr), 16);
    default:
        return {};
    }
}

quint32 scopeId(const QByteArray &sockaddr) {
    if (family(sockaddr) != AF_INET6 || sockaddr.size() < qsizetype(sizeof(sockaddr_in6)))
        return 0;
    sockaddr_in6 v6;
    std::memcpy(&v6, sockaddr.constData(), sizeof v6);
    return v6.sin6_scope_id;
}

bool isLoopback(const QByteArray &sockaddr) {
    const QByteArray bytes = addressBytes(sockaddr);
    if (bytes.size() == 4)
        return quint8(bytes.at(0)) == 127;
    if (bytes.size() != 16)
        return false;
    static const QByteArray v6Loopback = QByteArray(15, '\0') + QByteArray(1, '\1');
    static const QByteArray v4MappedPrefix = QByteArray(10, '\0') + QByteArray(2, '\xff');
    return bytes == v6Loopback || (bytes.startsWith(v4MappedPrefix) && quint8(bytes.at(12)) == 127);
}

} // namespace pravon::DNSSDSocketAddress
