// Reading helpers of the Vesk device documents: XPath queries from a document's root element (in
// the document's XPath context, with the prefixes its root declares) and XPath string literals
// for the values put into queries. Stateless; the thread of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

#include <QStringList>
#include <optional>

namespace pravon::TVKVeskXPath {

// The value as an XPath string literal ('...' or "..."); nullopt when it holds both quotes, so
// that no value can change what a query selects.
std::optional<QString> literal(const QString &value);
// `format` with its %1 replaced by the literal of `value`; a null string when there is none.
QString withLiteral(const QString &format, const QString &value);

// The first node the expression selects from the root element; nullptr for none (also for a
// null expression or a document without root).
VKXMLNodePtr nodeAt(const VKXMLDocument &document, const QString &expression);
// All nodes selected from the root element, in document order (empty for none).
VKXMLNodeList nodesAt(const VKXMLDocument &document, const QString &expression);
// The text of the first node selected from the root element; a null string when none.
QString textAt(const VKXMLDocument &document, const QString &expression);
// The texts of every node selected from the root element; nullopt when none is selected.
std::optional<QStringList> textsAt(const VKXMLDocument &document, const QString &expression);

} // namespace pravon::TVKVeskXPath
