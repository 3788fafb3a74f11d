// The utility launcher and the finish screen against the real desktop: a fake utility program
// registered for the "qzutility" scheme by a desktop file in temporary XDG folders, found through
// them, started with the launch URL and watched through /proc and the virtual X server the
// wrapper (with-virtual-display) gives as $DISPLAY. Each case ends the fake utility it started,
// by its process id.
#include "navigation/ITVKNavigationHost.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "platform/desktop/ProcProcessLister.h"
#include "platform/desktop/X11WindowLister.h"
#include "platform/desktop/XdgDesktopApplications.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"
#include "websetup/launcher/TVKUtilityLauncher.h"
#include "buildpaths/FakeUtilityPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstring>

using namespace pravon;
using namespace pravon::test;

namespace {

// Temporary XDG folders with the fake utility registered for the scheme (or nothing registered),
// a record file for the URLs it was started with, and the end of every fake utility at the end.
class UtilityDesktop {
public:
    // `execPrefix` goes before the program on the Exec line (e.g. "env NAME=value ").
    explicit UtilityDesktop(const QString &extraArguments, bool registered = true,
                            const QString &execPrefix = {}) {
        EXPECT_TRUE(root_.isValid());
        EXPECT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through with-virtual-display";
        const QString applications = root_.path() + "/data/applications";
        QDir().mkpath(applications);
        QDir().mkpath(root_.path() + "/config");
        if (registered) {
            QFile desktop(applications + "/com.example.fake-utility.desktop");
            EXPECT_TRUE(desktop.open(QIODevice::WriteOnly));
            desktop.write(
                QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake Utility\nExec=%3\"%1\" %2 %u\n"
                               "MimeType=x-scheme-handler/qzutility;\n")
                    .arg(QString::fromUtf8(pravon::buildpaths::fakeUtilityProgram()), extraArguments, execPrefix)
                    .toUtf8());
        }
        set("XDG_DATA_HOME", root_.path() + "/data");
        set("XDG_DATA_DIRS", root_.path() + "/no-system-data");
        set("XDG_CONFIG_HOME", root_.path() + "/config");
        set("XDG_CONFIG_DIRS", root_.path() + "/no-system-config");
        set("FAKE_UTILITY_RECORD", recordPath());
        // The fake utility's X keyboard set-up trips the sanitizer's strict string checks.
        set("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":strict_string_checks=0");
    }
    ~UtilityDesktop() {
        for (qint64 pid : ProcProcessLister().processesRunning(QString::fromUtf8(pravon::buildpaths::fakeUtilityProgram())))
            ::kill(pid_t(pid), SIGTERM);
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            qputenv(it->first, it->second);
    }
    QString recordPath() const { return root_.path() + "/record.txt"; }
    QStringList recordedURLs() const {
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    std::vector<qint64> fakeUtilities() const {
        return ProcProcessLister().processesRunning(QString::fromUtf8(pravon::buildpaths::fakeUtilityProgram()));
    }

private:
    void set(const char *name, const QString &value) {
        saved_.emplace_back(name, qgetenv(name));
        qputenv(name, value.toLocal8Bit());
    }
    QTemporaryDir root_;
    std::vector<std::pair<const char *, QByteArray>> saved_;
};

struct Desktop {
    XdgDesktopApplications applications;
    ProcProcessLister processes;
    X11WindowLister windows;
    TVKUtilityLauncher::Backends backends() { return {&applications, &processes, &windows}; }
};

struct Outcome {
    bool finished = false, success = false, started = false;
    double seconds = 0;
};

Outcome launch(TVKUtilityLauncher &launcher, const QUrl &url) {
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    launcher.launchWithURL(
        url, [&] { outcome.started = true; },
        [&](bool success) {
            outcome.finished = true;
            outcome.success = success;
            outcome.seconds = double(clock.elapsed()) / 1000.0;
        });
    EXPECT_TRUE(waitFor([&] { return outcome.finished; }, 120000));
    return outcome;
}

const QString LaunchURL =
    QStringLiteral("qzutility://?qid=Office%20Printer&droppedTask=PrintQueueSetupAssistant"
                   "&usageDataCollectionConsent=optedOut&action=LandingPage&centerWindow=5x5");

class RecordingHost : public ITVKNavigationHost {
public:
    bool isApplicationMoved() const override { return false; }
    QString applicationDisplayName() const override { return QStringLiteral("Pravon"); }
    void terminate() override { ++terminations; }
    int terminations = 0;
};

} // namespace

// The handler is found in the XDG folders, started with the URL as its one argument; its window
// shows on the X display, and the watch reports success once the minimum time has passed.
TEST(UtilityLaunchRun, LauncherSeesTheUtilitysWindow) {
    UtilityDesktop utility("");
    Desktop desktop;
    // The maximal time is lengthened from 20 s: the case must see the window before it runs out,
    // and a sanitized utility may take that long to show one on a loaded machine.
    TVKUtilityLauncher launcher(desktop.backends(), 3.0, 90.0, 0.1, 1.0, "/nonexistent/fixed.desktop");
    const QUrl found = launcher.utilityURL();
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(found.toLocalFile().endsWith("/data/applications/com.example.fake-utility.desktop"));

    const Outcome outcome = launch(launcher, QUrl::fromEncoded(LaunchURL.toLatin1(), QUrl::StrictMode));
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.success);
    EXPECT_GE(outcome.seconds, 3.0);
    EXPECT_EQ(utility.recordedURLs(), QStringList{LaunchURL});
    const auto pids = utility.fakeUtilities();
    ASSERT_EQ(pids.size(), 1u);
    const auto windows = desktop.windows.processesWithVisibleWindows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_NE(std::find(windows->begin(), windows->end(), pids.front()), windows->end());

    // A second launch with the utility running completes at once with success: inside the call,
    // without starting anything (a launch would report only after its minimum time).
    bool again = false, started = false;
    launcher.launchWithURL(
        QUrl("qzutility://?qid=Other"), [&] { started = true; }, [&](bool ok) { again = ok; });
    EXPECT_TRUE(again);
    EXPECT_FALSE(started);
}

// A handler that starts but never shows a window: failure once the maximal time (shortened here
// from 20 s to 6 s) has passed.
TEST(UtilityLaunchRun, HandlerWithoutAWindowTimesOut) {
    UtilityDesktop utility("--no-window");
    Desktop desktop;
    TVKUtilityLauncher launcher(desktop.backends(), 3.0, 6.0, 0.1, 1.0, "/nonexistent/fixed.desktop");
    const Outcome outcome = launch(launcher, QUrl::fromEncoded(LaunchURL.toLatin1(), QUrl::StrictMode));
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.success);
    EXPECT_GE(outcome.seconds, 6.0);
    EXPECT_EQ(utility.fakeUtilities().size(), 1u) << "it was started and still runs";
    EXPECT_EQ(utility.recordedURLs(), QStringList{LaunchURL});
}

// The finish screen after a queue was made: with the utility registered it offers the hand-over,
// opens the utility with its launch URL, waits for its window and asks the program to quit; with
// no handler registered it shows the thank-you presentation.
TEST(UtilityLaunchRun, FinishScreenHandsOverAndQuits) {
    // They outlive the screens, which may call the launcher until they go.
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<TVKUtilityLauncher> launcher;
    TVKSetupSession session;
    // The application's launcher until the test makes its own.
    TVKModelContext models(session, {.utilityLauncher = [&launcher]() -> ITVKUtilityLauncher & {
                                         return launcher ? *launcher : TVKUtilityLauncher::sharedLauncher();
                                     }});
    TVKScreenContext context(models, {});
    TVKAppTerminationManager manager;
    TVKNavigationController nav(&manager);
    RecordingHost host;
    nav.setHost(&host);
    nav.window()->setGeometry(100, 200, 800, 600);
    nav.window()->show();
    nav.pushChildController(TVKNavigationChildController::make<RecordingScreen>("connect"), false);
    auto printer = std::make_shared<SettablePrinter>();
    {
        UtilityDesktop nothing("", false);
        auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            context, printer, true);
        finish->updatePrinterURL("ipp://127.0.0.1:8501/ipp/print", "Office Printer");
        nav.pushChildController(finish, false);
        ASSERT_TRUE(waitFor([&] { return finish->isVisible(); }));
        EXPECT_EQ(finish->state(), TVKFinishConfigurationModel::ThankYou);
        nav.popChildControllerAimated(false);
        ASSERT_TRUE(waitFor([&] { return !nav.isTransitionInProgress() && nav.topController() != finish; }));
    }
    UtilityDesktop utility("");
    // The shared launcher's lookups (made once the utility is registered), with a maximal time
    // the utility's window beats however loaded the machine (the hand-over waits for it).
    desktop = std::make_unique<Desktop>();
    launcher = std::make_unique<TVKUtilityLauncher>(desktop->backends(), 3.0, 90.0, 0.1, 1.0,
                                                    "/nonexistent/fixed.desktop");
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        context, printer, true);
    finish->updatePrinterURL("ipp://127.0.0.1:8501/ipp/print", "Office Printer");
    nav.pushChildController(finish, false);
    ASSERT_TRUE(waitFor([&] { return finish->isVisible(); }));
    ASSERT_EQ(finish->state(), TVKFinishConfigurationModel::UtilityHandOver);
    const std::optional<QUrl> url = finish->launchURL();
    ASSERT_TRUE(url.has_value());
    finish->doneToolbarDoneButton()->click();
    EXPECT_FALSE(manager.canTerminate());
    ASSERT_TRUE(waitFor([&] { return host.terminations > 0; }, 120000));
    EXPECT_EQ(host.terminations, 1);
    const QStringList recorded = utility.recordedURLs();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first(), url->toString(QUrl::FullyEncoded));
    EXPECT_TRUE(recorded.first().startsWith(
        "qzutility://?qid=Office%20Printer&droppedTask=PrintQueueSetupAssistant"));
    EXPECT_EQ(utility.fakeUtilities().size(), 1u);
}

// A Wayland session keeps an X server (for older programs) as $DISPLAY beside $WAYLAND_DISPLAY;
// a utility drawn natively on Wayland has no window that X lists. Such a session has no window
// list for the utility, so its running process counts once the minimum time has passed: the
// hand-over succeeds and does not end in the failure alert. The fake utility without an X window
// stands for a utility whose window is on Wayland.
TEST(UtilityLaunchRun, WaylandSessionWithAnXServerCountsTheProcess) {
    UtilityDesktop utility("--no-window");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY"), savedSession = qgetenv("XDG_SESSION_TYPE");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    qputenv("XDG_SESSION_TYPE", "wayland");
    Desktop desktop;
    // The maximal time is one the utility beats however loaded the machine.
    TVKUtilityLauncher launcher(desktop.backends(), 3.0, 90.0, 0.1, 1.0, "/nonexistent/fixed.desktop");
    const Outcome outcome = launch(launcher, QUrl::fromEncoded(LaunchURL.toLatin1(), QUrl::StrictMode));
    qputenv("WAYLAND_DISPLAY", savedWayland);
    qputenv("XDG_SESSION_TYPE", savedSession);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(utility.fakeUtilities().size(), 1u) << "it was started and runs";
    EXPECT_TRUE(outcome.success) << "reported as a failure after " << outcome.seconds << " s";
}

// Desktop files often start their program through env, to set a variable for it. The utility so
// started runs, shows its window, and the hand-over succeeds.
TEST(UtilityLaunchRun, ExecLineThroughEnvFindsTheUtility) {
    UtilityDesktop utility("", true, "env FAKE_UTILITY_STARTED_BY=env ");
    Desktop desktop;
    // The maximal time is one the utility beats however loaded the machine.
    TVKUtilityLauncher launcher(desktop.backends(), 3.0, 90.0, 0.1, 1.0, "/nonexistent/fixed.desktop");
    const Outcome outcome = launch(launcher, QUrl::fromEncoded(LaunchURL.toLatin1(), QUrl::StrictMode));
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(utility.recordedURLs(), QStringList{LaunchURL});
    const auto pids = utility.fakeUtilities();
    ASSERT_EQ(pids.size(), 1u) << "it was started and runs";
    const auto windows = desktop.windows.processesWithVisibleWindows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_NE(std::find(windows->begin(), windows->end(), pids.front()), windows->end()) << "its window shows";
    EXPECT_TRUE(outcome.success) << "reported as a failure after " << outcome.seconds << " s";
}

namespace {

// A client of the virtual X server that makes windows as a window manager and its programs do.
class XWindows {
public:
    XWindows() : connection_(xcb_connect(nullptr, nullptr)) {
        EXPECT_FALSE(xcb_connection_has_error(connection_));
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~XWindows() { xcb_disconnect(connection_); }
    xcb_window_t root() const { return screen_->root; }
    xcb_window_t window(xcb_window_t parent) {
        const xcb_window_t id = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, parent, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        return id;
    }
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, quint16(strlen(name)), name), nullptr);
        EXPECT_NE(reply, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
    void setProperty(xcb_window_t window, const char *name, xcb_atom_t type, quint32 value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, 1, &value);
    }
    void map(std::initializer_list<xcb_window_t> windows) {
        for (xcb_window_t w : windows)
            xcb_map_window(connection_, w);
        sync();
    }
    void unmap(xcb_window_t window) {
        xcb_unmap_window(connection_, window);
        sync();
    }

private:
    // Returns once the server has carried out every request sent before.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    xcb_connection_t *connection_;
    const xcb_screen_t *screen_ = nullptr;
};

} // namespace

// Window managers that frame a program's window in two layers (a frame holding a wrapper that
// holds the program's window) leave the window that carries _NET_WM_PID two levels below the
// root. Such a window, mapped and viewable, is on screen and is listed.
TEST(UtilityLaunchRun, WindowTwoLevelsBelowTheRootIsListed) {
    XWindows x;
    const xcb_window_t frame = x.window(x.root()), wrapper = x.window(frame), client = x.window(wrapper);
    const quint32 pid = 424242;
    x.setProperty(client, "_NET_WM_PID", XCB_ATOM_CARDINAL, pid);
    x.map({client, wrapper, frame});

    X11WindowLister lister;
    const auto windows = lister.processesWithVisibleWindows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_NE(std::find(windows->begin(), windows->end(), qint64(pid)), windows->end());
}

// Under a window manager that keeps _NET_CLIENT_LIST on the root, the windows it lists are the
// program windows, wherever it placed them; a window it does not list (its own, or one not yet
// managed) is not taken for a program's window.
TEST(UtilityLaunchRun, WindowManagersClientListIsRead) {
    XWindows x;
    const xcb_window_t frame = x.window(x.root()), wrapper = x.window(frame), client = x.window(wrapper);
    const xcb_window_t unlisted = x.window(x.root());
    const quint32 clientPid = 515151, unlistedPid = 525252;
    x.setProperty(client, "_NET_WM_PID", XCB_ATOM_CARDINAL, clientPid);
    x.setProperty(unlisted, "_NET_WM_PID", XCB_ATOM_CARDINAL, unlistedPid);
    x.setProperty(x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, client);
    x.map({client, wrapper, frame, unlisted});

    X11WindowLister lister;
    auto windows = lister.processesWithVisibleWindows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(*windows, std::vector<qint64>{clientPid});

    // Once the listed window is unmapped (another desktop, minimised) it is no longer on screen.
    x.unmap(frame);
    windows = lister.processesWithVisibleWindows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_TRUE(windows->empty());
}
