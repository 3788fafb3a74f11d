/*
 * Implements both kinds of service snapshot: the live one, which asks its net service at each
 * call, and the restored one, filled from an archive. encodeWithCoder() reads through the virtual
 * getters, so either kind can be archived, and serviceInfoWithCoder() reads the same keys back.
 * Decoding yields a restored snapshot, never a live one. The key names in the two methods must
 * stay the same.
 */
#include "discovery/bonjour/TVKNetServiceInfo.h"

#include "discovery/bonjour/TVKBonjourPrintingExtension.h"
#include "discovery/bonjour/TVKLiveNetServiceInfo.h"
#include "discovery/bonjour/TVKRestoredNetServiceInfo.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QVariantList>
#include <algorithm>

namespace pravon {

// Null in gives null out, which the service factories rely on to make no object. The live snapshot
// can therefore use its service without checking.
std::shared_ptr<TVKNetServiceInfo> TVKNetServiceInfo::serviceInfoWithNetService(
    const std::shared_ptr<NetService> &service) {
    if (!service)
        return nullptr;
    return std::make_shared<TVKLiveNetServiceInfo>(service);
}

std::shared_ptr<TVKNetServiceInfo> TVKNetServiceInfo::serviceInfoWithCoder(KeyedUnarchiver &coder) {
    TVKRestoredNetServiceInfo::Values values;
    // The archive is outside input: values of another kind than text are left out.
    const QVariant info = coder.decodeObject(QStringLiteral("bonjourDiscoveryInfo"));
    // A value that isn't a map converts to an empty one, so the loop adds nothing.
    const QVariantMap map = info.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it->typeId() == QMetaType::QString)
            values.bonjourDiscoveryInfo.insert(it.key(), it->toString());
    values.name = coder.decodeString(QStringLiteral("name"));
    values.type = coder.decodeString(QStringLiteral("type"));
    values.identifier = coder.decodeString(QStringLiteral("identifier"));
    values.hostName = coder.decodeString(QStringLiteral("hostName"));
    values.port = coder.decodeInt32(QStringLiteral("port"));
    // Tells a missing port from a stored 0: without the key the port becomes -1.
    if (!coder.containsValue(QStringLiteral("port")))
        values.port = -1;
    for (const QVariant &address : coder.decodeObject(QStringLiteral("hostIPAddresses")).toList())
        if (address.typeId() == QMetaType::QString)
            values.hostIPAddresses.insert(address.toString());
    values.preferredHostIPAddress = coder.decodeString(QStringLiteral("preferredHostIPAddress"));
    // Checked once after the last read, so a failed archive gives no snapshot instead of a
    // half-filled one.
    if (coder.failed())
        return nullptr;
    return std::make_shared<TVKRestoredNetServiceInfo>(std::move(values));
}

// Archives can carry either class name, so both lead to the base type, whose decoder doesn't
// depend on which kind was saved.
void TVKNetServiceInfo::registerForCoding() {
    CodingRegistry::registerClass<TVKNetServiceInfo>(LiveClassName);
    CodingRegistry::registerClass<TVKNetServiceInfo>(RestoredClassName);
}

void TVKNetServiceInfo::encodeWithCoder(KeyedArchiver &coder) const {
    QVariantMap info;
    const TVKDiscoveryInfo discoveryInfo = bonjourDiscoveryInfo();
    for (auto it = discoveryInfo.cbegin(); it != discoveryInfo.cend(); ++it)
        info.insert(it.key(), it.value());
    coder.encodeObject(QStringLiteral("bonjourDiscoveryInfo"), QVariant(info));
    coder.encodeString(QStringLiteral("name"), name());
    coder.encodeString(QStringLiteral("type"), type());
    coder.encodeString(QStringLiteral("identifier"), identifier());
    coder.encodeString(QStringLiteral("hostName"), hostName());
    // Narrowed to 32 bits, which holds every port number up to 65535 as well as the -1 for a
    // missing port.
    coder.encodeInt32(QStringLiteral("port"), qint32(port()));
    const QSet<QString> addressSet = hostIPAddresses();
    QStringList addresses(addressSet.cbegin(), addressSet.cend());
    std::sort(addresses.begin(), addresses.end());
    coder.encodeObject(QStringLiteral("hostIPAddresses"), QVariant(QVariantList(addresses.cbegin(), addresses.cend())));
    coder.encodeString(QStringLiteral("preferredHostIPAddress"), preferredHostIPAddress());
}

TVKDiscoveryInfo TVKLiveNetServiceInfo::bonjourDiscoveryInfo() const {
    return TVKBonjourPrintingExtension::com_qz_tarvik_bonjourDiscoveryInfo(*netService_);
}

QString TVKLiveNetServiceInfo::identifier() const {
    return TVKBonjourPrintingExtension::com_qz_tarvik_identifier(*netService_);
}

QSet<QString> TVKLiveNetServiceInfo::hostIPAddresses() const {
    return TVKBonjourPrintingExtension::com_qz_tarvik_IPAddresses(*netService_);
}

// Chooses from the service's own address list, not from the text set that hostIPAddresses()
// returns.
QString TVKLiveNetServiceInfo::preferredHostIPAddress() const {
    return TVKNativeInterfaceProvider::preferredAddressFromList(netService_->addresses());
}

} // namespace pravon
