/*
 * Finds and wraps the child elements and attributes of a libxml2 element, and makes new elements
 * that stand outside a tree. Look-ups read the libxml2 node directly and turn matches into
 * wrappers through nodeWithImpl, which hands back the wrapper a node already has. The attribute
 * look-ups end in attributeForLocalName, which works with a namespace URI, so a prefixed name is
 * resolved first. A wrapper whose node is gone answers with nothing.
 */
#include "devicekit/xml/VKXMLElement.h"

#include "devicekit/xml/VKXMLInternals.h"

namespace pravon {

const VKClass &VKXMLElement::staticClass() {
    static VKClass cls(QStringLiteral("VKXMLElement"), &VKXMLNode::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<VKXMLElement>()).registered();
    return done;
}

VKXMLElementPtr VKXMLElement::elementWithName(const QString &name, const QString &stringValue) {
    if (name.isEmpty())
        return nullptr;
    const Result<const VKXML2Library *> &loaded = VKXML2Library::load();
    if (!loaded) {
        vkxml::log(LogLevel::Error, QStringLiteral("[VKXMLDocument] - Cannot make the element <%1>: %2")
                                        .arg(name, loaded.error().localizedDescription()));
        return nullptr;
    }
    const VKXML2Library &xml = *loaded.value();
    const QByteArray utf8 = name.toUtf8();
    xmlNodePtr node = xml.xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>(utf8.constData()));
    if (!node)
        return nullptr;
    auto element = std::make_shared<VKXMLElement>();
    // On failure the wrapper has not taken ownership, so the node is freed here.
    if (!element->initWithImpl(node)) {
        xml.xmlFreeNode(node);
        return nullptr;
    }
    // Until now the node holds its own wrapper. Detaching drops that reference and makes the
    // wrapper the owner, so the last outside pointer frees the node.
    element->setDetached(true);
    // Null means no text was given, while an empty string that is not null is still set as
    // content.
    if (!stringValue.isNull())
        element->setStringValue(stringValue);
    return element;
}

VKXMLElementList VKXMLElement::elements() const {
    VKXMLElementList list;
    if (!impl_)
        return list;
    for (xmlNodePtr child = impl_->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // The cast drops children whose wrapper is of a class outside VKXMLElement, and the null
        // given for a wrapper being destroyed.
        if (auto element = std::dynamic_pointer_cast<VKXMLElement>(nodeWithImpl(child)))
            list.append(element);
    }
    return list;
}

VKXMLElementList VKXMLElement::elementsForLocalName(const QString &localName) const {
    VKXMLElementList list;
    if (!impl_)
        return list;
    const QByteArray wanted = localName.toUtf8();
    for (xmlNodePtr child = impl_->children; child; child = child->next) {
        // libxml2 keeps a parsed prefix apart from the name, so a parsed <d:item> matches "item".
        // One made by elementWithName("d:item") has the prefix in its name and matches only
        // "d:item".
        if (child->type != XML_ELEMENT_NODE || !child->name ||
            wanted != reinterpret_cast<const char *>(child->name))
            continue;
        if (auto element = std::dynamic_pointer_cast<VKXMLElement>(nodeWithImpl(child)))
            list.append(element);
    }
    return list;
}

VKXMLElementPtr VKXMLElement::elementForLocalName(const QString &localName) const {
    const auto list = elementsForLocalName(localName);
    return list.isEmpty() ? nullptr : list.first();
}

VKXMLNodePtr VKXMLElement::attributeForName(const QString &name) const {
    if (!impl_ || name.isEmpty())
        return nullptr;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return attributeForLocalName(name, QString());
    const QByteArray prefix = name.left(colon).toUtf8();
    // The search climbs from this element through its ancestors, so a prefix declared on the root
    // is found here too.
    xmlNsPtr ns = vkxml::loadedLibrary().xmlSearchNs(impl_->doc, impl_,
                                                     reinterpret_cast<const xmlChar *>(prefix.constData()));
    const QString uri = (ns && ns->href) ? QString::fromUtf8(reinterpret_cast<const char *>(ns->href)) : QString();
    return attributeForLocalName(name.mid(colon + 1), uri);
}

VKXMLNodePtr VKXMLElement::attributeForLocalName(const QString &localName, const QString &URI) const {
    if (!impl_ || impl_->type != XML_ELEMENT_NODE)
        return nullptr;
    const QByteArray local = localName.toUtf8();
    const QByteArray uri = URI.toUtf8();
    // A null URI asks for an attribute without namespace. The result may also be a default
    // declared in the DTD, and null passes through nodeWithImpl as null.
    xmlAttrPtr attribute = vkxml::loadedLibrary().xmlHasNsProp(
        impl_, reinterpret_cast<const xmlChar *>(local.constData()),
        URI.isEmpty() ? nullptr : reinterpret_cast<const xmlChar *>(uri.constData()));
    return nodeWithImpl(reinterpret_cast<xmlNodePtr>(attribute));
}

QString VKXMLElement::valueOfAttributeForName(const QString &name) const {
    auto attribute = attributeForName(name);
    return attribute ? attribute->stringValue() : QString();
}

} // namespace pravon
