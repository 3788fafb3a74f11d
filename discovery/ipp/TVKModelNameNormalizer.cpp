#include "discovery/ipp/TVKModelNameNormalizer.h"

#include <QRegularExpression>

namespace pravon {

std::optional<QString> TVKModelNameNormalizer::normalizedModelNameForName(const QString &name) {
    if (name.isEmpty())
        return std::nullopt;
    // A leading run of blanks, hyphens, the short name and the long name (its two words joined
    // by blanks, a hyphen or nothing), in any case. Anchored and able to match nothing, so there
    // is always a match. QRegularExpression is thread-safe for matching.
    static const QRegularExpression expression(
        QStringLiteral("^\\s*(QZ)*[-\\s]*(Quazel[-\\s]*Zedmont)*[-\\s]*(QZ)*\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = expression.match(name);
    QString result = name;
    result.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral("QZ "));
    return result.trimmed();
}

} // namespace pravon
