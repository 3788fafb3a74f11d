// Whom Pakrun takes for its parent: a real second process that speaks Pravon's half of the channel
// and, before it starts Pakrun, swaps its own executable file for a signed program. Only a
// process whose running executable is itself signed gets Pakrun's ready message and its packages
// installed.
#include "installer-tool/TVKFileLock.h"
#include "software/installer/TVKIPCPeerIdentity.h"
#include "tests/installer-tool/PakrunTestbed.h"
#include "buildpaths/PakrunTestPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The impostor's copy in the bed, signed by the bed's signer unless told otherwise. The bed's
// programs lie in a build tree's kind of folder (app/), where a program's signature lies beside it;
// a folder named bin/ would be an installation's, whose signatures lie in its data folder.
QString signedParent(PakrunTestbed &bed) {
    const QString copy = bed.path("app/pravon");
    if (!QDir().mkpath(bed.path("app")) || !QFile::copy(QString::fromUtf8(pravon::buildpaths::impostorProgram()), copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !bed.signFile(copy))
        return {};
    return copy;
}

} // namespace

// Pakrun waits at the installation lock that another run holds; its parent goes meanwhile. Pakrun
// stops waiting at once, installs nothing and deletes the package.
TEST(PakrunParentGone, WhileWaitingForTheLockEndsTheRun) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString log = bed.path("tool.log");
    const QString package = bed.makeFakePackage("a", {"log " + log, "out installed-a"});
    const QString parent = signedParent(bed);
    ASSERT_FALSE(parent.isEmpty());
    // Another run holds the installation lock meanwhile.
    const QString lockPath = TVKFileLock::defaultLockFilePath();
    QProcess otherRun;
    otherRun.start("flock", {"-o", lockPath, "sh", "-c", "echo held; read line"});
    ASSERT_TRUE(otherRun.waitForReadyRead(60000));
    ASSERT_EQ(otherRun.readLine().trimmed(), "held");

    QProcess process;
    process.start(parent, {"stay", bed.path("runtime/com.qz.pravon-gone"), package});
    ASSERT_TRUE(process.waitForReadyRead(60000));
    const QList<QByteArray> first = process.readLine().trimmed().split(' ');
    ASSERT_EQ(first.value(0), "pakrun");
    const pid_t pakrun = pid_t(first.value(1).toLongLong());
    const Result<TVKIPCPeerIdentity> identity = TVKIPCPeerIdentity::ofProcess(pakrun);
    ASSERT_TRUE(identity.ok());
    // Pakrun waits at the lock once it holds the lock file open.
    auto waitsAtTheLock = [&] {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pakrun));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof(target));
            if (n > 0 && QFile::decodeName(QByteArray(target, n)) == lockPath)
                return true;
        }
        return false;
    };
    QDeadlineTimer atLock(90000);
    while (!waitsAtTheLock() && !atLock.hasExpired() && identity.value().isStillRunning())
        QThread::msleep(20);
    ASSERT_TRUE(waitsAtTheLock()) << "Pakrun never reached the lock (running: " << identity.value().isStillRunning()
                                  << ")";
    // Its parent goes.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(60000));

    QDeadlineTimer deadline(90000);
    while (identity.value().isStillRunning() && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(identity.value().isStillRunning()) << "Pakrun still waits for the lock of a parent that has gone";
    EXPECT_FALSE(QFileInfo::exists(log)) << "nothing is installed for a parent that has gone";
    EXPECT_FALSE(QFileInfo::exists(package));
    otherRun.closeWriteChannel();
    EXPECT_TRUE(otherRun.waitForFinished(60000));
}

TEST_P(PakrunParent, OnlyASignedRunningExecutableIsTrusted) {
    const ParentCase &c = GetParam();
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString package = bed.makeFakePackage("a", {"out installed-a"});
    // The impostor's own copy, which it may delete: never the build tree's program.
    const QString impostor = bed.path("app/pravon");
    ASSERT_TRUE(QDir().mkpath(bed.path("app")));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(pravon::buildpaths::impostorProgram()), impostor));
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
    QByteArray said = process.readAllStandardOutput();
    said = said.mid(said.indexOf('\n') + 1).replace("sent\n", "");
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

// The process Pakrun is told is its parent listens, forks, and execs a signed program: the
// listener's credentials (fixed when it listened) and the parent's pid, start time and running
// executable all pass, but the messages come from the unsigned child that kept the socket.
// Pakrun must refuse them: nothing is installed, the package stays, and the run fails.
TEST(PakrunParentSocketHandedOn, MessagesFromAForkedChildAreRefused) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString log = bed.path("tool.log");
    const QString package = bed.makeFakePackage("a", {"log " + log, "out installed-a"});
    ASSERT_TRUE(QDir().mkpath(bed.path("app")));
    const QString impostor = bed.path("app/pravon");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(pravon::buildpaths::impostorProgram()), impostor));
    ASSERT_TRUE(QFile::setPermissions(impostor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A signed program that just waits, for the parent to become.
    const QString sleeper = bed.path("app/sleeper");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), sleeper));
    ASSERT_TRUE(QFile::setPermissions(sleeper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(bed.signFile(sleeper));

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(impostor, {"fork-and-exec", bed.path("runtime/com.qz.pravon-forked"), package, sleeper});
    ASSERT_TRUE(process.waitForStarted(60000));
    QByteArray said;
    QDeadlineTimer deadline(180000);
    while (!(said.contains("exit ") && said.endsWith('\n')) && !said.contains("set-up failed") && !deadline.hasExpired()) {
        process.waitForReadyRead(1000);
        said += process.readAllStandardOutput();
    }
    // The parent (now the signed program) is no longer needed.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(60000));
    said += process.readAllStandardOutput();
    ASSERT_FALSE(said.contains("set-up failed")) << said.toStdString();
    ASSERT_TRUE(said.contains("sent")) << said.toStdString();
    EXPECT_TRUE(said.contains("exit 1")) << "Pakrun's exit status: " << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(log)) << "the child's package list was installed";
    EXPECT_TRUE(QFileInfo::exists(package)) << "nothing of the child's list is touched";
}

// An unsigned process that names itself Pakrun's parent accepts Pakrun's connection, sends the
// start marker and a list at once, then execs a signed program (process id and start time stay)
// that keeps the connection, all before Pakrun looks at its peer. The signed program then asks
// for another package, as Pravon would. The list queued before the exec must not count: only the
// signed program's package reaches dpkg's database; the queued one stays where it was. The
// signed program's package is installed only when Pakrun dropped everything queued (a stale
// start marker read after the ready message would end the run with "Incorrect input"), so the
// row with a datagram of no bytes in front (which reads as 0 bytes, as a close does) sees the
// discard itself.
TEST(PakrunParentSendThenExec, AListQueuedBeforeTheParentBecameSignedIsNotInstalled) {
    struct Case {
        const char *name;
        QString extra;
    };
    for (const Case &c : {Case {"the queued list alone", QString()},
                          Case {"an empty datagram before the queued list", QStringLiteral("empty-record-first")}}) {
        SCOPED_TRACE(c.name);
        PakrunTestbed bed;
        ASSERT_TRUE(bed.isValid());
        bed.useDpkgRoot();
        const QString queued = bed.makeDeb("qz-test-queued");
        const QString asked = bed.makeDeb("qz-test-asked");
        ASSERT_FALSE(queued.isEmpty() || asked.isEmpty());
        // (In a folder named "app": below a "bin" folder a program's signature is looked for in the
        // installation's data folder, not beside it.)
        ASSERT_TRUE(QDir().mkpath(bed.path("app")));
        const QString impostor = bed.path("app/pravon");
        const QString signedCopy = bed.path("app/signed-pravon");
        for (const QString &copy : {impostor, signedCopy}) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(pravon::buildpaths::impostorProgram()), copy));
            ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ASSERT_TRUE(bed.signFile(signedCopy));

        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments {"send-then-exec", bed.path("runtime/com.qz.pravon-raced"), queued, signedCopy, asked};
        if (!c.extra.isEmpty())
            arguments << c.extra;
        process.start(impostor, arguments);
        ASSERT_TRUE(process.waitForFinished(240000)) << "the signed program never saw Pakrun's streams end";
        const QByteArray said = process.readAllStandardOutput();
        ASSERT_TRUE(said.startsWith("sent "))
            << said.toStdString() << process.readAllStandardError().toStdString();
        ASSERT_TRUE(said.contains("answered")) << said.toStdString();
        const QStringList installed = bed.installedPackages();
        EXPECT_FALSE(installed.contains("qz-test-queued")) << "the list queued before the exec was installed";
        EXPECT_TRUE(QFileInfo::exists(queued)) << "the queued list was touched";
        EXPECT_FALSE(said.contains("Incorrect input")) << "a queued message was read after the ready message";
        EXPECT_TRUE(installed.contains("qz-test-asked"))
            << "the signed program's own list was not installed: " << said.toStdString();
    }
}

// An installed Pakrun (a copy outside its build tree, at libexec/pravon/ of an installation)
// takes only its installation's bin/pravon as its parent, and only while that file and every
// folder above it are root's and no other user may change them. A signed program elsewhere is
// refused, however well signed.
TEST(PakrunInstalledParent, OnlyTheInstalledProgramInFoldersOnlyRootChanges) {
    struct Case {
        const char *name;
        const char *parent; // in the bed
        bool othersMayWriteItsFolder;
        bool accepted;
    };
    for (const Case &c :
         {Case{"TheInstalledProgram", "inst/bin/pravon", false, true},
          Case{"ASignedCopyElsewhere", "app/pravon", false, false},
          Case{"TheInstalledProgramInAFolderOthersMayWrite", "inst/bin/pravon", true, false}}) {
        SCOPED_TRACE(c.name);
        PakrunTestbed bed;
        ASSERT_TRUE(bed.isValid());
        const QString package = bed.makeFakePackage("a", {"out installed-a"});
        const QString pakrun = bed.path("inst/libexec/pravon/pakrun");
        ASSERT_TRUE(QDir().mkpath(bed.path("inst/libexec/pravon")));
        ASSERT_TRUE(QFile::copy(PakrunTestbed::pakrunPath(), pakrun));
        ASSERT_TRUE(QFile::setPermissions(pakrun, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        const QString parent = bed.path(c.parent);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(parent).absolutePath()));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(pravon::buildpaths::impostorProgram()), parent));
        ASSERT_TRUE(QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        ASSERT_TRUE(bed.signFile(parent));
        // An installed program's signature lies in its installation's data folder.
        if (QFileInfo(parent).absolutePath().endsWith(QLatin1String("/bin"))) {
            const QString data = QFileInfo(parent).absolutePath() + QStringLiteral("/../lib/pravon");
            ASSERT_TRUE(QDir().mkpath(data));
            ASSERT_TRUE(QFile::rename(parent + QStringLiteral(".sig"), data + QStringLiteral("/pravon.sig")));
        }
        if (c.othersMayWriteItsFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(parent).absolutePath()).constData(), 0777), 0);
        }

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PRAVON_TEST_PAKRUN", pakrun);
        process.setProcessEnvironment(environment);
        process.start(parent, {"stay", bed.path("runtime/com.qz.pravon-installed"), package});
        ASSERT_TRUE(process.waitForFinished(180000));
        QByteArray said = process.readAllStandardOutput();
        said = said.mid(said.indexOf('\n') + 1).replace("sent\n", "");
        if (c.accepted) {
            EXPECT_TRUE(said.startsWith("ready")) << said.toStdString();
            EXPECT_TRUE(said.contains("installed-a")) << said.toStdString();
            EXPECT_FALSE(QFileInfo::exists(package));
        } else {
            EXPECT_EQ(said.trimmed(), "refused");
            EXPECT_EQ(process.exitCode(), 1) << "Pakrun's exit status";
            EXPECT_TRUE(QFileInfo::exists(package)) << "nothing of the list is touched";
        }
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
