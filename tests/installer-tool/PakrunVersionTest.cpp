// Pakrun keeps dpkg from putting an older version back: two signed versions of one package,
// installed one after the other with dpkg into a throw-away root, in Debian's version order.
#include "installer-tool/DpkgVersionGuard.h"
#include "software/installer/TVKInstallerChannel.h"
#include "tests/installer-tool/FakePravon.h"
#include "tests/installer-tool/PakrunTestbed.h"

#include <QFileInfo>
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
        !pravon.send(TVKInstallerMessagePackageList, marker + package.toUtf8()))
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

// Which database the check reads: the one the package tool's own arguments choose.
TEST(DpkgVersionGuard, ReadsTheDatabaseThePackageToolWrites) {
    const QList<QPair<QStringList, QString>> cases = {
        {{"/usr/bin/dpkg"}, ""},
        {{"/usr/bin/dpkg", "--root=/r"}, "/r/var/lib/dpkg"},
        {{"/usr/bin/dpkg", "--root", "/r"}, "/r/var/lib/dpkg"},
        {{"/usr/bin/dpkg", "--root=/r", "--admindir=/a"}, "/a"},
        {{"/usr/bin/dpkg", "--admindir", "/a", "--root=/r"}, "/a"},
    };
    for (const auto &[command, admindir] : cases)
        EXPECT_EQ(DpkgVersionGuard::adminDirectory(command), admindir) << command.join(' ').toStdString();
}

} // namespace pravon::test
