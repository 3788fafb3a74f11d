#include "software/listing/TVKSoftwareLoadingConfiguration.h"

#include "software/listing/TVKSoftwareLocales.h"

#include <QHash>
#include <QLocale>
#include <QSysInfo>

namespace pravon {

std::optional<TVKSoftwareLoadingConfiguration> TVKSoftwareLoadingConfiguration::configurationForOSXVersion(
    const QString &systemVersion, const QString &languageISOCode, const QString &countryISOCode) {
    if (languageISOCode.isEmpty() || countryISOCode.isEmpty())
        return std::nullopt;
    return TVKSoftwareLoadingConfiguration(systemVersion, languageISOCode, countryISOCode);
}

TVKSoftwareLoadingConfiguration TVKSoftwareLoadingConfiguration::configurationForCurrentUserSettings() {
    const QLocale locale;
    const QStringList uiLanguages = locale.uiLanguages();
    const QString language = uiLanguages.isEmpty()
                                 ? QString()
                                 : languageForUILanguage(uiLanguages.first(), TVKSoftwareLocales::shared());
    QString country;
    if (locale.territory() != QLocale::AnyTerritory)
        country = QLocale::territoryToCode(locale.territory()).toLower();
    return TVKSoftwareLoadingConfiguration(QSysInfo::productVersion(), language, country);
}

QString TVKSoftwareLoadingConfiguration::languageForUILanguage(const QString &uiLanguage,
                                                               const TVKSoftwareLocales &locales) {
    // "C", "POSIX", "C.UTF-8", as a system without a language setting reports its locale.
    const QString bare = uiLanguage.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (bare.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0 ||
        bare.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("en");
    const QStringList pieces = uiLanguage.split(QLatin1Char('-'));
    for (qsizetype count = pieces.size(); count > 1; --count) {
        const QString leading = pieces.mid(0, count).join(QLatin1Char('-'));
        if (locales.supportedCountriesForLanguage(locales.adjustLanguage(leading)))
            return leading;
    }
    // A language the service serves as it is named ("de", "fr").
    if (locales.supportedCountriesForLanguage(locales.adjustLanguage(pieces.first())))
        return pieces.first();
    // A name without its script ("zh-HK", "zh-SG", or a bare "zh", as a system's LANGUAGE gives
    // it): the script the language is written in there, or usually, names the served language
    // ("zh-Hant", "zh-Hans").
    {
        const QLocale locale(uiLanguage);
        if (locale.language() != QLocale::C && locale.script() != QLocale::AnyScript) {
            const QString withScript = QLocale::languageToCode(locale.language()) + QLatin1Char('-') +
                                       QLocale::scriptToCode(locale.script());
            if (locales.supportedCountriesForLanguage(locales.adjustLanguage(withScript)))
                return withScript;
        }
    }
    return pieces.first();
}

bool TVKSoftwareLoadingConfiguration::operator==(const TVKSoftwareLoadingConfiguration &other) const {
    const auto same = [](const QString &a, const QString &b) { return !a.isNull() && !b.isNull() && a == b; };
    return same(systemVersion_, other.systemVersion_) && same(languageISOCode_, other.languageISOCode_) &&
           same(countryISOCode_, other.countryISOCode_);
}

size_t qHash(const TVKSoftwareLoadingConfiguration &configuration, size_t seed) {
    return qHash(configuration.systemVersion(), seed) + qHash(configuration.languageISOCode(), seed) +
           qHash(configuration.countryISOCode(), seed);
}

} // namespace pravon
