/*
 * Answers whether the device's Bonjour name may be changed, how long it may be and where it is
 * configured, from the attributes of one capability element. Subclasses give the path of that
 * element; the three getters fetch it through bonjourServiceNameElement, which searches once and
 * then hands out the kept result.
 */
#include "netconfig/vesk/TVKBonjourNameCapabilities.h"

#include "netconfig/vesk/TVKCommonVeskValues.h"
#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

const VKClass &TVKBonjourNameCapabilities::staticClass() {
    static VKClass cls(QStringLiteral("TVKBonjourNameCapabilities"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKBonjourNameCapabilities>()).registered();
    return done;
}

VKXMLElementPtr TVKBonjourNameCapabilities::bonjourServiceNameElement() const {
    std::lock_guard lock(elementMutex_);
    // The outer optional means "not searched yet", the inner null pointer "searched, no element
    // there". A node of another kind fails the cast and counts as none.
    if (!element_)
        element_ =
            std::dynamic_pointer_cast<VKXMLElement>(TVKVeskXPath::nodeAt(*this, bonjourNameElementPath()));
    return *element_;
}

bool TVKBonjourNameCapabilities::isBonjourNameChangeSupported() const {
    const auto element = bonjourServiceNameElement();
    return element &&
           element->valueOfAttributeForName(QStringLiteral("access"))
                   .compare(TVKCommonVeskValues::readWriteAccessAttributeValue(), Qt::CaseInsensitive) == 0;
}

qint64 TVKBonjourNameCapabilities::maxBonjourNameLength() const {
    const auto element = bonjourServiceNameElement();
    // Text that is no number also gives 0: " 63 " becomes 63, "abc" becomes 0.
    return element ? element->valueOfAttributeForName(QStringLiteral("length")).trimmed().toLongLong() : 0;
}

QString TVKBonjourNameCapabilities::bonjourNameConfigurationPath() const {
    const auto element = bonjourServiceNameElement();
    return element ? element->valueOfAttributeForName(QStringLiteral("elementXPath")) : QString();
}

} // namespace pravon
