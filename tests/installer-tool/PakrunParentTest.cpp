// Whom Pakrun takes for its parent: a real second process that speaks Pravon's half of the channel
// and, before it starts Pakrun, swaps its own executable file for a signed program. Only a
// process whose running executable is itself signed gets Pakrun's ready message and its packages
// installed.
#include "tests/installer-tool/PakrunTestbed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

struct ParentCase {
    const char *name;
    const char *how;      // what the impostor does to its executable (see ImpostorPravon.cpp)
    bool signItself;      // its own copy is signed by a signer Pakrun trusts
    bool accepted;
};

class PakrunParent : public ::testing::TestWithParam<ParentCase> {};

void PrintTo(const ParentCase &c, std::ostream *os) { *os << c.name; }

} // namespace

TEST_P(PakrunParent, OnlyASignedRunningExecutableIsTrusted) {
    const ParentCase &c = GetParam();
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString package = bed.makeFakePackage("a", {"out installed-a"});
    // The impostor's own copy, which it may delete: never the build tree's program.
    const QString impostor = bed.path("bin/pravon");
    ASSERT_TRUE(QDir().mkpath(bed.path("bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IMPOSTOR_PATH), impostor));
    ASSERT_TRUE(QFile::setPermissions(impostor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (c.signItself) {
        ASSERT_TRUE(bed.signFile(impostor));
    }
    // This test program is signed with the development identity, which Pakrun trusts.
    const QString signedProgram = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(QFileInfo::exists(signedProgram + ".sig"));

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(impostor, {c.how, bed.path("runtime/com.qz.pravon-impostor"), package, signedProgram});
    ASSERT_TRUE(process.waitForFinished(180000));
    const QByteArray said = process.readAllStandardOutput();
    ASSERT_FALSE(said.startsWith("set-up failed")) << process.readAllStandardError().toStdString();
    if (c.accepted) {
        EXPECT_TRUE(said.startsWith("ready")) << said.toStdString();
        EXPECT_TRUE(said.contains("installed-a")) << said.toStdString();
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(package));
    } else {
        EXPECT_EQ(said.trimmed(), "refused");
        EXPECT_EQ(process.exitCode(), 1) << "Pakrun's exit status";
        EXPECT_TRUE(QFileInfo::exists(package)) << "nothing of the impostor's list is touched";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PakrunParent,
                         ::testing::Values(ParentCase {"SignedItself", "stay", true, true},
                                           ParentCase {"Unsigned", "stay", false, false},
                                           ParentCase {"DeletesItselfAndPlacesASignedCopy", "delete-and-place", false, false},
                                           ParentCase {"RenamesASignedCopyOverItself", "rename-over", false, false},
                                           ParentCase {"SignedButReplacedWhileRunning", "delete-and-place", true, false}),
                         [](const ::testing::TestParamInfo<ParentCase> &param) { return std::string(param.param.name); });

} // namespace pravon::test
