/*
 * Compiles the table's keys into a sorted list of entries once, so that a lookup only scans this
 * list, first for an equal key and then for a matching expression.
 */
#include "software/listing/TVKKnownPackages.h"

#include "software/listing/TVKBundleJSONResource.h"

namespace pravon {

TVKKnownPackages::TVKKnownPackages(const QVariantMap &table) {
    for (auto it = table.begin(); it != table.end(); ++it) {
        Entry entry{it.key(), it.value().toMap(), std::nullopt};
        // Removed before the compile check, so an entry whose key does not compile carries nothing
        // under the reserved key, even if the file gave a value there.
        entry.info.remove(MatchingExpressionKey);
        QRegularExpression expression(it.key(), QRegularExpression::CaseInsensitiveOption);
        if (expression.isValid()) {
            expression.optimize();
            entry.info.insert(MatchingExpressionKey, QVariant::fromValue(expression));
            entry.expression = expression;
        }
        entries_.append(std::move(entry));
    }
}

const TVKKnownPackages &TVKKnownPackages::shared() {
    static const TVKKnownPackages packages(TVKBundleJSONResource(ResourceName));
    return packages;
}

std::optional<QVariantMap> TVKKnownPackages::knownPackageInfoForPackageID(const QString &identifier) const {
    if (identifier.isEmpty())
        return std::nullopt;
    for (const Entry &entry : entries_)
        if (entry.key == identifier)
            return entry.info;
    // A second pass, so that an exact key wins over a pattern sorted before it: with the keys
    // "a.*" and "abc", the identifier "abc" gets the second entry.
    for (const Entry &entry : entries_)
        if (entry.expression && entry.expression->match(identifier).hasMatch())
            return entry.info;
    return std::nullopt;
}

QVariantMap TVKKnownPackages::knownPackages() const {
    QVariantMap table;
    for (const Entry &entry : entries_)
        table.insert(entry.key, entry.info);
    return table;
}

} // namespace pravon
