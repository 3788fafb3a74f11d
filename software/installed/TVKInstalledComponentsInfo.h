// The device information of the maker's installed scan modules. A scan module is a folder in
// the scan-modules folder with a resources folder holding "Info.json" (its identifier under
// "CFBundleIdentifier", which must begin with "com.qz.scan") and "DeviceInfo.json": an object
// whose "devices" maps model names to the model's information (an object). A model's "icon
// file" names its icon relative to the module's resources; when that file exists, the
// information handed out carries its file URL under DeviceIconURLKey.
//
// The scan-modules folder is the setting "ScanModulesFolder" (default DefaultScanModulesFolder).
// Modules are read in name order; the first that lists the model answers. Stateless; any thread.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace pravon {

class TVKInstalledComponentsInfo {
public:
    static inline const QString DeviceIconURLKey = QStringLiteral("com.qz.qz-pravon.DeviceIconURL");
    static inline const QString ScanModulesFolderKey = QStringLiteral("ScanModulesFolder");
    static inline const QString DefaultScanModulesFolder = QStringLiteral("/usr/share/qz/scan-modules");
    // Larger device information files are not read.
    static constexpr qint64 MaxDeviceInfoBytes = 4 * 1024 * 1024;

    static QString requiredBundleIDPrefix() { return QStringLiteral("com.qz.scan"); }
    static QString scanModulesPath(const UserDefaults &defaults = UserDefaults::standard());

    // The information of the first module (of the folder, or of scanModulesPath()) that lists
    // the model; none for an empty model or when no module lists it.
    static std::optional<QVariantMap> scanModuleInfoForModel(const QString &modelName,
                                                             const QString &modulesFolder = QString());
    // The same for one module folder.
    static std::optional<QVariantMap> scanModuleInfoForModelInModule(const QString &modelName, const QString &modulePath);
};

} // namespace pravon
