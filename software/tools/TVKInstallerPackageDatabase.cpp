#include "software/tools/TVKInstallerPackageDatabase.h"

#include "platform/elevation/IElevationBackend.h"

#include <QDir>
#include <QSettings>
#include <optional>

namespace pravon {

QString TVKInstallerPackageDatabase::adminFolderOfCommand(const QStringList &command) {
    QString adminFolder;
    // The first entry is the tool itself.
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QString &argument = command.at(i);
        if (argument == QLatin1String("--"))
            break;
        for (const bool isRoot : {false, true}) {
            const QString option = isRoot ? QStringLiteral("--root") : QStringLiteral("--admindir");
            std::optional<QString> value;
            if (argument.startsWith(option + QLatin1Char('=')))
                value = argument.mid(option.size() + 1);
            else if (argument == option && i + 1 < command.size())
                value = command.at(++i);
            if (!value)
                continue;
            adminFolder = isRoot && !value->isEmpty() ? QDir(*value).filePath(AdminFolderBelowRoot) : *value;
            break;
        }
    }
    return adminFolder;
}

QString TVKInstallerPackageDatabase::adminFolder(const QSettings &pakrunSettings) {
    return adminFolderOfCommand(pakrunSettings.value(InstallerCommandKey).toStringList());
}

QString TVKInstallerPackageDatabase::adminFolder(const IElevationBackend &pakrunElevation) {
    if (!pakrunElevation.keepsCallersSettings())
        return QString();
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("qz"),
                             QStringLiteral("Pakrun"));
    return adminFolder(settings);
}

} // namespace pravon
