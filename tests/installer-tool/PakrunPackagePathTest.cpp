// What Pakrun takes from the paths its parent names: only a regular file of the parent's user
// inside the parent's download folder, reached without a link. Everything else is refused as
// "Corrupted package" before it is read, nothing of it is installed, and nothing outside the
// download folder is deleted.
#include "installer-tool/TVKPakrun.h"
#include "software/installer/TVKInstallerChannel.h"
#include "tests/installer-tool/FakePravon.h"
#include "tests/installer-tool/PakrunTestbed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pravon::test {

namespace {

struct PathCase {
    const char *name;
    // Makes what the list names in the bed and answers the path to hand over.
    std::function<QString(PakrunTestbed &)> make;
    bool installed;
    // A refused regular file of the parent's in its download folder is deleted like any package
    // of a failed run; anything else named stays.
    bool refusedPathStays = true;
};

void PrintTo(const PathCase &c, std::ostream *os) {
    *os << c.name;
}

// A signed package that installs "installed-<name>" and logs into the bed, made in the download
// folder and then moved to `relative` in the bed (with its signature) when one is given.
QString signedPackage(PakrunTestbed &bed, const QString &name, const QString &relative = QString()) {
    const QString made = bed.makeFakePackage(name, {"log " + bed.path("tool.log"), "out installed-" + name});
    if (relative.isEmpty())
        return made;
    const QString moved = bed.path(relative);
    QDir().mkpath(QFileInfo(moved).absolutePath());
    if (!QFile::rename(made, moved) || !QFile::rename(made + ".sig", moved + ".sig"))
        return {};
    QDir().rmdir(QFileInfo(made).absolutePath());
    return moved;
}

std::vector<PathCase> pathCases() {
    return {
        {"GoodFile", [](PakrunTestbed &b) { return signedPackage(b, "a"); }, true},
        {"OutsideTheDownloadFolder",
         [](PakrunTestbed &b) { return signedPackage(b, "a", "elsewhere/a/a.deb"); }, false},
        // A folder of the parent's user with the private folder's name and mode, but not the one
        // the parent downloads into (and names in its list).
        {"InAFolderOfThePrivateFoldersNameElsewhere",
         [](PakrunTestbed &b) {
             const QString folder = QStringLiteral("elsewhere/pravon-%1").arg(::geteuid());
             const QString package = signedPackage(b, "a", folder + "/downloads/a/a.deb");
             return ::chmod(QFile::encodeName(b.path(folder)).constData(), 0700) == 0 ? package : QString();
         },
         false},
        {"InAFolderOfThePrivateFoldersNameInsideTheTemporaryFolder",
         [](PakrunTestbed &b) {
             const QString folder = QStringLiteral("tmp/other/pravon-%1").arg(::geteuid());
             const QString package = signedPackage(b, "a", folder + "/a/a.deb");
             return ::chmod(QFile::encodeName(b.path(folder)).constData(), 0700) == 0 ? package : QString();
         },
         false},
        // A root file elsewhere, named through the download folder.
        {"DotDotOutOfTheFolder",
         [](PakrunTestbed &b) {
             signedPackage(b, "a", "tmp/elsewhere/a.deb");
             return b.download("../../elsewhere/a.deb");
         },
         false},
        {"LinkToASignedPackage",
         [](PakrunTestbed &b) {
             const QString target = signedPackage(b, "a", "elsewhere/a.deb");
             const QString link = b.download("a/a.deb");
             QDir().mkpath(QFileInfo(link).absolutePath());
             QFile::copy(target + ".sig", link + ".sig");
             return QFile::link(target, link) ? link : QString();
         },
         false},
        {"FolderIsALink",
         [](PakrunTestbed &b) {
             const QString package = signedPackage(b, "a");
             const QString folder = QFileInfo(package).absolutePath();
             QDir().mkpath(b.path("elsewhere"));
             QDir().rename(folder, b.path("elsewhere/a"));
             return QFile::link(b.path("elsewhere/a"), folder) ? package : QString();
         },
         false},
        {"SignatureIsALink",
         [](PakrunTestbed &b) {
             const QString package = signedPackage(b, "a");
             QDir().mkpath(b.path("elsewhere"));
             QFile::rename(package + ".sig", b.path("elsewhere/a.deb.sig"));
             return QFile::link(b.path("elsewhere/a.deb.sig"), package + ".sig") ? package : QString();
         },
         false, false},
        // The device of /dev/zero in the download folder: endless if it were read.
        {"Device",
         [](PakrunTestbed &b) {
             const QString node = b.download("a/a.deb");
             QDir().mkpath(QFileInfo(node).absolutePath());
             return ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0
                        ? node
                        : QString();
         },
         false},
        {"DevZero", [](PakrunTestbed &) { return QStringLiteral("/dev/zero"); }, false},
        // A FIFO nobody writes to: a reader that opened it would wait for ever.
        {"FIFO",
         [](PakrunTestbed &b) {
             const QString fifo = b.download("a/a.deb");
             QDir().mkpath(QFileInfo(fifo).absolutePath());
             return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 ? fifo : QString();
         },
         false},
        {"AnotherUsersFile",
         [](PakrunTestbed &b) {
             const QString package = signedPackage(b, "a");
             const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
             return ::chown(QFile::encodeName(package).constData(), other, other) == 0 ? package : QString();
         },
         false},
        {"APrivateFolderOthersMayEnter",
         [](PakrunTestbed &b) {
             const QString package = signedPackage(b, "a");
             const QByteArray privateFolder =
                 QFile::encodeName(b.path(QStringLiteral("tmp/pravon-%1").arg(::geteuid())));
             return ::chmod(privateFolder.constData(), 0755) == 0 ? package : QString();
         },
         false},
    };
}

class PakrunPackagePath : public ::testing::TestWithParam<PathCase> {};

} // namespace

TEST_P(PakrunPackagePath, OnlyTheParentsOwnFileInItsDownloadFolderIsTaken) {
    const PathCase &c = GetParam();
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString path = c.make(bed);
    ASSERT_FALSE(path.isEmpty()) << "set-up failed";
    const bool existed = QFileInfo::exists(path) || QFileInfo(path).isSymLink();

    FakePravon pravon(bed);
    ASSERT_TRUE(pravon.start(pravon.arguments()));
    ASSERT_TRUE(pravon.waitForReady());
    const QByteArray marker = "6F1C2E4A-1B2C-4D3E-8F90-A1B2C3D4E5F7";
    ASSERT_TRUE(pravon.sendStartMarker(marker));
    ASSERT_TRUE(pravon.send(TVKInstallerMessagePackageList, FakePravon::packageList(marker, path)));
    pravon.collect();
    ASSERT_TRUE(pravon.outputEnded && pravon.errorEnded)
        << "Pakrun did not end its streams (a read that never ends?)";
    if (c.installed) {
        EXPECT_EQ(pravon.waitForExit(), 0);
        EXPECT_EQ(pravon.error, QString());
        EXPECT_TRUE(pravon.output.contains("installed-a")) << pravon.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path)) << "the package is deleted once installed";
    } else {
        EXPECT_EQ(pravon.waitForExit(), 1);
        EXPECT_EQ(pravon.error, TVKPakrun::CorruptedPackage + TVKInstallerChannel::ErrorMarker);
        EXPECT_FALSE(pravon.output.contains("installed-a")) << pravon.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(bed.path("tool.log"))) << "the package tool ran";
        EXPECT_EQ(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), existed && c.refusedPathStays);
        // The refusal is the package's own: its marker went out before anything was checked.
        EXPECT_TRUE(pravon.output.contains("[---- running package <")) << pravon.output.toStdString();
    }
    // Nothing outside the download folder is ever deleted.
    if (QFileInfo::exists(bed.path("elsewhere"))) {
        EXPECT_FALSE(
            QDir(bed.path("elsewhere")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PakrunPackagePath, ::testing::ValuesIn(pathCases()),
                         [](const ::testing::TestParamInfo<PathCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace pravon::test
