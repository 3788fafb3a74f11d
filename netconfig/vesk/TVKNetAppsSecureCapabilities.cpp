/*
 * Collects the automatic wireless states that may be written, from the State children of a single
 * support element, and gives none unless that element is marked read-write.
 */
#include "netconfig/vesk/TVKNetAppsSecureCapabilities.h"

#include "netconfig/vesk/TVKCommonVeskValues.h"
#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

const VKClass &TVKNetAppsSecureCapabilities::staticClass() {
    static VKClass cls(QStringLiteral("TVKNetAppsSecureCapabilities"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKNetAppsSecureCapabilities>()).registered();
    return done;
}

std::optional<QStringList> TVKNetAppsSecureCapabilities::supportedAutoWirelessConfigStates() const {
    const auto support = std::dynamic_pointer_cast<VKXMLElement>(
        TVKVeskXPath::nodeAt(*this, QStringLiteral("nascap:AutoWirelessConfigSupport/nascap:StateSupport")));
    // A missing element, a missing "access" and a read-only one all end here.
    if (!support ||
        support->valueOfAttributeForName(QStringLiteral("access"))
                .compare(TVKCommonVeskValues::readWriteAccessAttributeValue(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QStringList states;
    // The name is compared with its prefix and in exact case. Children with the texts "enabled",
    // "" and "disabled" give a list of two.
    for (const auto &element : support->elements())
        if (element->name() == QLatin1String("nascap:State") && !element->stringValue().isEmpty())
            states << element->stringValue();
    if (states.isEmpty())
        return std::nullopt;
    return states;
}

} // namespace pravon
