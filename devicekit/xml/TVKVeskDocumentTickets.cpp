#include "devicekit/xml/TVKVeskDocumentTickets.h"

#include "devicekit/xml/VKXMLInternals.h"

#include <cstring>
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
    const VKXML2Library &xml = vkxml::loadedLibrary();
    xmlChar *path = xml.xmlGetNodePath(node);
    QString text = path ? QString::fromUtf8(reinterpret_cast<const char *>(path)) : QString();
    (*xml.xmlFree)(path);
    return text;
}

// Whether the node's own step of its path is unique among its siblings. libxml2 numbers elements
// of one name and namespace prefix (those of the default namespace all together), text and CDATA
// nodes, comments, and processing instructions of one target among their siblings. Not unique:
// a name that holds a colon without a namespace (it reads like a prefixed one), a long name or
// target (libxml2 cuts steps at about 100 bytes), and every other kind of node (it takes no step).
bool hasUniqueStep(xmlNodePtr node) {
    constexpr std::size_t ShortStep = 80;
    const auto length = [](const xmlChar *text) { return text ? std::strlen(reinterpret_cast<const char *>(text)) : 0; };
    switch (node->type) {
    case XML_ELEMENT_NODE:
        if (!node->ns && std::strchr(reinterpret_cast<const char *>(node->name), ':'))
            return false;
        return length(node->name) + (node->ns ? length(node->ns->prefix) : 0) < ShortStep;
    case XML_PI_NODE:
        return length(node->name) < ShortStep;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
        return true;
    default:
        return false;
    }
}

// Collects the children to remove on the unchanged tree: a node's path depends on its earlier
// same-named siblings, so removing while walking would change the paths still to be compared (the
// kept node below "b[2]" would lose its parent once "b[1]" is gone).
//
// A child is on the way when its path begins the kept node's path. The child of `element` that is
// the kept node or holds it is on the way; a sibling whose step is unique (no slash in it) and
// therefore differs from that child's step is not, and its path need not be made (making one
// counts the node's same-named siblings, which over a long list of siblings costs their square).
void collectUnrelated(xmlNodePtr element, xmlNodePtr kept, const QString &keptPath,
                      std::vector<xmlNodePtr> &unrelated) {
    xmlNodePtr holder = kept;
    while (holder && holder->parent != element)
        holder = holder->parent;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child == kept)
            continue;
        bool onTheWay;
        if (child == holder)
            onTheWay = true;
        else if (holder && hasUniqueStep(child) && hasUniqueStep(holder))
            onTheWay = false;
        else
            onTheWay = isPathOnTheWay(pathOf(child), keptPath);
        if (onTheWay) {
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
    const VKXML2Library &xml = vkxml::loadedLibrary();
    for (xmlNodePtr child : unrelated) {
        xml.xmlUnlinkNode(child);
        VKXMLNode::releaseWrappersOfTree(child);
        xml.xmlFreeNode(child);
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
