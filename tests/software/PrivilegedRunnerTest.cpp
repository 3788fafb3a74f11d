// The privileged runner's streams: each wanted one is a named pipe of its own mode in the
// runner's private folder, its other end handed to the caller while the program runs; streams
// not wanted are the null device; the folder goes with the runner.
// The privileged runner's child when the runner goes: a child of this user is ended with it; a
// child that runs as another user (root through pkexec, here played by the simulated backend) is
// left to finish its work, so that a program that quits neither kills an installation halfway
// nor waits for it.
#include "platform/elevation/PakrunElevation.h"
#include "platform/elevation/PkexecElevationBackend.h"
#include "platform/elevation/SimulatedElevationBackend.h"
#include "software/installer/TVKPrivilegedRunner.h"
#include "software/installer/TVKPrivilegedRunnerDelegate.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/StandInPkexec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

using test::waitFor;

TEST(PrivilegedRunner, WhenItGoesEndsOnlyAChildThatIsItsOwn) {
    struct Case {
        const char *name;
        SimulatedElevationBackend::Answer answer;
        bool childFinishes;
    };
    const Case cases[] = {
        {"this user's child", SimulatedElevationBackend::Answer::Grant, false},
        {"another user's child", SimulatedElevationBackend::Answer::GrantAsAnotherUser, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString started = dir.filePath("started");
        const QString done = dir.filePath("done");
        // The child finishes its work only once the test lets it (the file "go"), which it does
        // after the runner has gone: however slowly this thread runs, a child the runner ended
        // never gets there.
        const QString go = dir.filePath("go");
        auto runner = std::make_unique<TVKPrivilegedRunner>(
            "/bin/sh",
            QStringList{"-c", "touch \"$1\"; while [ ! -e \"$3\" ]; do sleep 0.05; done; touch \"$2\"", "sh",
                        started, done, go},
            std::make_shared<SimulatedElevationBackend>(c.answer));
        runner->run();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }, 60000));
        const std::optional<TVKIPCPeerIdentity> child = runner->processIdentity();
        ASSERT_TRUE(child);
        runner.reset();
        QFile goFile(go);
        ASSERT_TRUE(goFile.open(QIODevice::WriteOnly));
        goFile.close();
        ASSERT_TRUE(waitFor([&] { return !child->isStillRunning(); }, 60000))
            << "the child ends one way or the other";
        EXPECT_EQ(QFile::exists(done), c.childFinishes);
        // Once the child is reaped (gone from /proc), its process object is deleted.
        ASSERT_TRUE(
            waitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(child->pid)); }, 60000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct StreamRecorder : TVKPrivilegedRunnerDelegate {
    int handlers = 0;
    int executed = 0;
    std::optional<Error> error;
    // Modes of the folder's entries when the handles arrived (-1: missing).
    QMap<QString, int> modes;
    void privilegedRunnerDidExecute(TVKPrivilegedRunner &, const std::optional<Error> &e) override {
        ++executed;
        error = e;
    }
    void privilegedRunnerDidCreateFileHandlers(TVKPrivilegedRunner &runner) override {
        ++handlers;
        EXPECT_EQ(executed, 0) << "handles come before the end";
        for (const QString &name :
             {QString(), QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("stderr")}) {
            struct stat st {};
            const QByteArray path = QFile::encodeName(QDir(runner.temporaryRoot()).filePath(name));
            modes[name] = ::lstat(path.constData(), &st) == 0 ? int(st.st_mode) : -1;
        }
        if (runner.standardInput()) {
            EXPECT_EQ(runner.standardInput()->write("hello\n"), 6);
            runner.standardInput()->close();
        }
    }
};

TEST(PrivilegedRunner, WantedStreamsAreNamedPipesOfTheirOwnModes) {
    struct Case {
        const char *name;
        bool input, output, error;
        QByteArray out, err; // what the caller reads; unread when the stream is not wanted
    };
    // The program echoes its input's first line (empty from the null device) to both outputs.
    const Case cases[] = {
        {"all three", true, true, true, "out:hello\n", "err:hello\n"},
        {"output only: input from the null device", false, true, false, "out:\n", {}},
        {"error only", false, false, true, {}, "err:\n"},
    };
    const int fifo = S_IFIFO;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto runner = std::make_unique<TVKPrivilegedRunner>(
            "/bin/sh", QStringList{"-c", "read line; echo \"out:$line\"; echo \"err:$line\" >&2"},
            std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Grant),
            dir.path());
        const QString root = runner->temporaryRoot();
        EXPECT_EQ(QFileInfo(root).path(), dir.path());
        EXPECT_TRUE(root.endsWith(runner->instanceIdentifier()));
        StreamRecorder recorder;
        runner->setDelegate(&recorder);
        runner->setWantsStandardInput(c.input);
        runner->setWantsStandardOutput(c.output);
        runner->setWantsStandardError(c.error);
        runner->run();
        ASSERT_TRUE(waitFor([&] { return recorder.handlers == 1; }, 60000));
        EXPECT_EQ(recorder.modes[QString()], S_IFDIR | 0700);
        EXPECT_EQ(recorder.modes["stdin"], c.input ? fifo | 0600 : -1);
        EXPECT_EQ(recorder.modes["stdout"], c.output ? fifo | 0600 : -1);
        EXPECT_EQ(recorder.modes["stderr"], c.error ? fifo | 0644 : -1);
        EXPECT_EQ(bool(runner->standardInput()), c.input);
        EXPECT_EQ(bool(runner->standardOutput()), c.output);
        EXPECT_EQ(bool(runner->standardError()), c.error);
        ASSERT_TRUE(waitFor([&] { return recorder.executed == 1; }, 60000));
        EXPECT_FALSE(recorder.error);
        // The program has ended, so its ends are closed and reading stops at the end.
        if (c.output) {
            EXPECT_EQ(runner->standardOutput()->readAll(), c.out);
        }
        if (c.error) {
            EXPECT_EQ(runner->standardError()->readAll(), c.err);
        }
        runner.reset();
        EXPECT_FALSE(QFileInfo::exists(root)) << "the folder goes with the runner";
    }
}

TEST(PrivilegedRunner, WithoutWantedStreamsNoFolderIsMade) {
    QTemporaryDir dir;
    const QString ran = dir.filePath("ran");
    TVKPrivilegedRunner runner(
        "/bin/sh", {"-c", "cat; touch \"$1\"", "sh", ran},
        std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Grant), dir.path());
    StreamRecorder recorder;
    runner.setDelegate(&recorder);
    runner.run();
    // Its input is the null device: "cat" ends at once.
    ASSERT_TRUE(waitFor([&] { return recorder.executed == 1; }, 60000));
    EXPECT_FALSE(recorder.error);
    EXPECT_TRUE(QFile::exists(ran));
    EXPECT_EQ(recorder.handlers, 0);
    EXPECT_FALSE(QFileInfo::exists(runner.temporaryRoot()));
    EXPECT_FALSE(runner.standardInput() || runner.standardOutput() || runner.standardError());
}

TEST(PrivilegedRunner, AFolderThatCannotBeMadeIsAGeneralFailure) {
    QTemporaryDir dir;
    const QString ran = dir.filePath("ran");
    TVKPrivilegedRunner runner(
        "/bin/sh", {"-c", "touch \"$1\"", "sh", ran},
        std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Grant),
        dir.filePath("missing/folder"));
    StreamRecorder recorder;
    runner.setDelegate(&recorder);
    runner.setWantsStandardOutput(true);
    runner.run();
    EXPECT_EQ(recorder.executed, 0) << "never from within run()";
    ASSERT_TRUE(waitFor([&] { return recorder.executed == 1; }, 60000));
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, TVKPrivilegedRunner::ErrorDomain);
    EXPECT_EQ(recorder.error->code, TVKPrivilegedRunner::GeneralFailure);
    EXPECT_EQ(runner.state(), TVKPrivilegedRunner::Ended);
    EXPECT_EQ(recorder.handlers, 0);
    EXPECT_FALSE(QFile::exists(ran)) << "the program never ran";
    // A second run does nothing.
    runner.run();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.executed, 1);
}

// A backend says it asks for a password exactly when its command goes through pkexec (whose
// polkit asks the user): never for a direct start as root, nor for the simulated one. Only a
// direct start keeps this process's environment (and so its settings): pkexec gives root's.
TEST(PrivilegedRunner, ABackendAsksForAPasswordExactlyWhenItsCommandGoesThroughPkexec) {
    const QString pkexec = QStringLiteral("/bin/sh"); // any executable stands in for pkexec here
    const bool root = ::geteuid() == 0;
    const struct {
        const char *name;
        std::shared_ptr<const IElevationBackend> backend;
        bool asks;
    } cases[] = {
        {"pkexec always", std::make_shared<PkexecElevationBackend>(pkexec, PkexecElevationBackend::Mode::AlwaysPkexec),
         true},
        {"pkexec unless root", std::make_shared<PkexecElevationBackend>(pkexec), !root},
        {"simulated", std::make_shared<SimulatedElevationBackend>(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.backend->asksForPassword(), c.asks);
        EXPECT_EQ(c.backend->keepsCallersSettings(), !c.asks);
        const Result<ElevatedLaunch> launch = c.backend->launchCommand(QStringLiteral("/bin/true"), {});
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch.value().program == pkexec, c.asks) << launch.value().program.toStdString();
    }
}

// A user whose login shell /etc/shells does not list still gets the installer tool started:
// pkexec is not handed the caller's SHELL (it would refuse to run anything, with status 127, the
// status of a refused authorization).
TEST(PrivilegedRunner, StartsThroughPkexecForAShellNotInEtcShells) {
    QTemporaryDir dir;
    const QString pkexec = test::shellCheckingPkexec(dir);
    ASSERT_FALSE(pkexec.isEmpty());
    const test::ScopedEnvironmentVariable shell("SHELL", "/opt/unlisted/bin/shell");
    const QString ran = dir.filePath("ran");
    TVKPrivilegedRunner runner(
        "/bin/sh", {"-c", "touch \"$1\"", "sh", ran},
        std::make_shared<PkexecElevationBackend>(pkexec, PkexecElevationBackend::Mode::AlwaysPkexec),
        dir.path());
    StreamRecorder recorder;
    runner.setDelegate(&recorder);
    runner.run();
    ASSERT_TRUE(waitFor([&] { return recorder.executed == 1; }, 60000));
    EXPECT_FALSE(recorder.error) << recorder.error->localizedDescription().toStdString();
    EXPECT_TRUE(QFile::exists(ran));
}

// The demo run's Pakrun (a development build told so by its environment, as scripts/run does
// for Pravon whoever it runs as) starts with this program's rights and environment, so it reads
// the run's settings (the throw-away package root); otherwise it goes through pkexec, which hands
// it root's environment. The stand-in pkexec plays that: it clears the environment and records
// that it ran.
TEST(PrivilegedRunner, TheDemoRunsPakrunReadsTheRunsSettingsAndNeverGoesThroughPkexec) {
    QTemporaryDir dir;
    const QString pkexec = dir.filePath("pkexec");
    const QString pkexecRan = dir.filePath("pkexec-ran");
    {
        QFile script(pkexec);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexec env -i HOME=/root PATH=/usr/bin:/bin \"$@\"\n")
                         .arg(pkexecRan)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString runSettings = dir.filePath("run-root/config");
    const test::ScopedEnvironmentVariable settings("XDG_CONFIG_HOME", runSettings.toUtf8());
    struct Case {
        const char *name;
        QByteArray variable; // PakrunElevation::DemoVariable's value; empty: unset
        bool throughPkexec;
    };
    const Case cases[] = {
        {"the demo run", "simulated", false},
        {"any other run", "", true},
        {"another value", "pkexec", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pkexecRan);
        std::optional<test::ScopedEnvironmentVariable> demo;
        if (!c.variable.isEmpty())
            demo.emplace(PakrunElevation::DemoVariable, c.variable);
        else
            qunsetenv(PakrunElevation::DemoVariable);
        const IElevationBackendRef elevation =
            PakrunElevation::make(pkexec, PkexecElevationBackend::Mode::AlwaysPkexec);
        EXPECT_EQ(elevation->keepsCallersSettings(), !c.throughPkexec);
        const QString seen = dir.filePath("seen");
        QFile::remove(seen);
        TVKPrivilegedRunner runner("/bin/sh", {"-c", "printf '%s' \"$XDG_CONFIG_HOME\" >\"$1\"", "sh", seen},
                                   elevation, dir.path());
        StreamRecorder recorder;
        runner.setDelegate(&recorder);
        runner.run();
        ASSERT_TRUE(waitFor([&] { return recorder.executed == 1; }, 60000));
        QFile read(seen);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll() == runSettings.toUtf8(), !c.throughPkexec) << "the settings the tool reads";
        EXPECT_EQ(QFile::exists(pkexecRan), c.throughPkexec);
    }
}

// The program's end reaches the log: its exit status (or that it was killed) and the end of what
// it, or the elevation tool before it, wrote on a standard error nobody reads, as one plain line.
TEST(PrivilegedRunner, TheEndAndTheErrorOutputAreLogged) {
    QTemporaryDir dir;
    const QString refusingPkexec = dir.filePath("pkexec-refuses");
    {
        QFile script(refusingPkexec);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'Error getting authority: Could not connect' >&2\nexit 127\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct Case {
        const char *name;
        IElevationBackendRef backend;
        QString script;
        LogLevel level;
        QString logged;           // the whole end of the line
        std::optional<int> error; // the delegate's error code
    };
    const auto grant = std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Grant);
    const Case cases[] = {
        {"pkexec refuses before the program runs",
         std::make_shared<PkexecElevationBackend>(refusingPkexec, PkexecElevationBackend::Mode::AlwaysPkexec),
         "touch ran", LogLevel::Error,
         QStringLiteral(
             "/bin/sh through %1 ended with status 127; its error output: Error getting authority: "
             "Could not connect")
             .arg(refusingPkexec),
         TVKPrivilegedRunner::Failed},
        {"the program fails, its lines joined and control characters made spaces", grant,
         "printf 'pakrun: no parent\\n\\n\\033[1mbold\\033[0m\\r\\n' >&2; exit 1", LogLevel::Error,
         "/bin/sh ended with status 1; its error output: pakrun: no parent | [1mbold [0m",
         TVKPrivilegedRunner::Failed},
        {"the program ends well and says nothing", grant, "exit 0", LogLevel::Info,
         "/bin/sh ended with status 0", std::nullopt},
        {"the program is killed", grant, "echo dying >&2; kill -9 $$", LogLevel::Error,
         "/bin/sh was killed; its error output: dying", TVKPrivilegedRunner::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedProgramLogger log;
        TVKPrivilegedRunner runner("/bin/sh", {"-c", c.script}, c.backend, dir.path());
        StreamRecorder recorder;
        runner.setDelegate(&recorder);
        runner.run();
        ASSERT_TRUE(waitFor([&] { return recorder.executed == 1; }, 60000));
        EXPECT_EQ(recorder.error ? std::optional<int>(recorder.error->code) : std::nullopt, c.error);
        QStringList lines;
        for (const auto &[level, line] : log->lines()) {
            if (line.startsWith(QStringLiteral("[TVKPrivilegedRunner] - ")))
                lines << QStringLiteral("%1 %2").arg(level).arg(line);
        }
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), QStringLiteral("%1 [TVKPrivilegedRunner] - %2")
                                                                   .arg(unsigned(c.level))
                                                                   .arg(c.logged)
                                                                   .toStdString());
    }
}

} // namespace pravon
