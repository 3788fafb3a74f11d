/*
 * Turns raw socket addresses into numeric text and finds the local interface that holds an
 * address. Byte arrays pass through asAddress first, which yields a pointer only for a complete
 * IPv4 or IPv6 structure, and one pointer-based conversion then makes the text. The list functions
 * skip entries that cannot be converted and return nullopt instead of an empty list. For a stream,
 * the interface comes from the scope id of a link-local address when that names one, otherwise
 * from a scan of the system's interfaces.
 */
#include "devicekit/http/VKSocketTools.h"

#include "devicekit/runloop/VKLog.h"
#include "platform/net/HttpReadStream.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

namespace pravon {

namespace {

// Tests for fe80::/10, where only the top two bits of the second byte count. So fe80 and febf
// match (0xbf & 0xc0 is 0x80), while fec0 does not (0xc0 & 0xc0 is 0xc0).
bool isLinkLocal(const in6_addr &a) {
    return a.s6_addr[0] == 0xfe && (a.s6_addr[1] & 0xc0) == 0x80;
}

std::optional<QString> interfaceName(unsigned index) {
    char name[IF_NAMESIZE] = {};
    // Index 0 stands for no interface, and if_indextoname returns null for an index that no
    // interface has; both end as nullopt.
    if (index == 0 || !if_indextoname(index, name) || !*name)
        return std::nullopt;
    return QString::fromLocal8Bit(name);
}

// Checks the size before each read: first that the family field is present, then that the whole
// structure for that family is. The result points into the byte array, so it holds only while
// those bytes stay alive and unchanged.
const sockaddr *asAddress(const QByteArray &bytes) {
    if (bytes.size() < qsizetype(sizeof(sa_family_t)))
        return nullptr;
    const auto *sa = reinterpret_cast<const sockaddr *>(bytes.constData());
    if (sa->sa_family == AF_INET && bytes.size() >= qsizetype(sizeof(sockaddr_in)))
        return sa;
    if (sa->sa_family == AF_INET6 && bytes.size() >= qsizetype(sizeof(sockaddr_in6)))
        return sa;
    return nullptr;
}

} // namespace

std::optional<QString> VKSocketTools::addressStringFromAddress(const sockaddr *address) {
    if (!address)
        return std::nullopt;
    // The length is derived from the family alone, so a caller with a raw pointer must have a
    // whole sockaddr_in or sockaddr_in6 behind it.
    socklen_t length;
    if (address->sa_family == AF_INET)
        length = sizeof(sockaddr_in);
    else if (address->sa_family == AF_INET6)
        length = sizeof(sockaddr_in6);
    else
        return std::nullopt;
    char host[1025] = {};
    if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return std::nullopt;
    QString s = QString::fromLatin1(host);
    if (address->sa_family == AF_INET6) {
        const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(address);
        // getnameinfo may have written the zone already; the '%' test keeps it from being added
        // twice. When the scope id names no interface, the address is returned without a zone.
        if (isLinkLocal(a6->sin6_addr) && !s.contains(QLatin1Char('%'))) {
            if (auto name = interfaceName(a6->sin6_scope_id))
                s += QLatin1Char('%') + *name;
        }
    }
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

std::optional<QString> VKSocketTools::addressStringFromAddress(const QByteArray &address) {
    return addressStringFromAddress(asAddress(address));
}

std::optional<QString> VKSocketTools::addressWithFamily(int family, const QList<QByteArray> &addresses) {
    for (const QByteArray &a : addresses) {
        const sockaddr *sa = asAddress(a);
        if (!sa || sa->sa_family != family)
            continue;
        // An address that fails to convert does not end the search; the next one of the same
        // family is tried.
        if (auto s = addressStringFromAddress(sa))
            return s;
    }
    return std::nullopt;
}

std::optional<QString> VKSocketTools::IPV4AddressStringFromAddresses(const QList<QByteArray> &addresses) {
    return addressWithFamily(AF_INET, addresses);
}

std::optional<QStringList> VKSocketTools::IPV6AddressStringsFromAddresses(const QList<QByteArray> &addresses) {
    QStringList out;
    for (const QByteArray &a : addresses) {
        const sockaddr *sa = asAddress(a);
        if (!sa || sa->sa_family != AF_INET6)
            continue;
        if (auto s = addressStringFromAddress(sa); s && !s->isEmpty())
            out << *s;
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QStringList> VKSocketTools::stringsFromAddresses(const QList<QByteArray> &addresses) {
    QStringList out;
    for (const QByteArray &a : addresses) {
        if (auto s = addressStringFromAddress(asAddress(a)))
            out << *s;
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Compares only the address bytes, so port and scope id play no part. If two interfaces carry the
// same link-local address, the first one listed is returned.
std::optional<QString> VKSocketTools::interfaceNameForAddress(const sockaddr *address) {
    if (!address)
        return std::nullopt;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<QString> found;
    for (ifaddrs *i = list; i && !found; i = i->ifa_next) {
        // getifaddrs can list interfaces without an address, so ifa_addr is tested before its
        // family is read. The equal family is also what makes the casts below valid.
        if (!i->ifa_addr || !i->ifa_name || !*i->ifa_name || i->ifa_addr->sa_family != address->sa_family)
            continue;
        bool same = false;
        if (address->sa_family == AF_INET) {
            same = std::memcmp(&reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr,
                               &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, 4) == 0;
        } else if (address->sa_family == AF_INET6) {
            same = std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(i->ifa_addr)->sin6_addr,
                               &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, 16) == 0;
        }
        if (same)
            found = QString::fromLocal8Bit(i->ifa_name);
    }
    // The loop stops through its condition instead of returning, so the list is freed on a match
    // too. The name is already copied into a QString by then.
    freeifaddrs(list);
    return found;
}

int VKSocketTools::nativeSocketForNetworkStream(const HttpReadStream &stream) {
    return stream.nativeSocket();
}

std::optional<QString> VKSocketTools::interfaceNameForNetworkStream(const HttpReadStream &stream) {
    // A connection from the cache has no socket of its own here, but its local address is known.
    if (nativeSocketForNetworkStream(stream) == -1 && !stream.localAddress()) {
        VKLog(LogLevel::Warning, "[VKSocketTools] - Failed to obtain socket for the stream");
        return std::nullopt;
    }
    const std::optional<sockaddr_storage> local = stream.localAddress();
    if (!local)
        return std::nullopt;
    const auto *sa = reinterpret_cast<const sockaddr *>(&*local);
    std::optional<QString> name;
    if (sa->sa_family == AF_INET6) {
        const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(sa);
        // A link-local address is unique only within its link, so its scope id identifies the
        // interface better than a comparison of addresses. Enumeration follows only when this
        // gives no name.
        if (isLinkLocal(a6->sin6_addr)) {
            name = interfaceName(a6->sin6_scope_id);
            if (name)
                VKLog(LogLevel::Debug, "[VKSocketTools]: The interface name (%@) is obtained from scope_id", *name);
        }
    }
    if (!name) {
        VKLog(LogLevel::Debug, "[VKSocketTools]: Enumerate interfaces for name");
        name = interfaceNameForAddress(sa);
        VKLog(LogLevel::Debug, "[VKSocketTools]: The interface name (%@) is obtained by enumeration", name.value_or(QString()));
    }
    if (name && name->isEmpty())
        return std::nullopt;
    return name;
}

} // namespace pravon
