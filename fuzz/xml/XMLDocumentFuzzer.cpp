// Fuzzes the parsing of device documents and the making of tickets from them: every parsed
// document is walked, serialised, and a ticket is cut for a handful of its nodes (chosen by the
// input's own bytes), which exercises copies, XPath, pruning and the freeing of wrapped trees.
#include "devicekit/xml/TVKVeskDocumentTickets.h"
#include "devicekit/xml/VKXMLDocument.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    auto parsed = VKXMLDocument::documentWithData(bytes);
    if (!parsed)
        return 0;
    VKXMLDocumentPtr document = parsed.value();
    (void)document->XMLData();
    auto root = document->rootElement();
    if (!root)
        return 0;
    auto all = root->nodesForXPath(QStringLiteral("//node() | //@*"));
    if (!all || all.value().isEmpty())
        return 0;
    const VKXMLNodeList &nodes = all.value();
    for (size_t i = 0; i < 4 && i < size; ++i) {
        const VKXMLNodePtr &node = nodes.at(static_cast<qsizetype>(data[i]) % nodes.size());
        (void)node->stringValue();
        (void)node->boolValue();
        VKXMLNodePtr kept;
        auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*document, node->XPath(), &kept);
        if (ticket && kept) {
            kept->setStringValue(QStringLiteral("a&b<c"));
            (void)ticket->XMLData();
        }
    }
    return 0;
}
