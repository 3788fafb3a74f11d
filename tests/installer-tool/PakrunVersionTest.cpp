// Pakrun keeps dpkg from putting an older version back: two signed versions of one package,
// installed one after the other with dpkg into a throw-away root, in Debian's version order.
#include "installer-tool/DpkgDatabase.h"
#include "installer-tool/DpkgVersionGuard.h"
#include "software/installer/TVKInstallerChannel.h"
#include "tests/installer-tool/FakePravon.h"
#include "tests/installer-tool/PakrunTestbed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

struct VersionCase {
    const char *name;
    const char *installed;
    const char *offered;
    bool refused;
};

void PrintTo(const VersionCase &c, std::ostream *os) {
    *os << c.name;
}

class PakrunVersion : public ::testing::TestWithParam<VersionCase> {};

// The version of the package the throw-away root's database has installed ("" when none).
QString installedVersion(const PakrunTestbed &bed, const QString &name) {
    QProcess query;
    query.start("dpkg-query", {"--admindir=" + bed.dpkgRoot() + "/var/lib/dpkg", "-W",
                               "-f=${db:Status-Status} ${Version}", name});
    if (!query.waitForFinished(60000) || query.exitCode() != 0)
        return {};
    const QString out = QString::fromUtf8(query.readAllStandardOutput());
    return out.startsWith("installed ") ? out.mid(10) : QString();
}

// Hands Pakrun one package; its exit status, with both streams in `pravon`.
int install(const QString &package, FakePravon &pravon) {
    if (!pravon.start(pravon.arguments()) || !pravon.waitForReady())
        return -2;
    const QByteArray marker = "6F1C2E4A-1B2C-4D3E-8F90-A1B2C3D4E5F8";
    if (!pravon.sendStartMarker(marker) ||
        !pravon.send(TVKInstallerMessagePackageList, FakePravon::packageList(marker, package)))
        return -2;
    pravon.collect();
    return pravon.waitForExit();
}

} // namespace

TEST_P(PakrunVersion, AnOlderVersionThanTheInstalledOneIsRefused) {
    const VersionCase &c = GetParam();
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    bed.useDpkgRoot();
    const QString first = bed.makeDebWithConffile("qz-test-version", c.installed, "first\n");
    ASSERT_FALSE(first.isEmpty());
    {
        FakePravon pravon(bed, "com.qz.pravon-first");
        ASSERT_EQ(install(first, pravon), 0) << (pravon.output + pravon.error).toStdString();
    }
    ASSERT_EQ(installedVersion(bed, "qz-test-version"), c.installed);
    // Made once the first is installed (and deleted): the same version lands at the same path.
    const QString second = bed.makeDebWithConffile("qz-test-version", c.offered, "second\n");
    ASSERT_FALSE(second.isEmpty());

    FakePravon pravon(bed, "com.qz.pravon-second");
    const int status = install(second, pravon);
    if (c.refused) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(pravon.error,
                  DpkgVersionGuard::OlderThanInstalledFormat.arg("qz-test-version", c.offered, c.installed) +
                      "\n" + TVKInstallerChannel::ErrorMarker);
        EXPECT_EQ(installedVersion(bed, "qz-test-version"), c.installed) << "the older version was installed";
    } else {
        EXPECT_EQ(status, 0) << (pravon.output + pravon.error).toStdString();
        EXPECT_EQ(pravon.error, QString());
        EXPECT_EQ(installedVersion(bed, "qz-test-version"), c.offered);
    }
    EXPECT_FALSE(QFileInfo::exists(second)) << "the package is deleted either way";
}

INSTANTIATE_TEST_SUITE_P(Table, PakrunVersion,
                         ::testing::Values(VersionCase{"Older", "2.0", "1.0", true},
                                           VersionCase{"PreReleaseOfTheInstalledOne", "1.0", "1.0~rc1", true},
                                           VersionCase{"LowerEpoch", "1:0.5", "2.0", true},
                                           VersionCase{"SameVersion", "1.0", "1.0", false},
                                           VersionCase{"ReleaseAfterItsPreRelease", "1.0~rc1", "1.0", false}),
                         [](const ::testing::TestParamInfo<VersionCase> &param) {
                             return std::string(param.param.name);
                         });

// The version compared is that of every installed copy the offered package would replace, read
// one answer a copy (the database is a throw-away one, written as dpkg writes it): copies of one
// name for two architectures stand side by side only when both are Multi-Arch: same, and any
// other copy ("all" and a machine's architecture, two machines' architectures) is replaced.
TEST(DpkgVersionGuard, ComparesWithEveryInstalledCopyTheOfferedOneReplaces) {
    struct Copy {
        const char *architecture;
        const char *multiArch; // "" when the package has no such field
        const char *version;
    };
    struct Case {
        const char *name;
        std::vector<Copy> installed;
        Copy offered;
        const char *refusedFor; // the installed version named in the refusal; nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"older than both", {{"amd64", "same", "2.0"}, {"i386", "same", "2.0"}}, {"amd64", "same", "1.0"}, "2.0"},
        {"newer than both", {{"amd64", "same", "2.0"}, {"i386", "same", "2.0"}}, {"amd64", "same", "3.0"}, nullptr},
        {"newer than its own, older than the other", {{"amd64", "same", "1.0"}, {"i386", "same", "3.0"}},
         {"amd64", "same", "2.0"}, nullptr},
        {"older than its own, newer than the other", {{"amd64", "same", "1.0"}, {"i386", "same", "3.0"}},
         {"i386", "same", "2.0"}, "3.0"},
        {"all in place of a newer amd64", {{"amd64", "", "2.0"}}, {"all", "", "1.0"}, "2.0"},
        {"amd64 in place of a newer all", {{"all", "", "2.0"}}, {"amd64", "", "1.0"}, "2.0"},
        {"amd64 in place of a newer i386", {{"i386", "", "2.0"}}, {"amd64", "", "1.0"}, "2.0"},
        {"amd64 in place of a newer i386 that alone is Multi-Arch: same", {{"i386", "same", "2.0"}},
         {"amd64", "", "1.0"}, "2.0"},
        {"amd64 of Multi-Arch: foreign in place of a newer i386", {{"i386", "foreign", "2.0"}},
         {"amd64", "foreign", "1.0"}, "2.0"},
        {"all in place of an older amd64", {{"amd64", "", "1.0"}}, {"all", "", "2.0"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString admin = dir.filePath("admin");
        ASSERT_TRUE(QDir().mkpath(admin + "/info") && QDir().mkpath(admin + "/updates"));
        auto multiArchLine = [](const char *kind) {
            return *kind ? QByteArray("Multi-Arch: ") + kind + "\n" : QByteArray();
        };
        QByteArray status;
        for (const Copy &copy : c.installed)
            status += QByteArray("Package: qz-test-multi\nStatus: install ok installed\n"
                                 "Maintainer: QZ Tests <tests@example.invalid>\nArchitecture: ") +
                      copy.architecture + "\n" + multiArchLine(copy.multiArch) + "Version: " + copy.version +
                      "\nDescription: test package\n\n";
        QFile statusFile(admin + "/status");
        ASSERT_TRUE(statusFile.open(QIODevice::WriteOnly) && statusFile.write(status) == status.size());
        statusFile.close();

        const QString tree = dir.filePath("tree");
        ASSERT_TRUE(QDir().mkpath(tree + "/DEBIAN"));
        QFile control(tree + "/DEBIAN/control");
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        control.write(QByteArray("Package: qz-test-multi\nVersion: ") + c.offered.version + "\nArchitecture: " +
                      c.offered.architecture + "\n" + multiArchLine(c.offered.multiArch) +
                      "Maintainer: QZ Tests <tests@example.invalid>\nDescription: test package\n");
        control.close();
        const QString deb = dir.filePath("offered.deb");
        QProcess build;
        build.start("dpkg-deb", {"--root-owner-group", "-b", tree, deb});
        ASSERT_TRUE(build.waitForFinished(60000) && build.exitCode() == 0) << build.readAllStandardError().toStdString();

        const std::optional<Error> refused = DpkgVersionGuard({"/usr/bin/dpkg", "--admindir=" + admin}).check(deb);
        if (!c.refusedFor) {
            EXPECT_FALSE(refused) << refused->localizedDescription().toStdString();
            continue;
        }
        EXPECT_TRUE(refused) << "an older version would replace the installed one";
        if (!refused)
            continue;
        EXPECT_EQ(refused->code, DpkgVersionGuard::OlderThanInstalled) << refused->localizedDescription().toStdString();
        EXPECT_EQ(refused->localizedDescription(),
                  DpkgVersionGuard::OlderThanInstalledFormat.arg("qz-test-multi", c.offered.version, c.refusedFor));
    }
}

// Which database the check reads: the one the package tool's own arguments choose, the last of
// --root and --admindir winning as the tool itself takes them.
TEST(DpkgDatabase, ReadsTheDatabaseThePackageToolWrites) {
    const QList<QPair<QStringList, QString>> cases = {
        {{"/usr/bin/dpkg"}, ""},
        {{"/usr/bin/dpkg", "--root=/r"}, "/r/var/lib/dpkg"},
        {{"/usr/bin/dpkg", "--root", "/r"}, "/r/var/lib/dpkg"},
        {{"/usr/bin/dpkg", "--admindir=/a"}, "/a"},
        {{"/usr/bin/dpkg", "--admindir", "/a"}, "/a"},
        {{"/usr/bin/dpkg", "--root=/r", "--admindir=/a"}, "/a"},
        {{"/usr/bin/dpkg", "--root", "/r", "--admindir", "/a"}, "/a"},
        {{"/usr/bin/dpkg", "--admindir=/a", "--root=/r"}, "/r/var/lib/dpkg"},
        {{"/usr/bin/dpkg", "--admindir", "/a", "--root=/r"}, "/r/var/lib/dpkg"},
        {{"/usr/bin/dpkg", "--admindir=/a", "--admindir=/b"}, "/b"},
        {{"/usr/bin/dpkg", "--root=/r", "--root=/s"}, "/s/var/lib/dpkg"},
        {{"/usr/bin/dpkg", "--admindir=/a", "--root=/r", "--admindir=/b"}, "/b"},
        // A value is not read as an option of its own, and nothing after "--" counts.
        {{"/usr/bin/dpkg", "--admindir", "--root=/r"}, "--root=/r"},
        {{"/usr/bin/dpkg", "--admindir=/a", "--", "--root=/r"}, "/a"},
    };
    for (const auto &[command, admindir] : cases)
        EXPECT_EQ(DpkgDatabase::adminDirectory(command), admindir) << command.join(' ').toStdString();
}

} // namespace pravon::test
