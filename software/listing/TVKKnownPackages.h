// The table of known packages: information about packages the maker publishes (the key "Icon"
// names a package's icon image), found by package identifier or by a regular expression over
// identifiers. Read from the JSON file "KnownPackages.json" among the main bundle's resources,
// once per process: its root object maps a key to an information object; each key is both a
// package identifier and a regular expression matched anywhere in an identifier, ignoring case.
//
// Regular-expression dialect: keys are compiled with QRegularExpression (PCRE2), not the ICU
// dialect the table was first written for. Where the two differ: PCRE2 accepts branch reset
// "(?|...)", "\K", recursion and conditionals, which ICU refuses; ICU's set operations inside
// brackets ("[a-z--[aeiou]]", "[\p{L}&&[a-z]]") are not set operations in PCRE2; "\N{NAME}" and
// "\x{...}" are read as in PCRE2. A key that does not compile still matches its own identifier
// exactly. "MatchingExpression" is reserved: it holds the compiled expression and is never read
// from the file.
//
// Immutable after construction; any thread (the shared table is made under a one-time guard).
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace pravon {

class TVKKnownPackages {
public:
    static inline const QString ResourceName = QStringLiteral("KnownPackages");
    static inline const QString IconKey = QStringLiteral("Icon");
    static inline const QString MatchingExpressionKey = QStringLiteral("MatchingExpression");

    // Entries are visited for pattern matching in the order of their keys (sorted).
    explicit TVKKnownPackages(const QVariantMap &table);
    static const TVKKnownPackages &shared();

    // The information for an identifier: the entry whose key equals it, else the first entry
    // whose expression matches anywhere in it; nullopt for an empty identifier or no match. A
    // compiled entry carries its expression (a QRegularExpression) under MatchingExpressionKey.
    std::optional<QVariantMap> knownPackageInfoForPackageID(const QString &identifier) const;
    // The table as loaded.
    QVariantMap knownPackages() const;

private:
    struct Entry {
        QString key;
        QVariantMap info;
        std::optional<QRegularExpression> expression;
    };
    QList<Entry> entries_;
};

} // namespace pravon
