/*
 * Reads the machine's interface addresses with getifaddrs, either to list them as values or to
 * pick which of a service's addresses is directly reachable. The choice walks the local entries
 * and hands each to a helper for its kind: IPv4, link-local IPv6 or other IPv6. An IPv4 match ends
 * the walk, while IPv6 matches are kept as fallbacks until it is over. The helpers read candidates
 * as raw socket addresses and skip elements that are too short or of another family.
 */
#include "netconfig/state/TVKNativeInterfaceProvider.h"

#include "netconfig/state/TVKSockaddrText.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

namespace pravon {

namespace {

// Tests for fe80::/10: the first byte is 0xfe and the top two bits of the second are 10. Thus fe80
// to febf pass, while fec0 fails because 0xc0 & 0xc0 is 0xc0, not 0x80.
bool isLinkLocal(const in6_addr &address) {
    return address.s6_addr[0] == 0xfe && (address.s6_addr[1] & 0xc0) == 0x80;
}

// The element as an IPv6 socket address when it is one (family AF_INET6 and long enough).
std::optional<sockaddr_in6> ipv6Element(const QByteArray &element) {
    if (element.size() < qsizetype(sizeof(sockaddr_in6)))
        return std::nullopt;
    sockaddr_in6 address{};
    // Copied rather than cast, because the bytes of a QByteArray needn't be aligned for the
    // structure. The size test above keeps the copy inside the array.
    std::memcpy(&address, element.constData(), sizeof address);
    if (address.sin6_family != AF_INET6)
        return std::nullopt;
    return address;
}

std::optional<sockaddr_in> ipv4Element(const QByteArray &element) {
    if (element.size() < qsizetype(sizeof(sockaddr_in)))
        return std::nullopt;
    sockaddr_in address{};
    std::memcpy(&address, element.constData(), sizeof address);
    if (address.sin_family != AF_INET)
        return std::nullopt;
    return address;
}

} // namespace

QList<TVKInterface> TVKNativeInterfaceProvider::interfaces() const {
    QList<TVKInterface> result;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (std::optional<TVKInterface> interface = TVKInterface::interfaceWithRawInterface(entry))
            result.append(std::move(*interface));
    }
    // The list can be freed now because each TVKInterface holds its own copies of the name and
    // bytes.
    freeifaddrs(list);
    return result;
}

unsigned TVKNativeInterfaceProvider::indexOfInterface(const QString &name) {
    if (name.isEmpty())
        return ~0u;
    return if_nametoindex(name.toUtf8().constData());
}

QString TVKNativeInterfaceProvider::preferredAddressFromList(const QList<QByteArray> &addressList) {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    const QString answer = preferredAddressFromList(addressList, list);
    freeifaddrs(list);
    return answer;
}

QString TVKNativeInterfaceProvider::preferredAddressFromList(const QList<QByteArray> &addressList,
                                                             const ifaddrs *interfaces) {
    // The first answer of each kind is kept. Neither is returned during the walk, because a later
    // IPv4 entry may still win.
    QString linkLocal, otherIPv6;
    for (const ifaddrs *entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto *own = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr);
            // The local address's kind selects the helper, so a link-local entry is matched only
            // with link-local candidates and another IPv6 entry only with the rest.
            if (isLinkLocal(own->sin6_addr)) {
                if (linkLocal.isEmpty())
                    linkLocal = properIPv6LinkLocalAddressForInterface(entry, addressList);
            } else if (otherIPv6.isEmpty()) {
                otherIPv6 = properIPv6AddressForInterface(entry, addressList);
            }
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            const QString answer = properIPv4AddressForInterface(entry, addressList);
            if (!answer.isEmpty())
                return answer;
        }
    }
    if (!linkLocal.isEmpty())
        return linkLocal;
    return otherIPv6.isEmpty() ? QString() : otherIPv6;
}

QString TVKNativeInterfaceProvider::properIPv4AddressForInterface(const ifaddrs *entry,
                                                                  const QList<QByteArray> &addressList) {
    if (!entry->ifa_netmask || entry->ifa_netmask->sa_family != AF_INET)
        return {};
    const in_addr_t mask = reinterpret_cast<const sockaddr_in *>(entry->ifa_netmask)->sin_addr.s_addr;
    // A zero mask would make every IPv4 candidate match, so such an entry is passed over.
    if (mask == 0)
        return {};
    const in_addr_t own = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr;
    QString answer;
    for (const QByteArray &element : addressList) {
        const std::optional<sockaddr_in> candidate = ipv4Element(element);
        if (candidate && ((candidate->sin_addr.s_addr ^ own) & mask) == 0)
            answer = TVKAddressStringFromSockaddr(reinterpret_cast<const sockaddr *>(&*candidate)).value_or(QString());
    }
    return answer;
}

QString TVKNativeInterfaceProvider::properIPv6AddressForInterface(const ifaddrs *entry,
                                                                  const QList<QByteArray> &addressList) {
    if (!entry->ifa_netmask || entry->ifa_netmask->sa_family != AF_INET6)
        return {};
    const in6_addr &mask = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_netmask)->sin6_addr;
    bool anyBit = false;
    for (unsigned char byte : mask.s6_addr)
        anyBit = anyBit || byte != 0;
    // As with IPv4, an all-zero mask would match any candidate and is refused.
    if (!anyBit)
        return {};
    const in6_addr &own = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr;
    for (const QByteArray &element : addressList) {
        const std::optional<sockaddr_in6> candidate = ipv6Element(element);
        // Link-local candidates are left to the other helper, which also compares their scope. The
        // subnet bits alone can't tell which link they belong to.
        if (!candidate || isLinkLocal(candidate->sin6_addr))
            continue;
        bool same = true;
        // Compares byte by byte under the mask and stops at the first difference. Unlike the IPv4
        // helper, this one returns the first match.
        for (int i = 0; i < 16 && same; ++i)
            same = ((candidate->sin6_addr.s6_addr[i] ^ own.s6_addr[i]) & mask.s6_addr[i]) == 0;
        if (same)
            return TVKAddressStringFromSockaddr(reinterpret_cast<const sockaddr *>(&*candidate)).value_or(QString());
    }
    return {};
}

QString TVKNativeInterfaceProvider::properIPv6LinkLocalAddressForInterface(const ifaddrs *entry,
                                                                           const QList<QByteArray> &addressList) {
    if (!entry->ifa_name)
        return {};
    // The same link-local address can exist on several links, so the candidate's scope must equal
    // this entry's interface index. An fe80::1 with scope 3 fits only the interface whose index is
    // 3.
    const unsigned index = indexOfInterface(QString::fromUtf8(entry->ifa_name));
    for (const QByteArray &element : addressList) {
        const std::optional<sockaddr_in6> candidate = ipv6Element(element);
        if (!candidate || !isLinkLocal(candidate->sin6_addr) || candidate->sin6_scope_id != index)
            continue;
        // The system's numeric form, which carries the zone ("%eth0") of the scope.
        char host[NI_MAXHOST + 1] = {};
        // A failed conversion or an empty text isn't an answer, and the search goes on with the
        // next element.
        if (getnameinfo(reinterpret_cast<const sockaddr *>(&*candidate), sizeof *candidate, host, NI_MAXHOST,
                        nullptr, 0, NI_NUMERICHOST) == 0 &&
            host[0])
            return QString::fromUtf8(host);
    }
    return {};
}

} // namespace pravon
