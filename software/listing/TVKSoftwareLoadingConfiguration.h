// The settings one software-listing request is made for: the system version and the language
// and country codes the service is asked in. An immutable value; any thread.
#pragma once

#include <QString>
#include <optional>

namespace pravon {

class TVKSoftwareLocales;

class TVKSoftwareLoadingConfiguration {
public:
    TVKSoftwareLoadingConfiguration(QString systemVersion, QString languageISOCode, QString countryISOCode)
        : systemVersion_(std::move(systemVersion)), languageISOCode_(std::move(languageISOCode)),
          countryISOCode_(std::move(countryISOCode)) {}

    // Nullopt when the language or the country is null or empty; the version may be anything.
    static std::optional<TVKSoftwareLoadingConfiguration>
    configurationForOSXVersion(const QString &systemVersion, const QString &languageISOCode,
                               const QString &countryISOCode);
    // This system's version (the distribution's version number), the language Pravon's interface
    // runs in (its first UI language, as languageForUILanguage gives it with the shared locales
    // resource) and the country of the current locale, lowered (null when the locale names none).
    // No further test is made.
    static TVKSoftwareLoadingConfiguration configurationForCurrentUserSettings();
    // The language the service is asked in for a UI language ("zh-Hans-CN", "de-DE"): its longest
    // leading part (whole "-" separated pieces) that the locales resource serves, directly or
    // through its adjustments ("zh-Hans", "pt-BR"), else the language with the script it is
    // written in where that is served ("zh-HK" gives "zh-Hant", a bare "zh" "zh-Hans", the script
    // the language is usually written in), else the part before the first "-" ("de"). The C (POSIX) locale names no language: it gives the service's default language,
    // the one the locale fallback ends with ("en"), so that the first request is one the service
    // can answer.
    static QString languageForUILanguage(const QString &uiLanguage, const TVKSoftwareLocales &locales);

    const QString &systemVersion() const { return systemVersion_; }
    const QString &languageISOCode() const { return languageISOCode_; }
    const QString &countryISOCode() const { return countryISOCode_; }

    // Equal when the three strings are equal; a null string equals nothing.
    bool operator==(const TVKSoftwareLoadingConfiguration &other) const;

private:
    QString systemVersion_;
    QString languageISOCode_;
    QString countryISOCode_;
};

size_t qHash(const TVKSoftwareLoadingConfiguration &configuration, size_t seed = 0);

} // namespace pravon
