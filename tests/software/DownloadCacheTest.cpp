// The download cache: its private folder (made, reused, or refused for the temporary folder
// when something else stands in its place), the map of components to files, and deletions
// that never reach beyond a file's own folder.
#include "software/components/TVKSoftwareComponent.h"
#include "platform/foundation/UserFolders.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"

#include "buildpaths/DownloadCacheTestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pravon;

namespace {

const QString Name = QStringLiteral("com.qz.pravon-test");

TVKSoftwareComponent component(const QString &id, const QString &version) {
    return *TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
        id, version, TVKComponentType::InstallerPackage, TVKSolutionType::EssentialRequired, QString());
}

bool writeFile(const QString &path, const QByteArray &bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

mode_t modeOf(const QString &path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class DownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    TVKSoftwareDownloadCache cache(const QString &name = Name) {
        const QString base = dir.path();
        return TVKSoftwareDownloadCache([base] { return Result<QString>(base); }, name);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(DownloadCacheTest, FolderIsPrivateOrFallsBackToTheTemporaryFolder) {
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QString folderName;
        bool appFolder;
    };
    const Case cases[] = {
        {"made", [] {}, Name, true},
        {"existing folder, mode tightened", [&] { QDir().mkpath(path(Name)); chmod(QFile::encodeName(path(Name)).constData(), 0755); },
         Name, true},
        {"file in its place", [&] { writeFile(path(Name)); }, Name, false},
        {"link in its place", [&] { QDir().mkpath(path(QStringLiteral("elsewhere"))); QFile::link(path(QStringLiteral("elsewhere")), path(Name)); },
         Name, false},
        {"name that climbs", [] {}, QStringLiteral(".."), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path(Name)).removeRecursively();
        QFile::remove(path(Name));
        c.prepare();
        TVKSoftwareDownloadCache subject = cache(c.folderName);
        EXPECT_EQ(subject.isAppFolderUsed(), c.appFolder);
        if (c.appFolder) {
            EXPECT_EQ(subject.tempFolderPath(), path(Name));
            EXPECT_EQ(modeOf(path(Name)), mode_t(0700));
        } else {
            EXPECT_EQ(subject.tempFolderPath(), dir.path());
        }
    }
    // Without a temporary folder there is no download folder.
    TVKSoftwareDownloadCache none([] { return Result<QString>(Error(QStringLiteral("test"), 1)); }, Name);
    EXPECT_TRUE(none.tempFolderPath().isEmpty());
    EXPECT_FALSE(none.isAppFolderUsed());
}

TEST_F(DownloadCacheTest, MapsComponentsToFilesThatStillExist) {
    TVKSoftwareDownloadCache subject = cache();
    const QString root = subject.tempFolderPath();
    const QString first = root + QStringLiteral("/a/pkg.deb");
    const QString second = root + QStringLiteral("/b/pkg.deb");
    ASSERT_TRUE(writeFile(first) && writeFile(second));
    EXPECT_EQ(TVKSoftwareDownloadCache::cacheKeyForComponent(component(QStringLiteral("qz-a"), QStringLiteral("1.0"))),
              QStringLiteral("qz-a-1.0"));

    // Same identifier and version: one entry, the later file.
    subject.addDownloadedFile(first, component(QStringLiteral("qz-a"), QStringLiteral("1.0")));
    subject.addDownloadedFile(second, component(QStringLiteral("qz-a"), QStringLiteral("1.0")));
    subject.addDownloadedFile(QString(), component(QStringLiteral("qz-b"), QStringLiteral("1.0")));
    EXPECT_EQ(subject.entryCount(), 1);
    EXPECT_EQ(subject.downloadedFileForComponent(component(QStringLiteral("qz-a"), QStringLiteral("1.0"))), second);
    EXPECT_TRUE(subject.downloadedFileForComponent(component(QStringLiteral("qz-a"), QStringLiteral("1.1"))).isNull());

    // Deleted behind the cache's back: forgotten on the next look-up.
    QFile::remove(second);
    EXPECT_TRUE(subject.downloadedFileForComponent(component(QStringLiteral("qz-a"), QStringLiteral("1.0"))).isNull());
    EXPECT_EQ(subject.entryCount(), 0);

    // Deleting a component's file takes its own folder along.
    subject.addDownloadedFile(first, component(QStringLiteral("qz-a"), QStringLiteral("1.0")));
    subject.deleteFileForComponent(component(QStringLiteral("qz-a"), QStringLiteral("1.0")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a")));
    EXPECT_EQ(subject.entryCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(root));
}

TEST_F(DownloadCacheTest, DeletionsStayInsideTheDownloadFolder) {
    // A file in place of the application's folder: the temporary folder is used, and deleting
    // everything deletes only the recorded files and their own folders.
    ASSERT_TRUE(writeFile(path(Name)));
    TVKSoftwareDownloadCache fallback = cache();
    ASSERT_FALSE(fallback.isAppFolderUsed());
    const QString inOwnFolder = path(QStringLiteral("download-1/pkg.deb"));
    const QString atTop = path(QStringLiteral("loose.deb"));
    ASSERT_TRUE(writeFile(inOwnFolder) && writeFile(atTop) && writeFile(path(QStringLiteral("unrelated.txt"))));
    fallback.addDownloadedFile(inOwnFolder, component(QStringLiteral("qz-a"), QStringLiteral("1")));
    fallback.addDownloadedFile(atTop, component(QStringLiteral("qz-b"), QStringLiteral("1")));
    fallback.deleteEntireTempFolder();
    EXPECT_FALSE(QFileInfo::exists(inOwnFolder));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("download-1"))));
    EXPECT_FALSE(QFileInfo::exists(atTop));
    EXPECT_TRUE(QFileInfo::exists(dir.path()));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("unrelated.txt"))));
    EXPECT_TRUE(QFileInfo::exists(path(Name)));
    EXPECT_EQ(fallback.entryCount(), 0);

    // A recorded file outside the download folder: the file goes, its folder stays.
    QFile::remove(path(Name));
    TVKSoftwareDownloadCache own = cache();
    ASSERT_TRUE(own.isAppFolderUsed());
    const QString elsewhere = path(QStringLiteral("elsewhere/pkg.deb"));
    ASSERT_TRUE(writeFile(elsewhere) && writeFile(path(QStringLiteral("elsewhere/keep.txt"))));
    own.deleteFileAtPath(elsewhere);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("elsewhere/keep.txt"))));
    // A file directly in the download folder: the folder stays; the whole goes at the end.
    const QString direct = own.tempFolderPath() + QStringLiteral("/direct.deb");
    ASSERT_TRUE(writeFile(direct));
    own.deleteFileAtPath(direct);
    EXPECT_TRUE(QFileInfo::exists(own.tempFolderPath()));
    ASSERT_TRUE(writeFile(own.tempFolderPath() + QStringLiteral("/x/pkg.deb")));
    own.deleteEntireTempFolder();
    EXPECT_FALSE(QFileInfo::exists(own.tempFolderPath()));
}

} // namespace

namespace {

// Two runs of the program side by side share the application's folder: each keeps its files in
// a folder of its own there, and the one that quits first deletes only its own, never a package
// the other still has to hand to the package runner.
TEST_F(DownloadCacheTest, AQuittingProcessDeletesOnlyItsOwnFolder) {
    const QString base = dir.path();
    TVKSoftwareDownloadCache first([base] { return Result<QString>(base); }, Name, QStringLiteral("run-100"));
    TVKSoftwareDownloadCache second([base] { return Result<QString>(base); }, Name, QStringLiteral("run-200"));
    ASSERT_TRUE(first.isAppFolderUsed());
    ASSERT_TRUE(second.isAppFolderUsed());
    EXPECT_EQ(first.tempFolderPath(), path(Name + QStringLiteral("/run-100")));
    EXPECT_EQ(second.tempFolderPath(), path(Name + QStringLiteral("/run-200")));
    EXPECT_EQ(modeOf(first.tempFolderPath()), mode_t(0700));

    const QString firstPackage = first.tempFolderPath() + QStringLiteral("/SoftwareComponentDownloads/a/qz.deb");
    const QString secondPackage = second.tempFolderPath() + QStringLiteral("/SoftwareComponentDownloads/b/qz.deb");
    const QString secondUnrecorded = second.tempFolderPath() + QStringLiteral("/ReminderDownloads/c/r.zip");
    ASSERT_TRUE(writeFile(firstPackage) && writeFile(secondPackage) && writeFile(secondUnrecorded));
    first.addDownloadedFile(firstPackage, component(QStringLiteral("qz"), QStringLiteral("1")));
    second.addDownloadedFile(secondPackage, component(QStringLiteral("qz"), QStringLiteral("1")));

    // The first quits: its folder goes, the second's files stay, and so does the shared folder.
    first.deleteEntireTempFolder();
    EXPECT_FALSE(QFileInfo::exists(first.tempFolderPath()));
    EXPECT_TRUE(QFileInfo::exists(secondPackage)) << "another process's package was deleted";
    EXPECT_TRUE(QFileInfo::exists(secondUnrecorded));
    EXPECT_EQ(second.downloadedFileForComponent(component(QStringLiteral("qz"), QStringLiteral("1"))), secondPackage);

    // The second quits: nothing is left, not even the shared folder.
    second.deleteEntireTempFolder();
    EXPECT_FALSE(QFileInfo::exists(path(Name)));
    EXPECT_TRUE(QFileInfo::exists(base));
}

} // namespace

namespace {

// One run of download-cache-process in a process namespace of its own, where it is the first
// process and so has the process id 1: two such runs side by side have one process id, as runs of
// the program in containers or isolated networks of their own do, over one temporary folder.
struct CacheProcess {
    QProcess process;
    qint64 pid = -1;
    QString package;

    // Started with the temporary folder `temporary`; false with `why` when it did not get ready.
    bool start(const QString &role, const QString &temporary, QString *why) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--kill-child"),
                       QString::fromUtf8(buildpaths::downloadCacheProcessProgram()), role});
        // Generous: a sanitized start on a busy machine.
        if (!process.waitForStarted(60000)) {
            *why = process.errorString();
            return false;
        }
        QByteArray line;
        while (!line.endsWith('\n') && (process.bytesAvailable() > 0 || process.waitForReadyRead(60000)))
            line += process.readLine();
        const QStringList words = QString::fromUtf8(line).trimmed().split(QLatin1Char(' '));
        if (words.size() != 3 || words.first() != QLatin1String("ready")) {
            process.waitForFinished(60000);
            *why = QString::fromUtf8(line + process.readAllStandardError()).trimmed();
            return false;
        }
        pid = words.at(1).toLongLong();
        package = words.at(2);
        return true;
    }
};

// Two runs of the program whose process ids are the same number, each in a process namespace of
// its own, over one temporary folder: the one that quits first deletes its own download folder,
// and the other's package is still there for the package runner.
TEST(DownloadCacheProcesses, AQuitInAnotherProcessNamespaceLeavesThePackagesOfARunWithTheSameProcessId) {
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "needs unshare";
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    CacheProcess keep;
    QString why;
    if (!keep.start(QStringLiteral("keep"), temporary.path(), &why)) {
        // Without the right to make a process namespace (outside tests/peers/isolated-net, as
        // another user) nothing here can run.
        if (why.contains(QLatin1String("unshare")) || why.contains(QLatin1String("Operation not permitted")))
            GTEST_SKIP() << "cannot make a process namespace: " << why.toStdString();
        FAIL() << "the keeping run did not get ready: " << why.toStdString();
    }
    CacheProcess quit;
    ASSERT_TRUE(quit.start(QStringLiteral("quit"), temporary.path(), &why)) << why.toStdString();
    // The fixture's point: one process id for both.
    ASSERT_EQ(keep.pid, quit.pid);
    ASSERT_TRUE(quit.process.waitForFinished(60000));
    EXPECT_EQ(quit.process.exitCode(), 0) << quit.process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(quit.package)) << "the quitting run's own package stays";

    EXPECT_TRUE(QFileInfo::exists(keep.package)) << "the other run's package was deleted by this quit";
    keep.process.write("done\n");
    ASSERT_TRUE(keep.process.waitForFinished(60000));
    EXPECT_EQ(keep.process.readAllStandardOutput().trimmed().toStdString(), "kept");
    EXPECT_EQ(keep.process.exitCode(), 0) << keep.process.readAllStandardError().toStdString();
    // Both have quit: nothing of either is left, nor the application's folder.
    const QString userFolder = temporary.filePath(UserFolders::temporaryFolderName(::geteuid()));
    EXPECT_TRUE(QDir(userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString();
}

} // namespace
