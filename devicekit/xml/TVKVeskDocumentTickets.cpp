#include "devicekit/xml/TVKVeskDocumentTickets.h"

#include <libxml/tree.h>

#include <vector>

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

// Collects the children to remove on the unchanged tree: a node's path depends on its earlier
// same-named siblings, so removing while walking would change the paths still to be compared (the
// kept node below "b[2]" would lose its parent once "b[1]" is gone).
void collectUnrelated(xmlNodePtr element, xmlNodePtr kept, const QString &keptPath,
                      std::vector<xmlNodePtr> &unrelated) {
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child == kept)
            continue;
        if (isPathOnTheWay(pathOf(child), keptPath)) {
            if (child->type == XML_ELEMENT_NODE)
                collectUnrelated(child, kept, keptPath, unrelated);
        } else {
            unrelated.push_back(child);
        }
    }
}

// Works on the libxml2 nodes directly (no wrapper is made for a child that is only removed); a
// removed child's existing wrappers are cut off exactly as VKXMLNode::remove does.
void prune(xmlNodePtr element, xmlNodePtr kept, const QString &keptPath) {
    std::vector<xmlNodePtr> unrelated;
    collectUnrelated(element, kept, keptPath, unrelated);
    for (xmlNodePtr child : unrelated) {
        xmlUnlinkNode(child);
        VKXMLNode::releaseWrappersOfTree(child);
        xmlFreeNode(child);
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
