// The "SoftwareLocales" resource and the locale fallback of software listings: which languages
// the listing service has texts in and which countries it serves in each, how a system language
// code becomes the service's, and the ordered (country, language) pairs a listing tries until one
// answers with something usable, with ("us", "en") as the last resort.
//
// The resource is the JSON file "SoftwareLocales.json" among the main bundle's resources, read
// once per process on first need (a missing or unreadable file counts as empty):
//   { "SupportedLocales": { "<language>": ["<country>", ...], ... },   // first country: default
//     "LanguagesAdustment": { "<lowered language>": "<service language>", ... } }
// Keys and country codes compare exactly (case-sensitive).
//
// Immutable after construction; any thread (the shared instance is made under a one-time guard).
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace pravon {

class TVKSoftwareLocales {
public:
    static inline const QString ResourceName = QStringLiteral("SoftwareLocales");
    static inline const QString SupportedLocalesKey = QStringLiteral("SupportedLocales");
    static inline const QString LanguagesAdjustmentKey = QStringLiteral("LanguagesAdustment");

    // (country, language)
    using LocalePair = QPair<QString, QString>;

    explicit TVKSoftwareLocales(const QVariantMap &resource);
    // The main bundle's resource, read once per process.
    static const TVKSoftwareLocales &shared();

    // The language keys of "SupportedLocales"; nullopt when the resource has no such entry.
    std::optional<QSet<QString>> supportedLanguages() const;
    // The countries listed for that exact language key; nullopt for an empty or unlisted one.
    std::optional<QSet<QString>> supportedCountriesForLanguage(const QString &language) const;
    // Lowered, then translated through "LanguagesAdustment"; a null code stays null.
    QString adjustLanguage(const QString &language) const;

    // The pairs to try, in order, for a country (null: "us") and the preferred languages (the
    // first adjusted is the language asked for; "en" when there is none): (country, language);
    // when the language does not serve that country, its default country with it; when the
    // language is not listed, the first further language that is; ("us", "en") exactly once,
    // last unless an earlier step added it.
    QList<LocalePair> fallbackList(const QString &country, const QStringList &languages) const;

private:
    QHash<QString, QStringList> supported_;
    bool hasSupported_ = false;
    QHash<QString, QString> adjustments_;
};

} // namespace pravon
