#include "software/listing/TVKSoftwareLocales.h"

#include "software/listing/TVKBundleJSONResource.h"

namespace pravon {

namespace {

const QString kUS = QStringLiteral("us");
const QString kEN = QStringLiteral("en");

} // namespace

TVKSoftwareLocales::TVKSoftwareLocales(const QVariantMap &resource) {
    const QVariant supported = resource.value(SupportedLocalesKey);
    if (supported.typeId() == QMetaType::QVariantMap) {
        hasSupported_ = true;
        const QVariantMap map = supported.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            QStringList countries;
            if (it.value().typeId() == QMetaType::QVariantList)
                for (const QVariant &country : it.value().toList())
                    if (country.typeId() == QMetaType::QString)
                        countries.append(country.toString());
            supported_.insert(it.key(), countries);
        }
    }
    const QVariantMap adjustments = resource.value(LanguagesAdjustmentKey).toMap();
    for (auto it = adjustments.begin(); it != adjustments.end(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            adjustments_.insert(it.key(), it.value().toString());
}

const TVKSoftwareLocales &TVKSoftwareLocales::shared() {
    static const TVKSoftwareLocales locales(TVKBundleJSONResource(ResourceName));
    return locales;
}

std::optional<QSet<QString>> TVKSoftwareLocales::supportedLanguages() const {
    if (!hasSupported_)
        return std::nullopt;
    const QStringList keys = supported_.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

std::optional<QSet<QString>> TVKSoftwareLocales::supportedCountriesForLanguage(const QString &language) const {
    if (language.isEmpty() || !supported_.contains(language))
        return std::nullopt;
    const QStringList countries = supported_.value(language);
    return QSet<QString>(countries.begin(), countries.end());
}

QString TVKSoftwareLocales::adjustLanguage(const QString &language) const {
    if (language.isNull())
        return QString();
    const QString lowered = language.toLower();
    return adjustments_.value(lowered, lowered);
}

QList<TVKSoftwareLocales::LocalePair> TVKSoftwareLocales::fallbackList(const QString &country,
                                                                       const QStringList &languages) const {
    QList<LocalePair> pairs;
    bool hasUSEnglish = false;
    const auto append = [&](const QString &c, const QString &l) {
        pairs.append({c, l});
        hasUSEnglish = hasUSEnglish || (c == kUS && l == kEN);
    };

    const QString c = country.isNull() ? kUS : country;
    const QString firstLanguage = languages.isEmpty() ? QString() : adjustLanguage(languages.first());
    const QString l = firstLanguage.isNull() ? kEN : firstLanguage;
    append(c, l);

    if (supported_.contains(l)) {
        const QStringList countries = supported_.value(l);
        if (!countries.contains(c) && !countries.isEmpty())
            append(countries.first(), l);
    } else {
        for (qsizetype i = 1; i < languages.size(); ++i) {
            const QString other = adjustLanguage(languages.at(i));
            if (!supported_.contains(other))
                continue;
            const QStringList countries = supported_.value(other);
            if (countries.contains(c))
                append(c, other);
            else if (!countries.isEmpty())
                append(countries.first(), other);
            break;
        }
    }
    if (!hasUSEnglish)
        append(kUS, kEN);
    return pairs;
}

} // namespace pravon
