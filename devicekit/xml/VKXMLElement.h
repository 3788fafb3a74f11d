// VKXMLElement: the wrapper of an element node, with child-element and attribute look-ups.
// Document classes may have chosen elements wrapped in their own subclasses (see
// VKClass::replacementClassForNodeName).
//
// Thread: that of its tree. Owns: its node only while detached (a new element).
#pragma once

#include "devicekit/xml/VKXMLNode.h"

#include <functional>

namespace pravon {

class VKXMLElement;
using VKXMLElementPtr = std::shared_ptr<VKXMLElement>;
using VKXMLElementList = QList<VKXMLElementPtr>;

class VKXMLElement : public VKXMLNode {
    VK_DECLARE_CLASS()
public:
    VKXMLElement() = default;

    // A new element without namespace whose name is exactly `name` (a prefix and colon included),
    // owned by its wrapper (detached), with the text when one is given. nullptr for an empty name
    // and when libxml2 cannot be loaded (logged as an error); the first call may load libxml2.
    static VKXMLElementPtr elementWithName(const QString &name, const QString &stringValue = QString());

    // The child nodes that are elements, in order (empty when none).
    VKXMLElementList elements() const;
    // The child elements whose local name equals `localName` (the namespace is not looked at).
    VKXMLElementList elementsForLocalName(const QString &localName) const;
    VKXMLElementPtr elementForLocalName(const QString &localName) const;

    // "prefix:local" looks the prefix up in scope of the element and searches the attribute of
    // that namespace; a name without ":" is an attribute without namespace. nullptr when absent.
    VKXMLNodePtr attributeForName(const QString &name) const;
    VKXMLNodePtr attributeForLocalName(const QString &localName, const QString &URI) const;
    QString valueOfAttributeForName(const QString &name) const;
};

} // namespace pravon
