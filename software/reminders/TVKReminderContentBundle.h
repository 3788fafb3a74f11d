// A downloaded content bundle of a reminder: a folder whose "resources" subfolder holds the
// information values ("Info.json"), the files the values name, and the bundle's own strings
// tables. The default strings table is "Localizable": "resources/Localizable.json" (a JSON
// object from key to text) for the bundle's own language, and
// "resources/translations/Localizable_<language>.json" and
// "resources/translations/Localizable_<language>_<COUNTRY>.json" for others; a key is looked up
// in the most specific table of the current locale first.
//
// The bundle is outside input (checked by its signature before use, but read with limits all
// the same): each table is bounded by MaxStringsTableBytes, and a resource name that would
// lead out of the resources folder names nothing.
//
// Immutable after construction; any thread.
#pragma once

#include "platform/foundation/Bundle.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace pravon {

class TVKReminderContentBundle {
public:
    static inline const QString ResourcesFolderName = QStringLiteral("resources");
    static inline const QString DefaultStringsTable = QStringLiteral("Localizable");
    static constexpr qint64 MaxStringsTableBytes = 1024 * 1024;

    // The bundle at the folder, with the strings of `locale`.
    explicit TVKReminderContentBundle(const QString &bundlePath, const QLocale &locale = QLocale());

    QString bundlePath() const { return info_.bundlePath(); }
    QString resourcePath() const { return info_.resourcePath(); }
    QVariant infoValue(const QString &key) const { return info_.infoValue(key); }
    QString bundleIdentifier() const { return info_.bundleIdentifier(); }
    QString shortVersion() const { return info_.shortVersion(); }

    // The absolute path of the resource file `name` (a path relative to the resources folder,
    // which it may not leave); "" when there is no such file.
    QString pathForResource(const QString &name) const;

    // The text of `key` in the default strings table; `value` when the table has none.
    QString localizedString(const QString &key, const QString &value) const;

private:
    Bundle info_;
    QHash<QString, QString> strings_;
};

} // namespace pravon
