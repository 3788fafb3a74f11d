// The application bundle: its resources folder (files looked up by name and type), its info
// values (read from "Info.json" in the resources folder) and its localized strings (Qt
// translation contexts: the strings table is the context; a key without a translation comes
// back unchanged).
//
// The main bundle's resources folder is the first existing folder of:
//   1. the environment variable PRAVON_RESOURCE_DIR;
//   2. <executable folder>/resources;
//   3. <executable folder>/../share/pravon/resources (an installed program);
//   4. the source tree's resources/ folder, compiled in (a program run from its build tree).
// Threads: immutable after construction; every member is safe from any thread.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

namespace pravon {

class Bundle {
public:
    static inline const QString InfoFileName = QStringLiteral("Info.json");
    static inline const QString NameKey = QStringLiteral("CFBundleName");
    static inline const QString DisplayNameKey = QStringLiteral("CFBundleDisplayName");
    static inline const QString IdentifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString ShortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString VersionKey = QStringLiteral("CFBundleVersion");
    static inline const QString CopyrightKey = QStringLiteral("NSHumanReadableCopyright");
    // The strings table used when none is given.
    static inline const QString DefaultStringsTable = QStringLiteral("Localizable");

    // A bundle over the given folders; the info values are read from resourcePath/Info.json
    // (none when it is missing or not a JSON object).
    Bundle(const QString &bundlePath, const QString &resourcePath);

    // Needs a QCoreApplication for the executable's folder; made on first use.
    static const Bundle &mainBundle();
    // The resources folder chosen by the order above ("" when none exists).
    static QString findResourcePath(const QString &executableDir);

    // The folder that holds the executable (the main bundle) or the path given.
    QString bundlePath() const { return bundlePath_; }
    QString resourcePath() const { return resourcePath_; }

    // The path of resource `name` with extension `type` (none when empty) in the resources
    // folder or its `subdirectory`; "" when no such file exists.
    QString pathForResource(const QString &name, const QString &type, const QString &subdirectory = {}) const;
    QUrl urlForResource(const QString &name, const QString &type, const QString &subdirectory = {}) const;

    QVariantMap infoDictionary() const { return info_; }
    QVariant infoValue(const QString &key) const { return info_.value(key); }
    QString bundleName() const { return info_.value(NameKey).toString(); }
    QString bundleIdentifier() const { return info_.value(IdentifierKey).toString(); }
    QString shortVersion() const { return info_.value(ShortVersionKey).toString(); }

    // The translation of `key` in the context `table` (DefaultStringsTable when empty). Without
    // a translation: `value` when it is not empty, else the key itself.
    QString localizedString(const QString &key, const QString &value = {}, const QString &table = {}) const;

private:
    QString bundlePath_;
    QString resourcePath_;
    QVariantMap info_;
};

} // namespace pravon
