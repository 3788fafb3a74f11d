/*
 * Adds two things to the adapters document: a replacement hook set at class registration, and a
 * lookup of the Wi-Fi adapter.
 */
#include "netconfig/vesk/TVKVeskWirelessAdapters.h"

#include "netconfig/vesk/TVKVeskExistingWirelessNetwork.h"

namespace pravon {

const VKClass &TVKVeskWirelessAdapters::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskWirelessAdapters"), &TVKVeskAdapters::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskWirelessAdapters>())
                                     .setReplacementHook(&TVKVeskExistingWirelessNetwork::replacementForElementNamed)
                                     .registered();
    return done;
}

// The type takes precedence: an adapter of type "WifiAdapter" is returned even when a different
// one is named "wifi0". The name is tried only when the lookup by type finds nothing.
TVKVeskAdapterPtr TVKVeskWirelessAdapters::adapter() const {
    if (auto adapter = adapterWithType(QStringLiteral("WifiAdapter")))
        return adapter;
    return adapterWithName(QStringLiteral("wifi0"));
}

} // namespace pravon
