/*
 * Reads the automatic wireless state and builds the reduced document that sets it, after checking
 * the new state against the capabilities.
 */
#include "netconfig/vesk/TVKNetAppsSecureConfiguration.h"

#include "devicekit/xml/TVKVeskDocumentTickets.h"
#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

namespace {
// Shared by the reader and the ticket, so both address the same node.
const QString kStatePath = QStringLiteral("nasdyn:AutoWirelessConfig/nasdyn:State");
} // namespace

const VKClass &TVKNetAppsSecureConfiguration::staticClass() {
    static VKClass cls(QStringLiteral("TVKNetAppsSecureConfiguration"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKNetAppsSecureConfiguration>()).registered();
    return done;
}

QString TVKNetAppsSecureConfiguration::autoWirelessConfigState() const {
    return TVKVeskXPath::textAt(*this, kStatePath);
}

VKXMLDocumentPtr TVKNetAppsSecureConfiguration::ticketForChangeAutoWirelessConfigState(
    const QString &state, const TVKNetAppsSecureCapabilities &capabilities) const {
    const auto states = capabilities.supportedAutoWirelessConfigStates();
    // The match with the listed states is exact: "disabled" is refused if the device lists only
    // "Disabled". A null list means nothing may be written.
    if (state.isEmpty() || !states || !states->contains(state))
        return nullptr;
    VKXMLNodePtr kept;
    auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*this, kStatePath, &kept);
    if (!ticket || !kept)
        return nullptr;
    // Changes the text of the node kept for the ticket; without this the ticket would not hold the
    // requested state.
    kept->setStringValue(state);
    return ticket;
}

} // namespace pravon
