#include "software/reminders/TVKReminderContentBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace pravon {

namespace {

// The entries of one strings table whose values are texts; none when the file is missing, too
// large or not a JSON object.
QHash<QString, QString> readTable(const QString &path) {
    QHash<QString, QString> strings;
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() > TVKReminderContentBundle::MaxStringsTableBytes ||
        !file.open(QIODevice::ReadOnly))
        return strings;
    const QJsonDocument document =
        QJsonDocument::fromJson(file.read(TVKReminderContentBundle::MaxStringsTableBytes));
    const QJsonObject table = document.object();
    for (auto entry = table.begin(); entry != table.end(); ++entry)
        if (entry.value().isString())
            strings.insert(entry.key(), entry.value().toString());
    return strings;
}

} // namespace

TVKReminderContentBundle::TVKReminderContentBundle(const QString &bundlePath, const QLocale &locale)
    : info_(bundlePath, QDir(bundlePath).filePath(ResourcesFolderName)) {
    const QDir resources(info_.resourcePath());
    const QDir translations(resources.filePath(QStringLiteral("translations")));
    const QString language = QLocale::languageToCode(locale.language());
    const QString country = QLocale::territoryToCode(locale.territory());
    // Least specific first, so that the more specific tables replace its entries.
    QStringList tables{resources.filePath(DefaultStringsTable + QStringLiteral(".json"))};
    if (!language.isEmpty()) {
        tables << translations.filePath(QStringLiteral("%1_%2.json").arg(DefaultStringsTable, language));
        if (!country.isEmpty())
            tables << translations.filePath(
                QStringLiteral("%1_%2_%3.json").arg(DefaultStringsTable, language, country));
    }
    for (const QString &table : tables)
        strings_.insert(readTable(table));
}

QString TVKReminderContentBundle::pathForResource(const QString &name) const {
    const QString resources = resourcePath();
    if (name.isEmpty() || resources.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    const QString root = QDir::cleanPath(QFileInfo(resources).absoluteFilePath());
    const QString candidate = QDir::cleanPath(QDir(root).filePath(name));
    if (!candidate.startsWith(root + QLatin1Char('/')))
        return {};
    const QFileInfo file(candidate);
    if (!file.isFile())
        return {};
    // A link may lead anywhere; what it leads to must stay inside as well.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = file.canonicalFilePath();
    if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return {};
    return candidate;
}

QString TVKReminderContentBundle::localizedString(const QString &key, const QString &value) const {
    const auto found = strings_.constFind(key);
    return found == strings_.constEnd() ? value : *found;
}

} // namespace pravon
