#include "devicekit/xml/TVKVeskDocumentTickets.h"

#include <libxml/tree.h>

namespace pravon::TVKVeskDocumentTickets {

bool isPathOnTheWay(const QString &childPath, const QString &keptPath) {
    if (childPath.isEmpty() || !keptPath.startsWith(childPath))
        return false;
    if (keptPath.size() == childPath.size() || childPath.endsWith(QLatin1Char('/')))
        return true;
    return keptPath.at(childPath.size()) == QLatin1Char('/');
}

namespace {

QString pathOf(xmlNodePtr node) {
    xmlChar *path = xmlGetNodePath(node);
    QString text = path ? QString::fromUtf8(reinterpret_cast<const char *>(path)) : QString();
    xmlFree(path);
    return text;
}

// Works on the libxml2 nodes directly (no wrapper is made for a child that is only removed); a
// removed child's existing wrappers are cut off exactly as VKXMLNode::remove does.
void prune(xmlNodePtr element, xmlNodePtr kept, const QString &keptPath) {
    for (xmlNodePtr child = element->children; child;) {
        xmlNodePtr next = child->next;
        if (child != kept) {
            if (isPathOnTheWay(pathOf(child), keptPath)) {
                if (child->type == XML_ELEMENT_NODE)
                    prune(child, kept, keptPath);
            } else {
                xmlUnlinkNode(child);
                VKXMLNode::releaseWrappersOfTree(child);
                xmlFreeNode(child);
            }
        }
        child = next;
    }
}

} // namespace

void removeChildrenOfElement(const VKXMLNodePtr &element, const VKXMLNodePtr &keptNode) {
    if (!element || !keptNode || !element->impl() || !keptNode->impl())
        return;
    prune(element->impl(), keptNode->impl(), keptNode->XPath());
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
