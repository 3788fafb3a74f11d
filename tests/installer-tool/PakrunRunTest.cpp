// The real pakrun in user mode against Pravon's half played by the test: what it sends, how it
// ends, what it installs and deletes, for each way a run can go; whom it trusts; and two Pakruns
// sharing the installation lock.
#include "installer-tool/TVKFileLock.h"
#include "installer-tool/TVKPakrun.h"
#include "software/installer/TVKInstallerChannel.h"
#include "tests/installer-tool/FakePravon.h"
#include "tests/installer-tool/PakrunTestbed.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

const QString kErr = TVKInstallerChannel::ErrorMarker;

// How the test speaks to Pakrun after its ready message.
enum class Talk {
    Normal,             // start marker, then the list
    NoConversation,     // nothing: Pakrun is expected not to get that far
    ListFirst,          // the list before the start marker
    ListWithoutMarker,  // a list that does not begin with the start marker
    StopInsteadOfList,  // message 0 in place of the list
    MarkerWithoutNonce, // a start marker that does not begin with the ready message's nonce
};

struct RunCase {
    const char *name;
    // Makes the packages in the bed and answers the list text (paths joined by ";").
    std::function<QString(PakrunTestbed &)> packages;
    // Pakrun's arguments from the usual ones.
    std::function<QStringList(QStringList)> arguments;
    Talk talk;
    QString expectedError;   // the whole error stream before its end marker
    QStringList outputHas;   // texts the output stream must hold
    QStringList outputLacks; // texts it must not hold
    int expectedExit;
    bool packagesDeleted;
};

QStringList usualArguments(QStringList a) { return a; }

QString fakePackages(PakrunTestbed &bed, const QList<QPair<QString, QStringList>> &packages, const QString &unsigned_ = {}) {
    QStringList paths;
    for (const auto &[name, lines] : packages)
        paths << bed.makeFakePackage(name, lines, name != unsigned_);
    return paths.join(';');
}

const QString kMarker = QStringLiteral("6F1C2E4A-1B2C-4D3E-8F90-A1B2C3D4E5F6");

std::vector<RunCase> runCases() {
    const QStringList good {"out installed-a"};
    return {
        {"TwoPackagesInstalled",
         [](PakrunTestbed &b) { return fakePackages(b, {{"a", {"out installed-a", "out % 42.5"}}, {"b", {"out installed-b"}}}); },
         usualArguments, Talk::Normal, "", {"installed-a", "installed-b", "[---- running package <", "% 42.5"}, {}, 0, true},
        {"ThreeWordsSendNothing", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); },
         [](QStringList a) { return a.mid(0, 2); }, Talk::NoConversation, "", {}, {}, 1, false},
        {"ProcessIdZero", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); },
         [](QStringList a) { a[0] = "0"; return a; }, Talk::NoConversation, "Incorrect parameters" + kErr, {}, {}, 1, false},
        {"ExtraArgument", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); },
         [](QStringList a) { return a << "more"; }, Talk::NoConversation, "Incorrect parameters" + kErr, {}, {}, 1, false},
        {"EmptyOrigin", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); },
         [](QStringList a) { a[2] = ""; return a; }, Talk::NoConversation, "Incorrect parameters" + kErr, {}, {}, 1, false},
        {"ListBeforeStartMarker", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); }, usualArguments,
         Talk::ListFirst, "Incorrect input" + kErr, {}, {"installed-a"}, 1, false},
        {"ListWithoutStartMarker", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); }, usualArguments,
         Talk::ListWithoutMarker, "Incorrect input" + kErr, {}, {"installed-a"}, 1, false},
        {"StartMarkerWithoutTheReadyNonce", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); },
         usualArguments, Talk::MarkerWithoutNonce, "Incorrect input" + kErr, {}, {"installed-a"}, 1, false},
        {"StopInsteadOfList", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); }, usualArguments,
         Talk::StopInsteadOfList, "", {}, {"installed-a"}, 1, false},
        {"MissingPackage", [](PakrunTestbed &b) { return b.download("none/none.deb"); }, usualArguments, Talk::Normal,
         "Corrupted package" + kErr, {}, {}, 1, true},
        {"UnsignedFirstOfTwo",
         [](PakrunTestbed &b) { return fakePackages(b, {{"a", {"out installed-a"}}, {"b", {"out installed-b"}}}, "a"); },
         usualArguments, Talk::Normal, "Corrupted package" + kErr, {}, {"installed-a", "installed-b"}, 1, true},
        // The first package the tool refuses ends the run: nothing after it is installed (it may
        // depend on the refused one), and its marker is the last one sent.
        {"PackageToolRefusesTheFirstOfTwo",
         [](PakrunTestbed &b) {
             return fakePackages(b, {{"a", {"out trying-a", "err E: a is refused", "exit 2"}}, {"b", {"out installed-b"}}});
         },
         usualArguments, Talk::Normal, "E: a is refused\n" + kErr, {"trying-a", "a.deb> ---]"}, {"installed-b", "b.deb> ---]"},
         1, true},
        {"PackageToolRefusesTheMiddleOfThree",
         [](PakrunTestbed &b) {
             return fakePackages(b, {{"a", {"out installed-a"}},
                                     {"b", {"out trying-b", "err E: b is refused", "exit 2"}},
                                     {"c", {"out installed-c"}}});
         },
         usualArguments, Talk::Normal, "E: b is refused\n" + kErr, {"installed-a", "trying-b"}, {"installed-c", "c.deb> ---]"},
         1, true},
        {"PathWithSeparatorBecomesTwoPaths", [](PakrunTestbed &b) { return b.makeFakePackage("x;y", {"out installed-xy"}); },
         usualArguments, Talk::Normal, "Corrupted package" + kErr, {}, {"installed-xy"}, 1, false},
        {"EmptyListIsOneEmptyPath", [](PakrunTestbed &) { return QString(); }, usualArguments, Talk::Normal,
         "Corrupted package" + kErr, {}, {}, 1, true},
        // Another process of the user changes the package in the download folder while it is
        // installed: the tool reads the bytes that were checked, whatever that process does.
        {"PackageChangedWhileInstalled",
         [](PakrunTestbed &b) {
             return fakePackages(b, {{"a", {"tamper " + b.download("a/a.deb") + " tampered-a", "out installed-a"}}});
         },
         usualArguments,
         Talk::Normal, "", {"installed-a"}, {"tampered-a"}, 0, true},
        // The authorization is cancelled: the installer-error marker alone, and the run ends there
        // (Pravon has judged it at that marker); nothing is installed.
        {"AuthorizationCancelled",
         [](PakrunTestbed &b) {
             b.useElevation("simulated-cancel");
             return fakePackages(b, {{"a", {"out installed-a"}}, {"b", {"out installed-b"}}});
         },
         usualArguments, Talk::Normal, kErr, {}, {"installed-a", "installed-b", "b.deb> ---]"}, 1, true},
        // The package tool cannot be started: the marker alone, and the run ends there.
        {"InstallerCannotStart",
         [](PakrunTestbed &b) {
             b.useInstallerCommand({b.path("no-such-tool")});
             return fakePackages(b, {{"a", {"out installed-a"}}, {"b", {"out installed-b"}}});
         },
         usualArguments, Talk::Normal, kErr, {}, {"installed-a", "installed-b", "b.deb> ---]"}, 1, true},
        // A package over the size limit is refused before it is copied; the run stops there.
        {"PackageOverTheSizeLimit",
         [](PakrunTestbed &b) {
             b.setMaximumPackageBytes(16);
             return fakePackages(b, {{"a", {"out installed-a", "out padding-beyond-sixteen-bytes"}}});
         },
         usualArguments, Talk::Normal, "Corrupted package" + kErr, {}, {"installed-a"}, 1, true},
        {"ParentWithAnotherOrigin", [good](PakrunTestbed &b) { return fakePackages(b, {{"a", good}}); },
         [](QStringList a) { a[2] = "Someone Else"; return a; }, Talk::NoConversation, "", {}, {"installed-a"}, 1, false},
    };
}

// Starts Pakrun with the usual arguments, hands it the list after its ready message and collects
// both streams; false when Pakrun never became ready or took nothing.
bool handOver(FakePravon &pravon, const QString &list) {
    if (!pravon.start(pravon.arguments()) || !pravon.waitForReady())
        return false;
    if (!pravon.sendStartMarker(kMarker.toUtf8()) ||
        !pravon.send(TVKInstallerMessagePackageList, FakePravon::packageList(kMarker.toUtf8(), list)))
        return false;
    pravon.collect();
    return true;
}

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class PakrunRun : public ::testing::TestWithParam<RunCase> {};

} // namespace

TEST_P(PakrunRun, SendsInstallsAndEndsAsExpected) {
    const RunCase &c = GetParam();
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString list = c.packages(bed);
    QStringList paths;
    for (QDirIterator it(bed.downloadsFolder(), {"*.deb"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        paths << it.next();

    FakePravon pravon(bed);
    ASSERT_TRUE(pravon.start(c.arguments(pravon.arguments())));
    if (c.talk != Talk::NoConversation) {
        ASSERT_TRUE(pravon.waitForReady()) << "Pakrun never said it was ready";
        switch (c.talk) {
        case Talk::Normal:
            ASSERT_TRUE(pravon.sendStartMarker(kMarker.toUtf8()));
            ASSERT_TRUE(pravon.send(TVKInstallerMessagePackageList, FakePravon::packageList(kMarker.toUtf8(), list)));
            break;
        case Talk::ListFirst:
            ASSERT_TRUE(pravon.send(TVKInstallerMessagePackageList, FakePravon::packageList(kMarker.toUtf8(), list)));
            break;
        case Talk::ListWithoutMarker:
            ASSERT_TRUE(pravon.sendStartMarker(kMarker.toUtf8()));
            ASSERT_TRUE(pravon.send(TVKInstallerMessagePackageList, "X" + FakePravon::packageList(kMarker.toUtf8(), list)));
            break;
        case Talk::StopInsteadOfList:
            ASSERT_TRUE(pravon.sendStartMarker(kMarker.toUtf8()));
            ASSERT_TRUE(pravon.send(TVKInstallerMessageStop, "stop"));
            break;
        case Talk::MarkerWithoutNonce:
            ASSERT_TRUE(pravon.send(TVKInstallerMessageStartMarker, kMarker.toUtf8()));
            ASSERT_TRUE(pravon.send(TVKInstallerMessagePackageList, FakePravon::packageList(kMarker.toUtf8(), list)));
            break;
        case Talk::NoConversation:
            break;
        }
    }
    pravon.collect();
    EXPECT_EQ(pravon.waitForExit(), c.expectedExit);
    EXPECT_EQ(pravon.error, c.expectedError);
    for (const QString &text : c.outputHas)
        EXPECT_TRUE(pravon.output.contains(text)) << text.toStdString() << " missing from: " << pravon.output.toStdString();
    for (const QString &text : c.outputLacks)
        EXPECT_FALSE(pravon.output.contains(text)) << text.toStdString() << " in: " << pravon.output.toStdString();
    const bool reachedPravon = !c.expectedError.isEmpty() || !c.outputHas.isEmpty() || c.talk != Talk::NoConversation;
    if (reachedPravon) {
        EXPECT_TRUE(pravon.outputEnded && pravon.errorEnded) << "both streams end with their markers";
        EXPECT_LE(pravon.readyMessages, 1);
    } else {
        EXPECT_EQ(pravon.output, QString()) << "nothing reaches a listener Pakrun does not trust";
        EXPECT_EQ(pravon.readyMessages, 0);
    }
    for (const QString &path : paths) {
        EXPECT_EQ(QFileInfo::exists(path), !c.packagesDeleted) << path.toStdString();
        if (c.packagesDeleted) {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath())) << "the emptied download folder goes too";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PakrunRun, ::testing::ValuesIn(runCases()),
                         [](const ::testing::TestParamInfo<RunCase> &param) { return std::string(param.param.name); });

TEST(PakrunRun, AFolderThatHoldsOtherFilesStays) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString package = bed.makeFakePackage("a", {"out installed-a"});
    QFile other(QFileInfo(package).absolutePath() + "/readme.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    FakePravon pravon(bed);
    ASSERT_TRUE(handOver(pravon, package));
    EXPECT_EQ(pravon.waitForExit(), 0);
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_TRUE(QFileInfo::exists(other.fileName()));
}

// Installed with dpkg into a throw-away root: dpkg's steps arrive as rising progress lines (its
// own status lines do not), and a configuration file the user changed survives a new version of
// its package, where dpkg would otherwise stop at its question (its input is /dev/null).
TEST(PakrunRun, DpkgReportsProgressAndKeepsTheUsersConfiguration) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    bed.useDpkgRoot();
    const QString first = bed.makeDebWithConffile("qz-test-conf", "1.0", "shipped 1\n");
    const QString second = bed.makeDebWithConffile("qz-test-conf", "2.0", "shipped 2\n");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    const QString conffile = bed.dpkgRoot() + "/etc/qz-test/qz-test-conf.conf";
    QString own;
    auto install = [&](const QString &package, QString *output) {
        FakePravon pravon(bed);
        if (!handOver(pravon, package))
            return -1;
        *output = pravon.output + pravon.error;
        own = pravon.ownOutput;
        return pravon.waitForExit();
    };
    QString output;
    ASSERT_EQ(install(first, &output), 0) << output.toStdString();
    // The progress lines are Pakrun's own texts (the only ones Pravon reads progress from).
    QStringList progress;
    QRegularExpressionMatchIterator lines = QRegularExpression(QStringLiteral("installer:%[0-9.]+")).globalMatch(own);
    while (lines.hasNext())
        progress << lines.next().captured(0);
    EXPECT_EQ(progress, (QStringList {"installer:%25.0", "installer:%50.0", "installer:%75.0", "installer:%100.0"}))
        << output.toStdString();
    EXPECT_FALSE(output.contains("status: ")) << output.toStdString();

    QFile changed(conffile);
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write("changed by the user\n");
    changed.close();
    ASSERT_EQ(install(second, &output), 0) << output.toStdString();
    QFile kept(conffile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "changed by the user\n");
    QFile shipped(conffile + ".dpkg-dist");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << "the new version's file lies beside it";
    EXPECT_EQ(shipped.readAll(), "shipped 2\n");
}

// Another run holds the installation lock for longer than Pakrun waits: Pakrun says so, installs
// nothing and deletes its packages.
TEST(PakrunRun, ALockHeldTooLongEndsTheRun) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    bed.setLockWaitSeconds(1);
    const QString package = bed.makeFakePackage("a", {"out installed-a"});
    QProcess otherRun;
    otherRun.start("flock", {"-o", TVKFileLock::defaultLockFilePath(), "sh", "-c", "echo held; read line"});
    ASSERT_TRUE(otherRun.waitForReadyRead(60000));
    ASSERT_EQ(otherRun.readLine().trimmed(), "held");
    FakePravon pravon(bed);
    ASSERT_TRUE(handOver(pravon, package));
    EXPECT_EQ(pravon.waitForExit(), 1);
    EXPECT_EQ(pravon.error, TVKPakrun::InstallationInProgress + kErr);
    EXPECT_FALSE(pravon.output.contains("installed-a"));
    EXPECT_FALSE(QFileInfo::exists(package));
    otherRun.closeWriteChannel();
    EXPECT_TRUE(otherRun.waitForFinished(60000));
}

// A process that is not Pakrun's parent listens at the path Pakrun was given: Pakrun sends it
// nothing at all and gives up.
TEST(PakrunRun, SendsNothingToAListenerThatIsNotItsParent) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString socketPath = bed.path("runtime/com.qz.pravon-foreign");
    QProcess foreign;
    foreign.setProcessChannelMode(QProcess::SeparateChannels);
    foreign.start("/usr/bin/python3",
                  {"-c",
                   "import socket,sys\n"
                   "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
                   "s.bind(sys.argv[1]); s.listen(1); print('listening', flush=True)\n"
                   "c,_=s.accept(); c.settimeout(60); n=0\n"
                   "while True:\n"
                   "  d=c.recv(70000)\n"
                   "  if not d: break\n"
                   "  n+=len(d)\n"
                   "print('received', n, flush=True)\n",
                   socketPath});
    ASSERT_TRUE(foreign.waitForReadyRead(60000));
    ASSERT_EQ(foreign.readLine().trimmed(), "listening");

    QProcess pakrun;
    pakrun.start(PakrunTestbed::pakrunPath(),
                 {QString::number(QCoreApplication::applicationPid()), socketPath, PakrunTestbed::origin()});
    ASSERT_TRUE(pakrun.waitForFinished(60000));
    EXPECT_EQ(pakrun.exitCode(), 1);
    ASSERT_TRUE(foreign.waitForFinished(60000));
    EXPECT_EQ(foreign.readAllStandardOutput().trimmed(), "received 0");
}

// Two Pakruns that receive their lists at the same time install one after the other.
TEST(PakrunRun, TwoPakrunsTakeTurnsOnTheLock) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString log = bed.path("turns.log");
    const QString first = bed.makeFakePackage("first", {"log " + log, "sleep 2"});
    const QString second = bed.makeFakePackage("second", {"log " + log, "sleep 2"});
    FakePravon one(bed, "com.qz.pravon-one");
    FakePravon two(bed, "com.qz.pravon-two");
    ASSERT_TRUE(one.start(one.arguments()));
    ASSERT_TRUE(two.start(two.arguments()));
    ASSERT_TRUE(one.waitForReady());
    ASSERT_TRUE(two.waitForReady());
    for (auto [pravon, package] : {std::pair {&one, first}, std::pair {&two, second}}) {
        ASSERT_TRUE(pravon->sendStartMarker(kMarker.toUtf8()));
        ASSERT_TRUE(pravon->send(TVKInstallerMessagePackageList, FakePravon::packageList(kMarker.toUtf8(), package)));
    }
    one.collect();
    two.collect();
    EXPECT_EQ(one.waitForExit(), 0);
    EXPECT_EQ(two.waitForExit(), 0);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList words;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            words << QString::fromLatin1(line.split(' ').first());
    EXPECT_EQ(words, (QStringList {"begin", "end", "begin", "end"})) << "the runs must not overlap";
}

} // namespace pravon::test
