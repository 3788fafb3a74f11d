/*
 * Converts the WifiNetwork entries of the device's scan into network objects, relying on the
 * element class chosen at registration.
 */
#include "netconfig/vesk/TVKVeskWirelessNetworks.h"

#include "netconfig/vesk/TVKVeskExistingWirelessNetwork.h"

namespace pravon {

const VKClass &TVKVeskWirelessNetworks::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskWirelessNetworks"), &VKXMLDocument::staticClass());
    // networks() depends on this hook: an entry that was not replaced by the special element class
    // fails the cast there and is left out.
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskWirelessNetworks>())
                                     .setReplacementHook(&TVKVeskExistingWirelessNetwork::replacementForElementNamed)
                                     .registered();
    return done;
}

QList<TVKVeskWirelessNetworkPtr> TVKVeskWirelessNetworks::networks() const {
    QList<TVKVeskWirelessNetworkPtr> list;
    const VKXMLElementPtr root = rootElement();
    if (!root)
        return list;
    // Entries without a network are skipped as well, so the list can be shorter than the number of
    // elements. Duplicates are kept.
    for (const auto &element : root->elementsForLocalName(QStringLiteral("WifiNetwork")))
        if (const auto entry = std::dynamic_pointer_cast<TVKVeskExistingWirelessNetwork>(element))
            if (auto network = entry->wirelessNetwork())
                list.append(network);
    return list;
}

} // namespace pravon
