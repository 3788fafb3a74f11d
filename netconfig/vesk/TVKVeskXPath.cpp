#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon::TVKVeskXPath {

std::optional<QString> literal(const QString &value) {
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    if (!value.contains(QLatin1Char('"')))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return std::nullopt;
}

QString withLiteral(const QString &format, const QString &value) {
    const auto quoted = literal(value);
    if (!quoted)
        return {};
    QString expression = format;
    return expression.replace(QStringLiteral("%1"), *quoted);
}

VKXMLNodePtr nodeAt(const VKXMLDocument &document, const QString &expression) {
    const VKXMLNodeList nodes = nodesAt(document, expression);
    return nodes.isEmpty() ? nullptr : nodes.first();
}

VKXMLNodeList nodesAt(const VKXMLDocument &document, const QString &expression) {
    if (expression.isEmpty())
        return {};
    const VKXMLElementPtr root = document.rootElement();
    if (!root)
        return {};
    auto nodes = root->nodesForXPath(expression);
    return nodes ? nodes.value() : VKXMLNodeList();
}

QString textAt(const VKXMLDocument &document, const QString &expression) {
    const VKXMLNodePtr node = nodeAt(document, expression);
    return node ? node->stringValue() : QString();
}

std::optional<QStringList> textsAt(const VKXMLDocument &document, const QString &expression) {
    const VKXMLNodeList nodes = nodesAt(document, expression);
    if (nodes.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const auto &node : nodes)
        texts << node->stringValue();
    return texts;
}

} // namespace pravon::TVKVeskXPath
