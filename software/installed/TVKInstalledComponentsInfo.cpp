#include "software/installed/TVKInstalledComponentsInfo.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace pravon {

QString TVKInstalledComponentsInfo::scanModulesPath(const UserDefaults &defaults) {
    const QString configured = defaults.stringForKey(ScanModulesFolderKey);
    return configured.isEmpty() ? DefaultScanModulesFolder : configured;
}

std::optional<QVariantMap> TVKInstalledComponentsInfo::scanModuleInfoForModel(const QString &modelName,
                                                                              const QString &modulesFolder) {
    if (modelName.isEmpty())
        return std::nullopt;
    const QDir folder(modulesFolder.isEmpty() ? scanModulesPath() : modulesFolder);
    const QStringList modules =
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &module : modules) {
        if (std::optional<QVariantMap> info = scanModuleInfoForModelInModule(modelName, folder.filePath(module)))
            return info;
    }
    return std::nullopt;
}

std::optional<QVariantMap> TVKInstalledComponentsInfo::scanModuleInfoForModelInModule(const QString &modelName,
                                                                                      const QString &modulePath) {
    if (modelName.isEmpty() || !QFileInfo(modulePath).isDir())
        return std::nullopt;
    const Bundle module(modulePath, QDir(modulePath).filePath(QStringLiteral("resources")));
    if (!module.bundleIdentifier().startsWith(requiredBundleIDPrefix(), Qt::CaseSensitive))
        return std::nullopt;
    QFile file(module.pathForResource(QStringLiteral("DeviceInfo"), QStringLiteral("json")));
    if (file.fileName().isEmpty() || file.size() > MaxDeviceInfoBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxDeviceInfoBytes));
    const QJsonValue entry = document.object().value(QStringLiteral("devices")).toObject().value(modelName);
    if (!entry.isObject())
        return std::nullopt;
    QVariantMap info = entry.toObject().toVariantMap();
    const QString iconFile = info.value(QStringLiteral("icon file")).toString();
    if (!iconFile.isEmpty()) {
        const QFileInfo icon(iconFile);
        const QString subfolder = icon.path() == QLatin1String(".") ? QString() : icon.path();
        const QString iconPath = module.pathForResource(icon.completeBaseName(), icon.suffix(), subfolder);
        if (!iconPath.isEmpty())
            info.insert(DeviceIconURLKey, QUrl::fromLocalFile(iconPath));
    }
    return info;
}

} // namespace pravon
