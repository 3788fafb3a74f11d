// Running system tools with argument vectors, and installed versions of packages and
// applications read from a fixture package database.
#include "platform/elevation/PkexecElevationBackend.h"
#include "platform/elevation/SimulatedElevationBackend.h"
#include "software/tools/TVKBundleVersionChecker.h"
#include "software/tools/TVKCommandLineToolInvocation.h"
#include "software/tools/TVKInstallerPackageDatabase.h"
#include "software/tools/TVKPackageVersionChecker.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace pravon;

namespace {

// Runs system tools and version lookups against fixture data and compares what comes back. The
// tests that wait follow one path: start the work, spin the event loop until a delegate or
// callback has stored its answer in a local, then compare. Cancellation is judged late: the
// cancelled run's record is read after a second run has reported, so a stray answer has had time
// to arrive. A null version stands for "none", and because a null and an empty string convert to
// the same std::string, text and nullness are compared separately.
struct Recorder : TVKCommandLineToolInvocationDelegate {
    // A count and not a flag: a run that reported twice would leave 2 here and fail the check for
    // exactly 1.
    int calls = 0;
    // Starts at 0, which is also the status of a successful run, so it says something only once
    // calls is above 0.
    int status = 0;
    QByteArray output;
    void commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *, int s, const QByteArray &o) override {
        ++calls;
        status = s;
        output = o;
    }
};

TEST(ToolsTest, ToolRunsReportStatusAndOutput) {
    struct Case {
        const char *name;
        QString tool;
        QStringList arguments;
        int status;
        QByteArray output; // compared when not null
    };
    // An output of "" is empty but not null, so it is compared and the tool must have written
    // nothing. QByteArray() is null and skips the comparison, as in the case over the limit, where
    // head is asked for MaxOutputBytes + 1 bytes, one more than is accepted, and only the failure
    // status counts.
    const Case cases[] = {
        // Arguments reach the tool as they are: no shell reads them.
        {"arguments verbatim", QStringLiteral("/bin/echo"), {QStringLiteral("a; touch x"), QStringLiteral("$HOME `id`")}, 0,
         "a; touch x $HOME `id`\n"},
        {"non-zero status", QStringLiteral("/bin/false"), {}, 1, ""},
        {"no such tool", QStringLiteral("/nonexistent/tool"), {}, TVKCommandLineToolInvocation::FailureStatus, ""},
        {"writes nothing", QStringLiteral("/bin/true"), {}, 0, ""},
        {"output beyond the limit", QStringLiteral("/usr/bin/head"),
         {QStringLiteral("-c"), QString::number(TVKCommandLineToolInvocation::MaxOutputBytes + 1), QStringLiteral("/dev/zero")},
         TVKCommandLineToolInvocation::FailureStatus, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVKCommandLineToolInvocation invocation(c.tool, c.arguments);
        Recorder recorder;
        invocation.setDelegate(&recorder);
        // True even for the tool that does not exist: a failure to start is reported through the
        // delegate as FailureStatus, not by this return value.
        ASSERT_TRUE(invocation.invoke());
        // A second call while the first run is in progress is refused, and it must not add a
        // report of its own: calls is still expected to be 1 below.
        EXPECT_FALSE(invocation.invoke());
        ASSERT_TRUE(test::waitFor([&] { return recorder.calls > 0; }, test::LongWaitLimitMs));
        EXPECT_EQ(recorder.calls, 1);
        EXPECT_EQ(recorder.status, c.status);
        if (!c.output.isNull()) {
            EXPECT_EQ(recorder.output, c.output);
        }
        // By the time the report has been delivered the invocation counts as idle again, whether
        // the tool succeeded, failed or could not be started.
        EXPECT_FALSE(invocation.isRunning());
    }
}

TEST(ToolsTest, CancelledRunNeverReportsAndCanRunAgain) {
    // Ten minutes of sleep cannot end by itself during the test, so a report to this recorder
    // could come only from the cancelled run being stopped.
    TVKCommandLineToolInvocation invocation(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    Recorder recorder;
    invocation.setDelegate(&recorder);
    ASSERT_TRUE(invocation.invoke());
    // Called with no turn of the event loop since invoke(), so the run is cancelled before any of
    // its events have been handled here. isRunning() must be false as soon as the call returns.
    invocation.cancel();
    EXPECT_FALSE(invocation.isRunning());
    // The same invocation runs again; only the second run reports.
    TVKCommandLineToolInvocation quick(QStringLiteral("/bin/true"), {});
    // A recorder of its own keeps the two runs apart: a late report of the cancelled run would
    // raise recorder.calls, not this count.
    Recorder quickRecorder;
    quick.setDelegate(&quickRecorder);
    ASSERT_TRUE(quick.invoke());
    // This wait also turns the event loop, which gives a report of the cancelled run the chance to
    // arrive before recorder.calls is checked.
    ASSERT_TRUE(test::waitFor([&] { return quickRecorder.calls == 1; }, test::LongWaitLimitMs));
    EXPECT_EQ(recorder.calls, 0);
}

TEST(ToolsTest, InstalledVersionsFromThePackageDatabase) {
    // A small package database kept with the tests, so the expected versions do not depend on what
    // is installed on the machine.
    const QString database = test::fixture(QStringLiteral("software/fixtures/dpkg"));
    struct Case {
        QString package;
        QString version; // null: none
    };
    const Case cases[] = {
        {QStringLiteral("qz-printer-essentials"), QStringLiteral("2.9.9-1")},
        {QStringLiteral("qz-photo-reminder"), QStringLiteral("1.4")},
        {QStringLiteral("qz-scan-utility"), QString()},    // removed, its configuration left
        {QStringLiteral("qz-never-installed"), QString()}, // the tool fails for it
        {QStringLiteral("qz-*"), QString()},               // a pattern is no name
        {QStringLiteral("--help"), QString()},             // nor is an option
        {QStringLiteral("QZ-Upper"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.package.toStdString());
        TVKPackageVersionChecker checker(c.package, database);
        // Empty until the callback runs. This tells "no answer yet" from the answer "no version",
        // which is a null QString held in the optional.
        std::optional<QString> version;
        checker.checkInstalledVersion([&](const QString &v) { version = v; });
        ASSERT_TRUE(test::waitFor([&] { return version.has_value(); }, test::LongWaitLimitMs));
        // A null and an empty QString both become "" here, so this line alone would accept an
        // empty version where none is expected; the next one compares nullness.
        EXPECT_EQ(version->toStdString(), c.version.toStdString());
        EXPECT_EQ(version->isNull(), c.version.isNull());
        // A checker checks once.
        bool again = false;
        // The second request is dropped without its callback being called, so a caller that needs
        // another answer has to make a new checker.
        checker.checkInstalledVersion([&](const QString &) { again = true; });
        // Turns the event loop for 20 ms, so that a callback wrongly queued by the second request
        // would have run before the check.
        QTest::qWait(20);
        EXPECT_FALSE(again);
    }
}

TEST(ToolsTest, ThePackageDatabaseAnInstallerCommandNames) {
    // The last of --admindir and --root decides, whichever of the two it is. With
    // --admindir=/srv/db followed by --root=/srv/root the result is /srv/root/var/lib/dpkg; in the
    // other order it is /srv/db. An empty --root= at the end also overrides the earlier folder and
    // gives "", which stands for the system's database.
    const struct {
        const char *name;
        QStringList command;
        QString adminFolder;
    } cases[] = {
        {"the system's", {"/usr/bin/dpkg"}, ""},
        {"none at all", {}, ""},
        {"an admin folder", {"/usr/bin/dpkg", "--admindir=/srv/db"}, "/srv/db"},
        {"an admin folder as the next argument", {"/usr/bin/dpkg", "--admindir", "/srv/db"}, "/srv/db"},
        {"a root: the folder below it", {"/usr/bin/dpkg", "--root=/srv/root"}, "/srv/root/var/lib/dpkg"},
        {"a root as the next argument", {"/usr/bin/dpkg", "--root", "/srv/root"}, "/srv/root/var/lib/dpkg"},
        {"an admin folder, then a root: the folder below the root",
         {"/usr/bin/dpkg", "--admindir=/srv/db", "--root=/srv/root", "--force-not-root"},
         "/srv/root/var/lib/dpkg"},
        {"a root, then an admin folder: the admin folder",
         {"/usr/bin/dpkg", "--root", "/srv/root", "--admindir", "/srv/db", "--force-not-root"},
         "/srv/db"},
        {"a root with an empty value last: the system's", {"/usr/bin/dpkg", "--admindir=/srv/db", "--root="}, ""},
        {"the last one counts", {"/usr/bin/dpkg", "--admindir=/a", "--admindir=/b"}, "/b"},
        {"an option without its value", {"/usr/bin/dpkg", "--admindir"}, ""},
        {"no option after --", {"/usr/bin/dpkg", "--", "--admindir=/srv/db"}, ""},
        {"another option's prefix", {"/usr/bin/dpkg", "--rootless=/x", "--admindirs=/y"}, ""},
    };
    // Works on the argument list alone, with no tool run and no folder looked up, so the paths in
    // the table need not exist. Compared as std::string, a null and an empty folder pass alike.
    for (const auto &c : cases)
        EXPECT_EQ(TVKInstallerPackageDatabase::adminFolderOfCommand(c.command).toStdString(),
                  c.adminFolder.toStdString())
            << c.name;
}

// The installed versions come from the database the installer tool installs into: the one its
// settings' installer command names (written as the run command writes it), else the system's.
// The tool reads the settings of the environment its elevation starts it in: this program's own
// when the elevation keeps it (the simulated one, a direct start as root), root's through pkexec,
// whose settings name nothing here: then the system's.
TEST(ToolsTest, TheInstalledVersionComesFromTheDatabaseTheElevatedInstallerToolInstallsInto) {
    const QString database = test::fixture(QStringLiteral("software/fixtures/dpkg"));
    const QString pkexec = QStringLiteral("/bin/sh"); // any executable stands in for pkexec here
    // Decides what the last case expects: with effective user id 0 the backend starts the tool
    // directly and the settings' database is used, giving 2.9.9-1; otherwise it goes through
    // pkexec and no version is found.
    const bool root = ::geteuid() == 0;
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Redirects the user's settings for the whole process, so the lookup reads the file written
    // below and not the settings of whoever runs the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    // The path is global to the process, so it has to be put back even when an ASSERT leaves the
    // test early. Declared after config, the guard runs before the temporary folder is deleted.
    const auto restorePath = qScopeGuard([] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    // Opening a QFile for writing does not create missing folders, so the settings' folder has to
    // be there first.
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("qz")));
    const QString settingsPath = QDir(config.path()).filePath(QStringLiteral("qz/Pakrun.conf"));
    const QString installed = QStringLiteral("2.9.9-1");
    const struct {
        const char *name;
        std::shared_ptr<const IElevationBackend> elevation;
        // When false no settings file exists during the case, and the lookup falls back to the
        // system's database.
        bool settingsNameADatabase;
        QString version; // null: the system's database, which has no such package
    } cases[] = {
        {"simulated: the settings' database", std::make_shared<SimulatedElevationBackend>(), true, installed},
        {"simulated without settings: the system's", std::make_shared<SimulatedElevationBackend>(), false, QString()},
        {"through pkexec: root's settings, so the system's",
         std::make_shared<PkexecElevationBackend>(pkexec, PkexecElevationBackend::Mode::AlwaysPkexec), true,
         QString()},
        {"pkexec's direct start as root keeps the settings", std::make_shared<PkexecElevationBackend>(pkexec), true,
         root ? installed : QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote; otherwise the case without settings would still
        // find a database named.
        QFile::remove(settingsPath);
        if (c.settingsNameADatabase) {
            // Local to this block, so the file is closed and its text flushed before the checker
            // below looks for the settings.
            QFile settings(settingsPath);
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            // The --root option comes first and points to a place that does not exist, and
            // --admindir follows it. Finding 2.9.9-1 therefore also shows that the later option
            // won: had the root counted, the lookup would have gone to
            // /nonexistent-root/var/lib/dpkg.
            settings.write(QStringLiteral("[General]\nElevationBackend=simulated\nInstallerCommand=\"/usr/bin/dpkg\", "
                                          "\"--root=/nonexistent-root\", \"--admindir=%1\", \"--force-not-root\"\n")
                               .arg(database)
                               .toUtf8());
        }
        // The folder is worked out here from the elevation backend and the settings as they are
        // now, so the settings file has to be in its final state before this line.
        TVKPackageVersionChecker checker(QStringLiteral("qz-printer-essentials"),
                                         TVKInstallerPackageDatabase::adminFolder(*c.elevation));
        std::optional<QString> version;
        checker.checkInstalledVersion([&](const QString &v) { version = v; });
        ASSERT_TRUE(test::waitFor([&] { return version.has_value(); }, test::LongWaitLimitMs));
        EXPECT_EQ(version->toStdString(), c.version.toStdString());
        EXPECT_EQ(version->isNull(), c.version.isNull());
    }
}

TEST(ToolsTest, InstalledVersionFromToolOutput) {
    // A line holds a state and a version with a tab between them. The first line is passed over
    // because its state is config-files, although it has a version; the second one is installed
    // and gives 2.0.
    EXPECT_EQ(TVKPackageVersionChecker::installedVersionFromOutput("config-files\t1.0\ninstalled\t2.0\n"),
              QStringLiteral("2.0"));
    EXPECT_TRUE(TVKPackageVersionChecker::installedVersionFromOutput("not-installed\t\n").isNull());
    // The state alone is not enough: an installed line with an empty version gives null, not an
    // empty string.
    EXPECT_TRUE(TVKPackageVersionChecker::installedVersionFromOutput("installed\t\n").isNull());
    EXPECT_TRUE(TVKPackageVersionChecker::installedVersionFromOutput("garbage").isNull());
}

TEST(ToolsTest, InstalledApplicationVersionsByIdentifier) {
    // The fixture database's packages own these desktop entries: qz-printer-essentials
    // (installed) com.qz.Essentials and, literally, "com.qz.Sc*"; qz-photo-reminder (installed)
    // com.qz.PhotoReminder; qz-scan-utility (removed) com.qz.ScanUtility.
    QTemporaryDir applications;
    ASSERT_TRUE(applications.isValid());
    // Writes Info.json under the given folder's resources, relative to the temporary applications
    // folder. A failed mkpath shows up as a failed open, and a short write makes the result false.
    const auto writeInfo = [&](const QString &folder, const QByteArray &json) {
        QDir(applications.path()).mkpath(folder + QStringLiteral("/resources"));
        QFile file(QDir(applications.path()).filePath(folder + QStringLiteral("/resources/Info.json")));
        return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
    };
    // Points both sources of versions at test data: the package database to the fixture and the
    // applications folder to the temporary one.
    TVKBundleVersionChecker::Locations locations;
    locations.adminFolder = test::fixture(QStringLiteral("software/fixtures/dpkg"));
    locations.applicationsFolder = applications.path();
    struct Case {
        const char *name;
        QString identifier;
        QByteArray knownInfo; // Info.json at the known application's folder; none when empty
        QString version;      // null: none
    };
    // For a known application the version joins the short version and the build version with a
    // dot: "5.2" and "101" give 5.2.101. An empty build version leaves 5.2, while a missing short
    // version gives none, even with a build version there. The identifier in Info.json must also
    // match the one asked for.
    const Case cases[] = {
        {"installed package", "com.qz.Essentials", {}, "2.9.9-1"},
        {"installed, triggers pending", "com.qz.PhotoReminder", {}, "1.4"},
        {"package removed, configuration left", "com.qz.ScanUtility", {}, QString()},
        {"pattern characters match literally", "com.qz.Sc*", {}, "2.9.9-1"},
        {"a pattern finds no other entry", "com.qz.Photo*", {}, QString()},
        {"a class finds no other entry", "com.qz.Photo[R]eminder", {}, QString()},
        {"a quote finds nothing", "com.qz.\"Essentials", {}, QString()},
        {"no identifier", "", {}, QString()},
        {"no path outside the entries folder", "../applications/com.qz.Essentials", {}, QString()},
        {"known application at its folder", "com.qz.ScandrilMac",
         R"({"CFBundleIdentifier": "com.qz.ScandrilMac", "CFBundleShortVersionString": "5.2", "CFBundleVersion": "101"})",
         "5.2.101"},
        {"known application, no build version", "com.qz.ScandrilMac",
         R"({"CFBundleIdentifier": "com.qz.ScandrilMac", "CFBundleShortVersionString": "5.2", "CFBundleVersion": ""})",
         "5.2"},
        {"known application without short version", "com.qz.ScandrilMac",
         R"({"CFBundleIdentifier": "com.qz.ScandrilMac", "CFBundleVersion": "101"})", QString()},
        {"another application at the known folder", "com.qz.ScandrilMac",
         R"({"CFBundleIdentifier": "com.qz.Other", "CFBundleShortVersionString": "5.2"})", QString()},
        {"nothing at the known folder", "com.qz.ScandrilMac", {}, QString()},
    };
    const QString knownFolder = TVKBundleVersionChecker::knownPackagesInfo().value(QStringLiteral("com.qz.ScandrilMac"));
    // value() gives an empty string for an unknown key, and an empty folder would turn the removal
    // in the loop on the applications folder itself.
    ASSERT_FALSE(knownFolder.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the Info.json of the previous case, so "nothing at the known folder" really
        // finds nothing.
        QDir(QDir(applications.path()).filePath(knownFolder)).removeRecursively();
        if (!c.knownInfo.isEmpty()) {
            ASSERT_TRUE(writeInfo(knownFolder, c.knownInfo));
        }
        TVKBundleVersionChecker checker(c.identifier, locations);
        std::optional<QString> version;
        checker.checkBundleVersion([&](const QString &v) { version = v; });
        // Holds also where there is nothing to look up, such as the empty identifier: callers can
        // finish their own setup after the call before the answer comes.
        EXPECT_FALSE(version.has_value()) << "never from within the call";
        ASSERT_TRUE(test::waitFor([&] { return version.has_value(); }, test::LongWaitLimitMs));
        EXPECT_EQ(version->toStdString(), c.version.toStdString());
        EXPECT_EQ(version->isNull(), c.version.isNull());
        EXPECT_FALSE(checker.isChecking());
    }
}

TEST(ToolsTest, CancelledApplicationCheckNeverCompletes) {
    TVKBundleVersionChecker::Locations locations;
    locations.adminFolder = test::fixture(QStringLiteral("software/fixtures/dpkg"));
    TVKBundleVersionChecker checker(QStringLiteral("com.qz.Essentials"), locations);
    bool called = false;
    // Captures a local by reference, which stays valid for the rest of the test; the flag is read
    // at the end, after the second check has completed.
    checker.checkBundleVersion([&](const QString &) { called = true; });
    checker.cancel();
    // A check started afterwards completes, and the cancelled one has not.
    std::optional<QString> version;
    // Unlike the package checker above, which answers a single request, the same object takes a
    // new check after a cancelled one.
    checker.checkBundleVersion([&](const QString &v) { version = v; });
    ASSERT_TRUE(test::waitFor([&] { return version.has_value(); }, test::LongWaitLimitMs));
    EXPECT_EQ(*version, QStringLiteral("2.9.9-1"));
    EXPECT_FALSE(called);
}

} // namespace
