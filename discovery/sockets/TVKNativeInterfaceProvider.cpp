/*
 * Walks the linked list from getifaddrs and turns each IPv4 or IPv6 entry into a TVKInterface, so
 * an interface with several addresses appears several times under the same name; a failed
 * getifaddrs gives an empty list.
 */
#include "discovery/sockets/TVKNativeInterfaceProvider.h"

#include "discovery/sockets/TVKSocketAddress.h"

#include <ifaddrs.h>
#include <netinet/in.h>

namespace pravon {

QList<TVKInterface> TVKNativeInterfaceProvider::interfaces() const {
    QList<TVKInterface> result;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        const std::optional<QByteArray> address = TVKAddressDataFromSockaddr(entry->ifa_addr);
        if (!address)
            continue;
        QByteArray netmask;
        // A netmask that is absent or of another family is passed on as an empty byte array, and
        // the address is still listed.
        if (entry->ifa_netmask && entry->ifa_netmask->sa_family == family)
            netmask = TVKAddressDataFromSockaddr(entry->ifa_netmask).value_or(QByteArray());
        result.append(TVKInterface(QString::fromLocal8Bit(entry->ifa_name), static_cast<std::uint8_t>(family),
                                   *address, netmask));
    }
    freeifaddrs(list);
    return result;
}

} // namespace pravon
