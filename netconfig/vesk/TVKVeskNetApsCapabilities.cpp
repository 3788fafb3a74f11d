/*
 * Decides whether a Bonjour or direct-print state may be written, by testing a support element's
 * access and then the states it lists. Both queries end in the same static check and differ in how
 * they find the element: by a prefixed path, or by local name under the root.
 */
#include "netconfig/vesk/TVKVeskNetApsCapabilities.h"

#include "netconfig/vesk/TVKCommonVeskValues.h"
#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

const VKClass &TVKVeskNetApsCapabilities::staticClass() {
    // Function-local statics are set up once, on the first call, and the base class's
    // staticClass() runs before this class is built on it.
    static VKClass cls(QStringLiteral("TVKVeskNetApsCapabilities"),
                       &TVKBonjourNameCapabilities::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskNetApsCapabilities>()).registered();
    return done;
}

QString TVKVeskNetApsCapabilities::bonjourNameElementPath() const {
    return QStringLiteral("nacap:DNSSDConfigSupport/nacap:ApplicationServiceName");
}

// A null node, or one that is no element, fails the cast and counts as not allowed. The text
// comparison is exact: with children holding "A" and "B", the state "B" passes and "b" does not.
bool TVKVeskNetApsCapabilities::isElementSupportsAccessForState(const VKXMLNodePtr &node,
                                                                const QString &state,
                                                                const QString &childName) {
    const auto element = std::dynamic_pointer_cast<VKXMLElement>(node);
    if (!element || !TVKCommonVeskValues::isAccessAttributeReadWrite(
                        element->valueOfAttributeForName(QStringLiteral("access"))))
        return false;
    for (const auto &child : element->elementsForLocalName(childName))
        if (child->stringValue() == state)
            return true;
    return false;
}

// The outer MDNSSupport carries the access, and its children of the same local name list the
// states.
bool TVKVeskNetApsCapabilities::isBounjourEnablingStateSupported(const QString &state) const {
    return !state.isEmpty() &&
           isElementSupportsAccessForState(
               TVKVeskXPath::nodeAt(*this, QStringLiteral("nacap:DNSSDConfigSupport/nacap:MDNSSupport")),
               state, QStringLiteral("MDNSSupport"));
}

bool TVKVeskNetApsCapabilities::isDirectPrintStateSupported(const QString &state) const {
    const auto root = rootElement();
    return !state.isEmpty() && root &&
           isElementSupportsAccessForState(root->elementForLocalName(QStringLiteral("DirectPrintSupport")),
                                           state, QStringLiteral("DirectPrint"));
}

} // namespace pravon
