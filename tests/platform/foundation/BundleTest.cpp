/*
 * Checks where a bundle finds its resources, what it reads from its info file, and how it
 * translates strings. The tests build folders in a temporary directory and pass their paths to
 * `Bundle`, so the lookup rules can be tried apart from the program's own folders; the main bundle
 * is checked separately. String lookup goes through the translators installed in the application,
 * so that test installs a small one and removes it again. An application object must exist,
 * because the directory of the executable and the translators come from it.
 */
#include "platform/foundation/Bundle.h"

#include "tests/platform/foundation/ScopedEnv.h"
#include "buildpaths/FoundationTestPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

using namespace pravon;

namespace {

// Creates the missing parent folders first, since opening a file for writing does not. The file is
// closed when `f` goes out of scope, so its content can be read once the function returns. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The order is the override from the environment, the folder beside the executable, the installed
// prefix and last the source tree. A place counts only if its folder exists, so an override naming
// a missing folder is passed over.
TEST(BundleTest, ResourceFolderOrder) {
    QTemporaryDir tmp;
    const QString overrideDir = tmp.filePath(QStringLiteral("override"));
    // With the executable in prefix/bin, the installed resources lie at ../share/pravon/resources
    // as seen from it.
    const QString exeDir = tmp.filePath(QStringLiteral("prefix/bin"));
    const QString besideExe = exeDir + QStringLiteral("/resources");
    const QString installed = tmp.filePath(QStringLiteral("prefix/share/pravon/resources"));
    // This folder is outside the temporary directory; the test neither creates nor removes it.
    const QString sourceTree =
        QDir(QString::fromUtf8(pravon::buildpaths::testSourceDir())).absoluteFilePath(QStringLiteral("resources"));

    struct Case {
        const char *label;
        QStringList existing;
        bool overrideSet;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"override first", {overrideDir, besideExe, installed}, true, overrideDir},
        {"override set but missing", {besideExe, installed}, true, besideExe},
        {"beside the executable", {besideExe, installed}, false, besideExe},
        {"installed prefix", {installed}, false, installed},
        {"source tree last", {}, false, sourceTree},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Folders made for the case before would be found first and hide the one expected now, so
        // all three are removed before each case.
        for (const QString &d : {overrideDir, besideExe, installed})
            QDir(d).removeRecursively();
        // The executable's folder is present in each case, even where it holds no resources
        // folder.
        QDir().mkpath(exeDir);
        for (const QString &d : c.existing)
            QDir().mkpath(d);
        // The variable holds bytes, so the path is encoded as the file system expects. The object
        // has to live until `findResourcePath` has read the variable.
        ScopedEnv env("PRAVON_RESOURCE_DIR", c.overrideSet ? QFile::encodeName(overrideDir) : QByteArray());
        // Both sides are cleaned so that the spelling does not matter: prefix/bin/../share equals
        // prefix/share.
        EXPECT_EQ(QDir::cleanPath(Bundle::findResourcePath(exeDir)), QDir::cleanPath(c.expected));
    }
}

TEST(BundleTest, ResourcesAndInfoValuesOfAFolder) {
    QTemporaryDir tmp;
    const QString res = tmp.filePath(QStringLiteral("resources"));
    writeFile(
        res + QStringLiteral("/Info.json"),
        R"({"CFBundleName": "Tester", "CFBundleIdentifier": "com.qz.tester", "CFBundleShortVersionString": "2.1"})");
    writeFile(res + QStringLiteral("/ProbeMessage.xml"), "<Probe/>");
    writeFile(res + QStringLiteral("/translations/pravon_de.qm"), "x");
    writeFile(res + QStringLiteral("/README"), "x");
    const Bundle bundle(tmp.path(), res);

    struct Case {
        const char *name, *type, *subdirectory;
        QString expected; // relative to the resources folder; empty: not found
    };
    // The type may be given with or without its dot. Without a type the name must be the full file
    // name, so "README" is found but "ProbeMessage" is not, although ProbeMessage.xml exists.
    // Subfolders are not searched unless named, and an empty name finds nothing.
    const std::vector<Case> cases = {
        {"ProbeMessage", "xml", "", "ProbeMessage.xml"},
        {"ProbeMessage", ".xml", "", "ProbeMessage.xml"},
        {"ProbeMessage", "", "", ""},
        {"ProbeMessage", "plist", "", ""},
        {"README", "", "", "README"},
        {"pravon_de", "qm", "translations", "translations/pravon_de.qm"},
        {"pravon_de", "qm", "", ""},
        {"", "xml", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type + " in '" + c.subdirectory + "'");
        const QString path = bundle.pathForResource(QString::fromLatin1(c.name), QString::fromLatin1(c.type),
                                                    QString::fromLatin1(c.subdirectory));
        EXPECT_EQ(path, c.expected.isEmpty() ? QString() : QDir(res).absoluteFilePath(c.expected));
        // The URL is compared with the path just found, so both lookups must agree, and a resource
        // not found gives an empty URL.
        EXPECT_EQ(bundle.urlForResource(QString::fromLatin1(c.name), QString::fromLatin1(c.type),
                                        QString::fromLatin1(c.subdirectory)),
                  path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    }

    EXPECT_EQ(bundle.bundleName(), QStringLiteral("Tester"));
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("com.qz.tester"));
    EXPECT_EQ(bundle.shortVersion(), QStringLiteral("2.1"));
    // A key absent from the info file gives an invalid variant, which a caller can tell from an
    // empty string.
    EXPECT_FALSE(bundle.infoValue(QStringLiteral("CFBundleDisplayName")).isValid());
    EXPECT_EQ(bundle.bundlePath(), tmp.path());

    // A damaged info file gives no values rather than failing.
    writeFile(res + QStringLiteral("/Info.json"), "{not json");
    // A new bundle is made because the info file was rewritten after the first one had been used.
    EXPECT_TRUE(Bundle(tmp.path(), res).infoDictionary().isEmpty());
}

TEST(BundleTest, MainBundleCarriesTheProgramsInfo) {
    const Bundle &main = Bundle::mainBundle();
    EXPECT_EQ(main.bundlePath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(main.bundleName(), QStringLiteral("Pravon"));
    EXPECT_FALSE(main.bundleIdentifier().isEmpty());
    EXPECT_FALSE(main.shortVersion().isEmpty());
}

// Translations for two contexts, as a compiled translation file would give them.
class TableTranslator : public QTranslator {
public:
    // Without this, the base class would report itself empty, as no file was loaded, and
    // `installTranslator` would return false.
    bool isEmpty() const override { return false; }
    // Context and source text are joined as "MainMenu|Quit %@" for the lookup. A null string means
    // that there is no translation, and Qt then falls back.
    QString translate(const char *context, const char *sourceText, const char *, int) const override {
        const QString key = QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
        if (key == QStringLiteral("MainMenu|Quit %@"))
            return QStringLiteral("%@ beenden");
        if (key == QStringLiteral("Localizable|QZ Airvane"))
            return QStringLiteral("QZ Airvane (de)");
        return {};
    }
};

// The table name serves as the translation context, and an empty one means "Localizable". A
// translation comes first, then the given value, then the key itself. "Quit %@" is translated in
// MainMenu only, so in Localizable it comes back unchanged.
TEST(BundleTest, LocalizedStringsFallBackToTheKey) {
    TableTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // Neither path is needed here, as the strings come from the application's translators.
    const Bundle bundle{QString(), QString()};
    struct Case {
        const char *key, *value, *table, *expected;
    };
    const std::vector<Case> cases = {
        {"Quit %@", "", "MainMenu", "%@ beenden"},
        {"Quit %@", "", "Localizable", "Quit %@"},
        {"QZ Airvane", "", "", "QZ Airvane (de)"},
        {"Hide Others", "", "MainMenu", "Hide Others"},
        {"Hide Others", "Fallback", "MainMenu", "Fallback"},
        {"Quit %@", "Fallback", "MainMenu", "%@ beenden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + "|" + c.key);
        EXPECT_EQ(bundle.localizedString(QString::fromUtf8(c.key), QString::fromUtf8(c.value),
                                         QString::fromUtf8(c.table)),
                  QString::fromUtf8(c.expected));
    }
    // Later tests in this process would otherwise get these translations. The loop uses EXPECT, so
    // a failed case still reaches this line.
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
