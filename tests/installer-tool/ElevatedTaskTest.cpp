// The privileged task launcher: its launch statuses, the output handed to the block piece by piece
// until the program is reaped, and what pkexec's own exit statuses (a stand-in pkexec here) say
// about the authorization.
#include "installer-tool/ElevatedTask.h"
#include "platform/elevation/PkexecElevationBackend.h"
#include "platform/elevation/SimulatedElevationBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/StandInPkexec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {

namespace {

using Answer = SimulatedElevationBackend::Answer;

IElevationBackendRef simulated(Answer answer = Answer::Grant) {
    return std::make_shared<SimulatedElevationBackend>(answer);
}

// A stand-in pkexec that answers with `status`, or runs the program when `status` is empty.
QString fakePkexec(const QTemporaryDir &dir, const QByteArray &status) {
    const QString path = dir.filePath("pkexec-" + QString::fromLatin1(status.isEmpty() ? "runs" : status));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(status.isEmpty() ? "#!/bin/sh\nexec \"$@\"\n" : "#!/bin/sh\nexit " + status + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ElevatedTask, LaunchStatuses) {
    struct Case {
        const char *name;
        IElevationBackendRef backend;
        QString program;
        int status;
    };
    const Case cases[] = {
        {"granted", simulated(), "/bin/true", ElevatedTask::StatusSuccess},
        {"cancelled", simulated(Answer::Cancel), "/bin/true", ElevatedTask::StatusCancelled},
        {"no way to the right", simulated(Answer::Unavailable), "/bin/true", ElevatedTask::StatusUnavailable},
        {"no backend", nullptr, "/bin/true", ElevatedTask::StatusUnavailable},
        {"program cannot start", simulated(), "/nonexistent/program", ElevatedTask::StatusLaunchFailed},
        {"pkexec missing",
         std::make_shared<PkexecElevationBackend>("/nonexistent/pkexec",
                                                  PkexecElevationBackend::Mode::AlwaysPkexec),
         "/bin/true", ElevatedTask::StatusUnavailable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ElevatedTask task(c.backend);
        task.launchPath = c.program;
        EXPECT_EQ(task.launch(), c.status);
        EXPECT_EQ(task.isRunning(), c.status == ElevatedTask::StatusSuccess);
        task.waitUntilExitWithCompletion({});
        EXPECT_FALSE(task.isRunning());
    }
}

TEST(ElevatedTask, HandsOutputInPiecesUntilReapedAndKeepsTheStatus) {
    // The second line is written only once the first was handed out (or after a minute, for a
    // task that hands out nothing before the end), however slowly the pieces are read.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString handedOut = folder.filePath(QStringLiteral("one-handed-out"));
    ElevatedTask task(simulated());
    task.launchPath = "/bin/sh";
    task.arguments = {"-c",
                      "echo one; for i in $(seq 600); do [ -e \"$1\" ] && break; sleep 0.1; done; echo two; "
                      "echo trouble >&2; exit 3",
                      "sh", handedOut};
    ASSERT_EQ(task.launch(), ElevatedTask::StatusSuccess);
    const pid_t pid = task.processIdentifier();
    EXPECT_GT(pid, 0);
    // A running task is not started again.
    EXPECT_EQ(task.launch(), ElevatedTask::StatusSuccess);
    EXPECT_EQ(task.processIdentifier(), pid);

    QList<QByteArray> pieces;
    bool afterEnd = false;
    task.waitUntilExitWithCompletion([&](const QByteArray &piece) {
        pieces << piece;
        afterEnd = afterEnd || !task.isRunning();
        if (pieces.join() == "one\n") {
            EXPECT_TRUE(QFile(handedOut).open(QIODevice::WriteOnly));
        }
    });
    EXPECT_FALSE(task.isRunning());
    EXPECT_EQ(pieces.join(), "one\ntwo\n");
    EXPECT_GE(pieces.size(), 2) << "the lines come as they are written";
    EXPECT_FALSE(afterEnd) << "no piece once the program is reaped";
    EXPECT_EQ(task.terminationStatus(), 3);
    EXPECT_EQ(task.errorOutput(), "trouble\n");
    EXPECT_FALSE(task.authorizationFailure());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid))) << "reaped";
}

TEST(ElevatedTask, NeverLaunchedWaitsForNothing) {
    ElevatedTask task(simulated());
    task.launchPath = "/bin/true";
    bool called = false;
    task.waitUntilExitWithCompletion([&](const QByteArray &) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(task.isRunning());
}

// Nobody waits for the program: the status timer finds its end, posts the notification once with
// the task and calls the handler; a task someone waits for posts nothing.
TEST(ElevatedTask, StatusTimerReportsTheEndWhenNobodyWaits) {
    for (const bool waited : {false, true}) {
        SCOPED_TRACE(waited ? "waited for" : "left to the timer");
        ElevatedTask task(simulated());
        task.launchPath = "/bin/sh";
        task.arguments = {"-c", "exit 4"};
        int notified = 0;
        const ElevatedTask *notifiedTask = nullptr;
        const NotificationCenter::ObserverToken token = NotificationCenter::defaultCenter().addObserver(
            ElevatedTask::DidTerminateNotification, {}, [&](const Notification &n) {
                ++notified;
                notifiedTask = n.object.as<ElevatedTask>();
            });
        int handled = 0;
        task.terminationHandler = [&](ElevatedTask &ended) {
            ++handled;
            EXPECT_FALSE(ended.isRunning());
        };
        ASSERT_EQ(task.launch(), ElevatedTask::StatusSuccess);
        const pid_t pid = task.processIdentifier();
        if (waited)
            task.waitUntilExitWithCompletion({});
        // Reaped either way; the timer (when it still runs) has had its chance by then.
        EXPECT_TRUE(test::waitFor(
            [&] { return !task.isRunning() && !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 60000));
        test::waitFor([&] { return handled > 0 || waited; }, 60000);
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(task.terminationStatus(), 4);
        EXPECT_EQ(notified, waited ? 0 : 1);
        EXPECT_EQ(handled, waited ? 0 : 1);
        if (!waited) {
            EXPECT_EQ(notifiedTask, &task);
        }
    }
}

// pkexec answers 126 when the user dismissed the dialog and 127 when the right was not given;
// any other status is the program's own.
TEST(ElevatedTask, PkexecStatusesTellTheAuthorization) {
    QTemporaryDir dir;
    struct Case {
        QByteArray pkexecStatus;
        std::optional<int> failure;
        int terminationStatus;
    };
    const Case cases[] = {
        {"126", IElevationBackend::Cancelled, 126},
        {"127", IElevationBackend::Refused, 127},
        {"", std::nullopt, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pkexecStatus.toStdString());
        const QString pkexec = fakePkexec(dir, c.pkexecStatus);
        ASSERT_FALSE(pkexec.isEmpty());
        ElevatedTask task(
            std::make_shared<PkexecElevationBackend>(pkexec, PkexecElevationBackend::Mode::AlwaysPkexec));
        task.launchPath = "/bin/sh";
        task.arguments = {"-c", "echo ran; exit 5"};
        ASSERT_EQ(task.launch(), ElevatedTask::StatusSuccess);
        QByteArray output;
        task.waitUntilExitWithCompletion([&](const QByteArray &piece) { output += piece; });
        EXPECT_EQ(task.terminationStatus(), c.terminationStatus);
        const std::optional<Error> failure = task.authorizationFailure();
        EXPECT_EQ(failure ? std::optional<int>(failure->code) : std::nullopt, c.failure);
        EXPECT_EQ(output, c.failure ? "" : "ran\n");
    }
}

// A user whose login shell /etc/shells does not list (one installed by hand, say) still gets the
// package tool run: pkexec is not handed the caller's SHELL, which the tool never needs.
TEST(ElevatedTask, PkexecRunsTheProgramForAShellNotInEtcShells) {
    QTemporaryDir dir;
    const QString pkexec = test::shellCheckingPkexec(dir);
    ASSERT_FALSE(pkexec.isEmpty());
    const test::ScopedEnvironmentVariable shell("SHELL", "/opt/unlisted/bin/shell");
    ElevatedTask task(
        std::make_shared<PkexecElevationBackend>(pkexec, PkexecElevationBackend::Mode::AlwaysPkexec));
    task.launchPath = "/bin/sh";
    task.arguments = {"-c", "echo ran"};
    ASSERT_EQ(task.launch(), ElevatedTask::StatusSuccess);
    QByteArray output;
    task.waitUntilExitWithCompletion([&](const QByteArray &piece) { output += piece; });
    EXPECT_EQ(task.errorOutput(), "");
    EXPECT_EQ(task.terminationStatus(), 0);
    EXPECT_FALSE(task.authorizationFailure());
    EXPECT_EQ(output, "ran\n");
}

} // namespace pravon
