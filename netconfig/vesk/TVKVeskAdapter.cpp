#include "netconfig/vesk/TVKVeskAdapter.h"

#include "netconfig/vesk/TVKVeskExistingWirelessNetwork.h"

namespace pravon {

const VKClass &TVKVeskAdapter::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskAdapter"), &VKXMLElement::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskAdapter>()).registered();
    return done;
}

namespace {

VKXMLElementPtr hardwareChild(const VKXMLElement &adapter, const char *localName) {
    const auto hardware = adapter.elementForLocalName(QStringLiteral("HardwareConfig"));
    return hardware ? hardware->elementForLocalName(QString::fromLatin1(localName)) : nullptr;
}

} // namespace

bool TVKVeskAdapter::isConnected() const {
    const auto element = hardwareChild(*this, "IsConnected");
    return element && element->boolValue();
}

bool TVKVeskAdapter::isPowerOn() const {
    const auto element = hardwareChild(*this, "Power");
    return element && element->stringValue().compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

TVKVeskWirelessNetworkPtr TVKVeskAdapter::wirelessNetwork() const {
    const auto entry =
        std::dynamic_pointer_cast<TVKVeskExistingWirelessNetwork>(hardwareChild(*this, "WifiNetwork"));
    return entry ? entry->wirelessNetwork() : nullptr;
}

} // namespace pravon
