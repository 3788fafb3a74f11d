// Tickets: pruned copies of a Vesk document that carry one setting back to the device in a PUT.
// A ticket keeps the selected node with its whole subtree and the chain of elements above it;
// every other child of those elements is removed. A node counts as "on the way" to the kept node
// only when its path is a whole-step prefix of the kept node's path ("/a/Profile" is not on the
// way to "/a/ProfileName", nor "/a/item[1]" to "/a/item[10]").
//
// Thread: that of the document. Owns: nothing (the ticket belongs to the caller).
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

namespace pravon::TVKVeskDocumentTickets {

// A copy of `document` (same class) reduced to the node that `path` selects (looked up from the
// copy's root element, else from its document node) and the elements on the way to it. The kept
// node, inside the copy, goes to `keptNode`. nullptr for an empty path or when nothing is found;
// the document itself is unchanged.
VKXMLDocumentPtr ticketForNodeWithPath(const VKXMLDocument &document, const QString &path,
                                       VKXMLNodePtr *keptNode = nullptr);

// Prunes the children of `element` around `keptNode` (see above).
void removeChildrenOfElement(const VKXMLNodePtr &element, const VKXMLNodePtr &keptNode);

// Whether the node at `childPath` lies on the way to (or is) the node at `keptPath`: the child's
// path equals the kept path or is followed in it by a step separator.
bool isPathOnTheWay(const QString &childPath, const QString &keptPath);

} // namespace pravon::TVKVeskDocumentTickets
