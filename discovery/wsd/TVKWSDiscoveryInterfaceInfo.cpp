/*
 * Records the local interface and the sender of an answer, keeping the sender as raw socket
 * address bytes that become text only on request.
 */
#include "discovery/wsd/TVKWSDiscoveryInterfaceInfo.h"

#include "devicekit/http/VKSocketTools.h"

#include <sys/socket.h>

namespace pravon {

std::optional<TVKWSDiscoveryInterfaceInfo> TVKWSDiscoveryInterfaceInfo::infoWithWithInterface(
    const TVKInterface &interface, const QByteArray &senderAddress) {
    if (interface.name().isEmpty())
        return std::nullopt;
    return TVKWSDiscoveryInterfaceInfo(interface.name(), interface.family(), senderAddress);
}

TVKWSDiscoveryInterfaceInfo::TVKWSDiscoveryInterfaceInfo(QString interfaceName, std::uint8_t interfaceFamily,
                                                         QByteArray senderAddressData)
    : interfaceName_(std::move(interfaceName)), interfaceFamily_(interfaceFamily),
      senderAddressData_(std::move(senderAddressData)) {}

std::optional<QString> TVKWSDiscoveryInterfaceInfo::senderAddress() const {
    if (senderAddressData_.isEmpty())
        return std::nullopt;
    return VKSocketTools::addressStringFromAddress(senderAddressData_);
}

QString TVKWSDiscoveryInterfaceInfo::description() const {
    // The arguments go into one arg() call, which replaces all markers in a single pass, so a "%"
    // inside an IPv6 sender address is not taken for a marker. Families other than AF_INET6 print
    // as AF_INET, for example "WSDInterface:en0 (AF_INET), sender:nil".
    return QStringLiteral("WSDInterface:%1 (%2), sender:%3")
        .arg(interfaceName_, interfaceFamily_ == AF_INET6 ? QStringLiteral("AF_INET6") : QStringLiteral("AF_INET"),
             senderAddress().value_or(QStringLiteral("nil")));
}

} // namespace pravon
