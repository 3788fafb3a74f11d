#include "software/tools/TVKInstallerPackageDatabase.h"

#include <QDir>
#include <QSettings>

namespace pravon {

QString TVKInstallerPackageDatabase::adminFolderOfCommand(const QStringList &command) {
    QString adminFolder;
    QString root;
    // The first entry is the tool itself.
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QString &argument = command.at(i);
        if (argument == QLatin1String("--"))
            break;
        for (auto [option, target] : {std::pair{QStringLiteral("--admindir"), &adminFolder},
                                      std::pair{QStringLiteral("--root"), &root}}) {
            if (argument.startsWith(option + QLatin1Char('=')))
                *target = argument.mid(option.size() + 1);
            else if (argument == option && i + 1 < command.size())
                *target = command.at(++i);
        }
    }
    if (!adminFolder.isEmpty())
        return adminFolder;
    if (!root.isEmpty())
        return QDir(root).filePath(AdminFolderBelowRoot);
    return QString();
}

QString TVKInstallerPackageDatabase::adminFolder(const QSettings &pakrunSettings) {
    return adminFolderOfCommand(pakrunSettings.value(InstallerCommandKey).toStringList());
}

QString TVKInstallerPackageDatabase::adminFolder() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("qz"),
                             QStringLiteral("Pakrun"));
    return adminFolder(settings);
}

} // namespace pravon
