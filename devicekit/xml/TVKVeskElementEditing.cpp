/*
 * Tests whether a capability element is writable and removes direct child elements; both name
 * filters only build a predicate and leave the removal to detachElementsUsingPredicate.
 */
#include "devicekit/xml/TVKVeskElementEditing.h"

namespace pravon::TVKVeskElementEditing {

bool canCapabilitiesBeChanged(const VKXMLElement &element) {
    const QString access = element.valueOfAttributeForName(QStringLiteral("access"));
    return access == QLatin1String("readWrite") || access == QLatin1String("writeOnly");
}

void detachElementsUsingPredicate(const VKXMLElement &element,
                                  const std::function<bool(const VKXMLElement &)> &predicate) {
    // Calling an empty std::function throws, so an empty predicate removes nothing.
    if (!predicate)
        return;
    for (const VKXMLElementPtr &child : element.elements()) {
        if (predicate(*child))
            child->remove();
    }
}

void detachElementsNotHavingLocalName(const VKXMLElement &element, const QString &localName) {
    detachElementsUsingPredicate(element, [&](const VKXMLElement &e) { return e.localName() != localName; });
}

// The names are those to keep: an empty list therefore removes every child element.
void detachElementsNotHavingLocalNames(const VKXMLElement &element, const QStringList &localNames) {
    detachElementsUsingPredicate(element, [&](const VKXMLElement &e) { return !localNames.contains(e.localName()); });
}

} // namespace pravon::TVKVeskElementEditing
