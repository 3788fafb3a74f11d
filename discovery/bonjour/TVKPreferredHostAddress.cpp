/*
 * Picks one address in a single pass over the list, skipping those that cannot be turned into text
 * or share no subnet with an interface. An IPv4 match ends the search at once, while IPv6 matches
 * are only remembered until the list is exhausted.
 */
#include "discovery/bonjour/TVKPreferredHostAddress.h"

#include "devicekit/url/VKURL.h"
#include "discovery/sockets/TVKNativeInterfaceProvider.h"
#include "discovery/sockets/TVKSocketAddress.h"

#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pravon {

namespace {

// A link-local address reaches its device only through its interface: the zone of the address's
// scope is appended ("fe80::1%eth0").
QString withZone(const QString &text, const QByteArray &socketAddress) {
    sockaddr_in6 a6{};
    // Too short for an IPv6 socket address, so copying the full structure would read past the end
    // of the array.
    if (socketAddress.size() < qsizetype(sizeof a6))
        return text;
    // Copied, not cast, because the array's bytes need not be aligned for the structure.
    std::memcpy(&a6, socketAddress.constData(), sizeof a6);
    char name[IF_NAMESIZE] = {};
    if (a6.sin6_family != AF_INET6 || a6.sin6_scope_id == 0 || !if_indextoname(a6.sin6_scope_id, name) || !*name)
        return text;
    return text + QLatin1Char('%') + QString::fromLatin1(name);
}

} // namespace

QString TVKPreferredHostAddress::preferredAddressFromList(const QList<QByteArray> &socketAddresses) {
    const QList<TVKInterface> interfaces = TVKNativeInterfaceProvider().interfaces();
    if (interfaces.isEmpty())
        return {};
    QString linkLocal, otherIPv6;
    for (const QByteArray &address : socketAddresses) {
        const std::optional<QString> text = TVKAddressStringFromSockaddr(address);
        if (!text || text->isEmpty())
            continue;
        bool local = false;
        for (const TVKInterface &interface : interfaces) {
            if (interface.isInSameNetworkWithAddress(*text)) {
                local = true;
                break;
            }
        }
        if (!local)
            continue;
        if (VKURL::isIPv4AddressHost(*text))
            return *text;
        if (VKURL::isIPv6LinkLocalAddressHost(*text)) {
            // The null test keeps the first link-local match.
            if (linkLocal.isNull())
                linkLocal = withZone(*text, address);
        } else if (otherIPv6.isNull()) {
            otherIPv6 = *text;
        }
    }
    return linkLocal.isNull() ? otherIPv6 : linkLocal;
}

} // namespace pravon
