/*
 * Reads the Bonjour name out of a configuration document and builds the reduced document that
 * changes it. Both directions use the path from the capabilities, so the name read and the name
 * written are looked up by the same query.
 */
#include "netconfig/vesk/TVKBonjourNameConfiguration.h"

#include "devicekit/xml/TVKVeskDocumentTickets.h"

namespace pravon {

const VKClass &TVKBonjourNameConfiguration::staticClass() {
    static VKClass cls(QStringLiteral("TVKBonjourNameConfiguration"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKBonjourNameConfiguration>()).registered();
    return done;
}

QString TVKBonjourNameConfiguration::bonjourNameForConfigurationPath(const QString &path) const {
    if (path.isEmpty())
        return {};
    // A path relative to the root element matches here; one that begins with the root's own name
    // matches only from the document node, hence the second search.
    const auto root = rootElement();
    VKXMLNodePtr node = root ? root->nodeForXPath(path) : nullptr;
    if (!node)
        node = nodeForXPath(path);
    return node ? node->stringValue() : QString();
}

QString TVKBonjourNameConfiguration::bonjourNameForCapabilities(
    const TVKBonjourNameCapabilities &capabilities) const {
    return bonjourNameForConfigurationPath(capabilities.bonjourNameConfigurationPath());
}

VKXMLDocumentPtr TVKBonjourNameConfiguration::ticketWithValue(const QString &path,
                                                              const QString &value) const {
    VKXMLNodePtr kept;
    auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*this, path, &kept);
    // The new text goes in through the kept node, so a ticket without that node could not carry
    // the name and is not returned.
    if (!ticket || !kept)
        return nullptr;
    kept->setStringValue(value);
    return ticket;
}

VKXMLDocumentPtr TVKBonjourNameConfiguration::ticketForChangeBonjourName(
    const QString &name, const TVKBonjourNameCapabilities &capabilities) const {
    // The permission is checked before the path is used, so a read-only name gives no ticket even
    // when its path is known.
    if (name.isEmpty() || !capabilities.isBonjourNameChangeSupported())
        return nullptr;
    return ticketWithValue(capabilities.bonjourNameConfigurationPath(), name);
}

} // namespace pravon
