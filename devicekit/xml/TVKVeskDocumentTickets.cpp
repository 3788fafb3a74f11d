#include "TVKVeskDocumentTickets.h"

#include <libxml/tree.h>

namespace pravon::TVKVeskDocumentTickets {

bool isPathOnTheWay(const QString &childPath, const QString &keptPath) {
    if (childPath.isEmpty() || !keptPath.startsWith(childPath))
        return false;
    if (keptPath.size() == childPath.size() || childPath.endsWith(QLatin1Char('/')))
        return true;
    return keptPath.at(childPath.size()) == QLatin1Char('/');
}

void removeChildrenOfElement(const VKXMLNodePtr &element, const VKXMLNodePtr &keptNode) {
    if (!element || !keptNode)
        return;
    const QString keptPath = keptNode->XPath();
    const VKXMLNodeList children = element->children();
    for (const VKXMLNodePtr &child : children) {
        if (child->impl() == keptNode->impl())
            continue;
        if (isPathOnTheWay(child->XPath(), keptPath)) {
            if (child->impl() && child->impl()->type == XML_ELEMENT_NODE)
                removeChildrenOfElement(child, keptNode);
        } else {
            child->remove();
        }
    }
}

VKXMLDocumentPtr ticketForNodeWithPath(const VKXMLDocument &document, const QString &path, VKXMLNodePtr *keptNode) {
    if (keptNode)
        *keptNode = nullptr;
    if (path.isEmpty())
        return nullptr;
    auto ticket = std::dynamic_pointer_cast<VKXMLDocument>(document.copy());
    if (!ticket)
        return nullptr;
    VKXMLElementPtr root = ticket->rootElement();
    VKXMLNodePtr node = root ? root->nodeForXPath(path) : nullptr;
    if (!node)
        node = ticket->nodeForXPath(path);
    if (!node)
        return nullptr;
    removeChildrenOfElement(root, node);
    if (keptNode)
        *keptNode = node;
    return ticket;
}

} // namespace pravon::TVKVeskDocumentTickets
