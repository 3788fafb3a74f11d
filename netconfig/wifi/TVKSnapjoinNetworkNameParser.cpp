#include "netconfig/wifi/TVKSnapjoinNetworkNameParser.h"

#include <QRegularExpression>

namespace pravon {

std::optional<QVariantMap> TVKSnapjoinNetworkNameParser::componentsForNetworkName(const QString &name) {
    if (name.isEmpty() || name.toUtf8().size() > kMaxNameBytes)
        return std::nullopt;
    static const QRegularExpression expression(QStringLiteral("^QZ-Setup[-><](([A-F0-9]{2})[-_])?(.*)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = expression.match(name);
    // "$" also matches before a final line break; the whole name must match.
    if (!match.hasMatch() || match.capturedEnd(0) != name.size())
        return std::nullopt;
    QVariantMap components{{HumanReadableNameKey, match.captured(3)}};
    if (match.hasCaptured(2))
        components.insert(SerialNumberKey, match.captured(2));
    return components;
}

} // namespace pravon
