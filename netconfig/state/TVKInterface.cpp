/*
 * Turns one entry of the system's interface-address list into a value holding raw address and mask
 * bytes plus their texts, and tests whether another address lies in the same subnet. The factory
 * filters by family and copies the bytes out, and the constructor derives both texts from them.
 * The subnet test works on the bytes rather than the texts, so it needs no parsing of its own
 * side.
 */
#include "netconfig/state/TVKInterface.h"

#include "netconfig/state/TVKSockaddrText.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pravon {

namespace {

// Returns 0 for an unsupported family, which callers treat as "no address possible".
qsizetype addressLength(int family) {
    return family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
}

QString numericText(int family, const QByteArray &bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    // The length is checked first because inet_ntop reads as many bytes as the family needs,
    // whatever the array holds.
    if (bytes.size() != addressLength(family) || bytes.isEmpty() ||
        !inet_ntop(family, bytes.constData(), text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

// A null address or one of another family gives empty bytes, so an entry without a usable mask
// ends up with an empty mask text.
QByteArray addressBytes(const sockaddr *address, int family) {
    if (!address || address->sa_family != family)
        return {};
    if (family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
        return QByteArray(reinterpret_cast<const char *>(&in6), sizeof in6);
    }
    const auto &in4 = reinterpret_cast<const sockaddr_in *>(address)->sin_addr;
    return QByteArray(reinterpret_cast<const char *>(&in4), sizeof in4);
}

} // namespace

TVKInterface::TVKInterface(QString name, std::uint8_t family, QByteArray addressData, QByteArray netmaskData,
                           quint16 port)
    : name_(std::move(name)), family_(family), addressData_(std::move(addressData)),
      netmaskData_(std::move(netmaskData)), port_(port) {
    address_ = numericText(family_, addressData_);
    networkMask_ = numericText(family_, netmaskData_);
}

std::optional<TVKInterface> TVKInterface::interfaceWithRawInterface(const ifaddrs *entry) {
    if (!entry || !entry->ifa_addr || !entry->ifa_name)
        return std::nullopt;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6)
        return std::nullopt;
    const QString name = QString::fromUtf8(entry->ifa_name);
    if (name.isEmpty())
        return std::nullopt;
    return TVKInterface(name, std::uint8_t(family), addressBytes(entry->ifa_addr, family),
                        addressBytes(entry->ifa_netmask, family), TVKPortFromSockaddr(entry->ifa_addr));
}

bool TVKInterface::isInSameNetworkWithAddress(const QString &address) const {
    const qsizetype length = addressLength(family_);
    if (length == 0 || addressData_.size() != length)
        return false;
    unsigned char other[16] = {};
    if (inet_pton(family_, address.toUtf8().constData(), other) != 1)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const auto mask = i < netmaskData_.size() ? static_cast<unsigned char>(netmaskData_[i]) : 0;
        if (((static_cast<unsigned char>(addressData_[i]) ^ other[i]) & mask) != 0)
            return false;
    }
    return true;
}

} // namespace pravon
