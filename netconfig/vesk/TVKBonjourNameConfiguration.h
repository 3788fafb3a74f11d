// Configuration documents that hold the device's Bonjour name, and the ticket that renames it.
// The name's place is a query the device gives in its capabilities; it runs only over this
// document, through the kit's XML model. Thread: that of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"
#include "netconfig/vesk/TVKBonjourNameCapabilities.h"

namespace pravon {

class TVKBonjourNameConfiguration : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The text of the node the query finds from the root element, else from the document node;
    // null for a null query or when nothing is found.
    QString bonjourNameForConfigurationPath(const QString &path) const;
    QString bonjourNameForCapabilities(const TVKBonjourNameCapabilities &capabilities) const;
    // For a non-empty name that the capabilities allow to change: this document reduced to the
    // name's node, holding the new name. Null otherwise.
    VKXMLDocumentPtr ticketForChangeBonjourName(const QString &name,
                                                const TVKBonjourNameCapabilities &capabilities) const;

protected:
    // This document reduced to the node at `path`, with `value` as its text; null when not found.
    VKXMLDocumentPtr ticketWithValue(const QString &path, const QString &value) const;
};

} // namespace pravon
