/*
 * Reads the mDNS and direct-print states from the device's document and builds the tickets that
 * change them. A ticket is made only once the capabilities passed in allow the state, so these
 * have to come from the same device; an empty or refused state gives null instead.
 */
#include "netconfig/vesk/TVKVeskNetApsConfiguration.h"

#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

namespace {
// Serves both the read and the ticket, so the two address the same element.
const QString kMDNSPath = QStringLiteral("nadyn:DNSSDConfig/dd:MDNSSupport");
const QString kDirectPrintPath = QStringLiteral("nadyn:DirectPrint");
} // namespace

const VKClass &TVKVeskNetApsConfiguration::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskNetApsConfiguration"),
                       &TVKBonjourNameConfiguration::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskNetApsConfiguration>()).registered();
    return done;
}

QString TVKVeskNetApsConfiguration::bonjourEnabledState() const {
    return TVKVeskXPath::textAt(*this, kMDNSPath);
}

// The state has to be spelt exactly as the capabilities list it, letter case included.
VKXMLDocumentPtr
TVKVeskNetApsConfiguration::ticketForChangeBonjourState(const QString &state,
                                                        const TVKVeskNetApsCapabilities &capabilities) const {
    if (state.isEmpty() || !capabilities.isBounjourEnablingStateSupported(state))
        return nullptr;
    return ticketWithValue(kMDNSPath, state);
}

// Found by local name, while the ticket addresses the element by its nadyn path. The text is null
// when the root or the element is absent.
QString TVKVeskNetApsConfiguration::directPrintState() const {
    const auto root = rootElement();
    const auto element = root ? root->elementForLocalName(QStringLiteral("DirectPrint")) : nullptr;
    return element ? element->stringValue() : QString();
}

VKXMLDocumentPtr TVKVeskNetApsConfiguration::ticketForChangeDirectPrintState(
    const QString &state, const TVKVeskNetApsCapabilities &capabilities) const {
    if (state.isEmpty() || !capabilities.isDirectPrintStateSupported(state))
        return nullptr;
    return ticketWithValue(kDirectPrintPath, state);
}

} // namespace pravon
