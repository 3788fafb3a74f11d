// The installed scan modules' device information, from module folders made at test time.
#include "software/installed/TVKInstalledComponentsInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Makes the parent folders first, since opening a file for writing does not create them. The
// result of mkpath is not looked at: a folder that could not be made shows up as a failed open.
bool write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. The QFile is destroyed on return, which closes it, so
    // the bytes are in the file before the caller goes on.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A module folder with its identifier and the models it lists (model -> information).
bool makeModule(const QString &folder, const QString &identifier, const QJsonObject &devices) {
    // The && stops at the first file that fails, so one false covers both, and the ASSERT_TRUE
    // around each call ends the test before a half-made module can mislead it.
    return write(folder + QStringLiteral("/resources/Info.json"),
                 QJsonDocument(QJsonObject{{QStringLiteral("CFBundleIdentifier"), identifier}}).toJson()) &&
           write(folder + QStringLiteral("/resources/DeviceInfo.json"),
                 QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson());
}

TEST(InstalledComponentsInfoTest, FirstModuleThatListsTheModelAnswers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString modules = dir.path();
    // The icon path is relative to the module's resources folder: in a-module, "Icons/qz7.png"
    // must come back as a-module/resources/Icons/qz7.png.
    const QJsonObject withIcon{{QStringLiteral("icon file"), QStringLiteral("Icons/qz7.png")},
                               {QStringLiteral("name"), QStringLiteral("first")}};
    // Listed first by name, but not one of the maker's scan modules.
    ASSERT_TRUE(makeModule(modules + QStringLiteral("/0-foreign"), QStringLiteral("com.other.scan"),
                           {{QStringLiteral("QZ 7"), QJsonObject{{QStringLiteral("name"), QStringLiteral("foreign")}}}}));
    // QZ 8 names an icon that is not written anywhere in this test, which sets up the missing-icon
    // case.
    ASSERT_TRUE(makeModule(modules + QStringLiteral("/a-module"), QStringLiteral("com.qz.scan.a"),
                           {{QStringLiteral("QZ 7"), withIcon},
                            {QStringLiteral("QZ 8"), QJsonObject{{QStringLiteral("icon file"), QStringLiteral("missing.png")}}}}));
    ASSERT_TRUE(write(modules + QStringLiteral("/a-module/resources/Icons/qz7.png"), "png"));
    // Repeats QZ 7 under another name, so a later module that overrode or merged with the first
    // would show as "second". QZ 9 is listed here alone, so finding it means the search goes on
    // past a-module.
    ASSERT_TRUE(makeModule(modules + QStringLiteral("/b-module"), QStringLiteral("com.qz.scan.b"),
                           {{QStringLiteral("QZ 7"), QJsonObject{{QStringLiteral("name"), QStringLiteral("second")}}},
                            {QStringLiteral("QZ 9"), QJsonObject{{QStringLiteral("name"), QStringLiteral("only b")}}}}));

    // Three folders list QZ 7: 0-foreign is passed over for its identifier, and a-module comes
    // before b-module, so "first" is the expected name.
    const std::optional<QVariantMap> qz7 = TVKInstalledComponentsInfo::scanModuleInfoForModel(QStringLiteral("QZ 7"), modules);
    ASSERT_TRUE(qz7.has_value());
    EXPECT_EQ(qz7->value(QStringLiteral("name")).toString(), QStringLiteral("first"));
    EXPECT_EQ(qz7->value(TVKInstalledComponentsInfo::DeviceIconURLKey).toUrl(),
              QUrl::fromLocalFile(modules + QStringLiteral("/a-module/resources/Icons/qz7.png")));

    // An icon that does not exist: the entry without the icon key.
    const std::optional<QVariantMap> qz8 = TVKInstalledComponentsInfo::scanModuleInfoForModel(QStringLiteral("QZ 8"), modules);
    ASSERT_TRUE(qz8.has_value());
    EXPECT_FALSE(qz8->contains(TVKInstalledComponentsInfo::DeviceIconURLKey));
    // The module's own "icon file" entry stays as written; what a missing file costs is the added
    // URL key.
    EXPECT_EQ(qz8->value(QStringLiteral("icon file")).toString(), QStringLiteral("missing.png"));

    EXPECT_EQ(TVKInstalledComponentsInfo::scanModuleInfoForModel(QStringLiteral("QZ 9"), modules)->value(QStringLiteral("name")),
              QStringLiteral("only b"));
    // An unlisted model and an empty one both give an empty optional, not an empty map.
    EXPECT_FALSE(TVKInstalledComponentsInfo::scanModuleInfoForModel(QStringLiteral("QZ 10"), modules).has_value());
    EXPECT_FALSE(TVKInstalledComponentsInfo::scanModuleInfoForModel(QString(), modules).has_value());
    // The foreign module is skipped even when asked for directly.
    EXPECT_FALSE(TVKInstalledComponentsInfo::scanModuleInfoForModelInModule(QStringLiteral("QZ 7"),
                                                                           modules + QStringLiteral("/0-foreign"))
                     .has_value());
}

TEST(InstalledComponentsInfoTest, ModulesFolderFromTheSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
    // Must run before setValue: with no folder stored in the fresh settings file, the default is
    // the answer.
    EXPECT_EQ(TVKInstalledComponentsInfo::scanModulesPath(defaults), TVKInstalledComponentsInfo::DefaultScanModulesFolder);
    defaults.setValue(TVKInstalledComponentsInfo::ScanModulesFolderKey, dir.path());
    EXPECT_EQ(TVKInstalledComponentsInfo::scanModulesPath(defaults), dir.path());
}

} // namespace
