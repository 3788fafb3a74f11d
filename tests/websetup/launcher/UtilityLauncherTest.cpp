// The utility launcher over simulated applications, processes and windows: when the watch ends
// and with what answer, on the launcher's own timings scaled down by a factor (the watch's own times are
// constructor values), the refusals, and which of several handlers is chosen.
#include "platform/desktop/SimulatedDesktopApplications.h"
#include "platform/desktop/SimulatedProcessLister.h"
#include "platform/desktop/SimulatedWindowLister.h"
#include "tests/support/EventLoopWait.h"
#include "websetup/launcher/TVKUtilityLauncher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pravon;

namespace {

const QString UtilityProgram = QStringLiteral("/opt/qz/utility");
constexpr qint64 UtilityPid = 4242;

DesktopApplication utilityApplication(const QString &path) {
    DesktopApplication application;
    application.desktopId = QFileInfo(path).fileName();
    application.desktopFilePath = path;
    application.executablePath = UtilityProgram;
    return application;
}

// The simulated process list, with a hook after each call (the launcher's checks).
struct ObservedProcessLister : SimulatedProcessLister {
    std::function<void()> afterCall;
    using SimulatedProcessLister::processesRunning;
    std::vector<qint64> processesRunning(const QString &executablePath,
                                         const QStringList &arguments) override {
        std::vector<qint64> found = SimulatedProcessLister::processesRunning(executablePath, arguments);
        if (afterCall)
            afterCall();
        return found;
    }
};

// The utility's desktop file is a real file (the launcher looks at its file system); the launcher
// is told it is the fixed one.
struct Desktop {
    QTemporaryDir folder;
    QString utilityDesktop = folder.filePath("com.qz.printerutility.desktop");
    SimulatedDesktopApplications applications;
    ObservedProcessLister processes;
    SimulatedWindowLister windows;
    Desktop() {
        QFile file(utilityDesktop);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        applications.handlers.insert("qzutility", {utilityApplication(utilityDesktop)});
        applications.files.insert(utilityDesktop, utilityApplication(utilityDesktop));
    }
    TVKUtilityLauncher::Backends backends() { return {&applications, &processes, &windows}; }
    void startProcess() { processes.running.insert(UtilityProgram, {UtilityPid}); }
    void stopProcess() { processes.running.remove(UtilityProgram); }
    void showWindow() { windows.windows = std::vector<qint64>{17, UtilityPid}; }
};

struct Outcome {
    bool finished = false;
    bool success = false;
    bool started = false;
    double seconds = 0;
};

// Launches and waits (generously) for the completion.
Outcome launchAndWait(TVKUtilityLauncher &launcher, const QUrl &url = QUrl("qzutility://?qid=Office")) {
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    launcher.launchWithURL(
        url, [&] { outcome.started = true; },
        [&](bool success) {
            EXPECT_FALSE(outcome.finished) << "the completion ran twice";
            outcome.finished = true;
            outcome.success = success;
            outcome.seconds = double(clock.elapsed()) / 1000.0;
        });
    EXPECT_TRUE(test::waitFor([&] { return outcome.finished; }, 60000));
    return outcome;
}

} // namespace

TEST(UtilityLauncher, DefaultTimings) {
    Desktop desktop;
    TVKUtilityLauncher launcher(desktop.backends());
    EXPECT_EQ(launcher.minimalTransitionTime(), 3.0);
    EXPECT_EQ(launcher.maximalTransitionTime(), 20.0);
    EXPECT_EQ(launcher.checkPIDInterval(), 0.1);
    EXPECT_EQ(launcher.checkWindowInterval(), 1.0);
    EXPECT_EQ(&TVKUtilityLauncher::sharedLauncher(), &TVKUtilityLauncher::sharedLauncher());
}

// The watch as the utility behaves, on timings scaled to a tenth (0.3 s minimum, 2 s maximum,
// 0.01 s and 0.1 s between checks): when it ends and with what answer. The cases whose outcome
// comes before the maximum get a long one instead, which a loaded machine never reaches first;
// they end well below it, or the watch waited for it.
TEST(UtilityLauncher, WatchEndsAsTheUtilityBehaves) {
    const double minimal = 0.3, maximal = 2.0, patient = 30.0;
    struct Case {
        const char *name;
        std::function<void(Desktop &)> onOpen; // what happens once the URL is opened
        bool windowList;                       // false: no window list (Wayland)
        bool success;
        double atLeast;
        double below;
    };
    const Case cases[] = {
        {"window appears after 0.1 s: success at the first check after the minimum",
         [](Desktop &d) {
             d.startProcess();
             QTimer::singleShot(100, [&d] { d.showWindow(); });
         },
         true, true, minimal, patient},
        {"window appears late, after the minimum: success once it shows",
         [](Desktop &d) {
             d.startProcess();
             QTimer::singleShot(800, [&d] { d.showWindow(); });
         },
         true, true, 0.8, patient},
        {"never starts: failure just after the maximum", [](Desktop &) {}, true, false, maximal, 30.0},
        {"starts but never shows a window: failure after the maximum", [](Desktop &d) { d.startProcess(); },
         true, false, maximal, 30.0},
        {"starts, then quits before its window: failure at the first check after the minimum",
         [](Desktop &d) {
             d.startProcess();
             QTimer::singleShot(150, [&d] { d.stopProcess(); });
         },
         true, false, minimal, patient},
        {"no window list: the running process counts after the minimum", [](Desktop &d) { d.startProcess(); },
         false, true, minimal, patient},
        {"the started process, not found by its program (started through a wrapper), shows its window",
         [](Desktop &d) {
             d.applications.startedPid = 777;
             d.processes.running.insert("/usr/bin/wrapped", {777});
             QTimer::singleShot(100, [&d] { d.windows.windows = std::vector<qint64>{777}; });
         },
         true, true, minimal, patient},
        {"the started process ends before its window: failure at the first check after the minimum",
         [](Desktop &d) {
             d.applications.startedPid = 777;
             d.processes.running.insert("/usr/bin/wrapped", {777});
             QTimer::singleShot(150, [&d] { d.processes.running.remove("/usr/bin/wrapped"); });
         },
         true, false, minimal, patient},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        if (!c.windowList)
            desktop.windows.windows.reset();
        desktop.applications.onOpen = [&](const SimulatedDesktopApplications::Opened &) {
            c.onOpen(desktop);
        };
        const bool endsAtTheMaximum = c.atLeast >= maximal;
        TVKUtilityLauncher launcher(desktop.backends(), minimal, endsAtTheMaximum ? maximal : patient, 0.01,
                                    0.1, desktop.utilityDesktop);
        const Outcome outcome = launchAndWait(launcher);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_GE(outcome.seconds, c.atLeast);
        EXPECT_LT(outcome.seconds, c.below);
        EXPECT_FALSE(launcher.isLaunching());
        ASSERT_EQ(desktop.applications.opened.size(), 1u);
        EXPECT_EQ(desktop.applications.opened[0].url, QUrl("qzutility://?qid=Office"));
        EXPECT_EQ(desktop.applications.opened[0].desktopFilePath, desktop.utilityDesktop);
    }
}

// Until the process shows, checks come every checkPIDInterval; once seen, every
// checkWindowInterval. The process shows at the 15th check, however slowly the checks come.
TEST(UtilityLauncher, ChecksSlowDownOnceTheProcessRuns) {
    Desktop desktop;
    TVKUtilityLauncher launcher(desktop.backends(), 1.0, 4.0, 0.01, 0.5, desktop.utilityDesktop);
    constexpr int kQuickChecks = 15;
    desktop.processes.afterCall = [&] {
        if (desktop.processes.calls == kQuickChecks)
            desktop.startProcess();
    };
    const Outcome outcome = launchAndWait(launcher);
    EXPECT_FALSE(outcome.success);
    // Each check asks for the process; the utility is looked up once more when opening. After
    // the 15 quick checks, about 8 slow ones fit in the 4 s. Checks that never slowed down
    // would be about 400, checks that were always slow about 9 (the process would never show).
    EXPECT_GE(desktop.processes.calls, kQuickChecks + 1) << "no check saw the process";
    EXPECT_LE(desktop.processes.calls, kQuickChecks + 12);
}

// Refusals complete at once with NO and start no watch; a running utility is opened and completes
// at once with the open's answer.
TEST(UtilityLauncher, ImmediateAnswers) {
    struct Case {
        const char *name;
        std::function<void(Desktop &)> setUp;
        QUrl url;
        bool opened;
        bool success;
    };
    const Case cases[] = {
        {"no URL", [](Desktop &) {}, QUrl(), false, false},
        {"the open is refused", [](Desktop &d) { d.applications.refuseToOpen = true; },
         QUrl("qzutility://?qid=A"), false, false},
        {"no utility installed",
         [](Desktop &d) {
             QFile::remove(d.utilityDesktop);
             d.applications.handlers.clear();
         },
         QUrl("qzutility://?qid=A"), false, false},
        {"the utility runs already", [](Desktop &d) { d.startProcess(); }, QUrl("qzutility://?qid=A"), true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        c.setUp(desktop);
        TVKUtilityLauncher launcher(desktop.backends(), 3.0, 20.0, 0.1, 1.0, desktop.utilityDesktop);
        bool finished = false, success = false, started = false;
        launcher.launchWithURL(
            c.url, [&] { started = true; },
            [&](bool ok) {
                finished = true;
                success = ok;
            });
        EXPECT_TRUE(finished);
        EXPECT_EQ(success, c.success);
        EXPECT_FALSE(started);
        EXPECT_FALSE(launcher.isLaunching());
        EXPECT_EQ(desktop.applications.opened.size(), c.opened ? 1u : 0u);
    }
}

// A launch while watching is refused at once and leaves the running watch to end as it would.
TEST(UtilityLauncher, OverlappingLaunchIsRefused) {
    Desktop desktop;
    desktop.applications.onOpen = [&](const SimulatedDesktopApplications::Opened &) {
        desktop.startProcess();
    };
    TVKUtilityLauncher launcher(desktop.backends(), 0.3, 2.0, 0.01, 0.1, desktop.utilityDesktop);
    int firstCompletions = 0;
    bool firstSuccess = false;
    launcher.launchWithURL(QUrl("qzutility://?qid=A"), nullptr, [&](bool ok) {
        ++firstCompletions;
        firstSuccess = ok;
    });
    ASSERT_TRUE(launcher.isLaunching());
    bool secondAnswer = true;
    launcher.launchWithURL(QUrl("qzutility://?qid=B"), nullptr, [&](bool ok) { secondAnswer = ok; });
    EXPECT_FALSE(secondAnswer);
    EXPECT_EQ(desktop.applications.opened.size(), 1u);
    desktop.showWindow();
    ASSERT_TRUE(test::waitFor([&] { return firstCompletions > 0; }, 60000));
    EXPECT_TRUE(firstSuccess);
    QTest::qWait(300);
    EXPECT_EQ(firstCompletions, 1);
}

// Where the utility lies: the fixed file when it exists; otherwise, of several handlers, the fixed
// path when it is among them, else the first whose program lies on the same file system as "/",
// wherever its desktop file lies (a handler installed for one user on a home folder of its own
// file system counts when its program is on "/"'s).
TEST(UtilityLauncher, UtilityURLPrefersTheFixedPathThenTheProgramOnTheSystemVolume) {
    struct stat rootInfo {
    }, procInfo{}, etcInfo{};
    ASSERT_EQ(::stat("/", &rootInfo), 0);
    ASSERT_EQ(::stat("/proc/version", &procInfo), 0);
    ASSERT_EQ(::stat("/etc/passwd", &etcInfo), 0);
    ASSERT_NE(procInfo.st_dev, rootInfo.st_dev);
    const QString onRoot =
        etcInfo.st_dev == rootInfo.st_dev ? QStringLiteral("/etc/passwd") : QStringLiteral("/");
    // A desktop file and the program it starts.
    const auto handler = [](const QString &desktopFile, const QString &program) {
        DesktopApplication application = utilityApplication(desktopFile);
        application.executablePath = program;
        return application;
    };

    Desktop desktop;
    desktop.applications.handlers.insert(
        "qzutility", {handler("/proc/version", "/proc/version"), handler(onRoot, "/proc/cpuinfo"),
                      handler("/proc/cpuinfo", onRoot), handler(onRoot, onRoot)});
    TVKUtilityLauncher launcher(desktop.backends(), 3.0, 20.0, 0.1, 1.0, "/nonexistent/fixed.desktop");
    EXPECT_EQ(launcher.utilityURL(), QUrl::fromLocalFile("/proc/cpuinfo"))
        << "the first handler whose program is on the system's file system, its desktop file elsewhere";

    TVKUtilityLauncher preferring(desktop.backends(), 3.0, 20.0, 0.1, 1.0, "/proc/version");
    EXPECT_EQ(preferring.utilityURL(), QUrl::fromLocalFile("/proc/version")) << "an existing fixed file wins";

    desktop.applications.handlers.insert("qzutility",
                                         {handler(onRoot, "/proc/version"), handler(onRoot, {})});
    EXPECT_TRUE(launcher.utilityURL().isEmpty()) << "no handler's program lies on the system's file system";
    desktop.applications.handlers.clear();
    EXPECT_TRUE(launcher.utilityURL().isEmpty());
}
