#include "discovery/bonjour/TVKPreferredHostAddress.h"

#include "devicekit/url/VKURL.h"
#include "discovery/sockets/TVKNativeInterfaceProvider.h"
#include "discovery/sockets/TVKSocketAddress.h"

#include <sys/socket.h>

namespace pravon {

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
            if (linkLocal.isNull())
                linkLocal = *text;
        } else if (otherIPv6.isNull()) {
            otherIPv6 = *text;
        }
    }
    return linkLocal.isNull() ? otherIPv6 : linkLocal;
}

} // namespace pravon
