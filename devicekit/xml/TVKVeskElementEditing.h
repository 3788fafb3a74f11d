// Editing helpers on elements for the Vesk device documents: the writability test of capability
// elements and removal of child elements by predicate or local name.
//
// Thread: that of the element's tree. Owns: nothing.
#pragma once

#include "devicekit/xml/VKXMLElement.h"

#include <QStringList>
#include <functional>

namespace pravon::TVKVeskElementEditing {

// Whether the element's "access" attribute is "readWrite" or "writeOnly".
bool canCapabilitiesBeChanged(const VKXMLElement &element);
// Removes every child element that the predicate accepts.
void detachElementsUsingPredicate(const VKXMLElement &element,
                                  const std::function<bool(const VKXMLElement &)> &predicate);
void detachElementsNotHavingLocalName(const VKXMLElement &element, const QString &localName);
void detachElementsNotHavingLocalNames(const VKXMLElement &element, const QStringList &localNames);

} // namespace pravon::TVKVeskElementEditing
