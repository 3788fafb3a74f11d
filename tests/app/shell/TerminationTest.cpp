#include "app/shell/TVKQuitRequestRouter.h"
#include "platform/foundation/Log.h"
#include "tests/app/shell/ShellFixture.h"

#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QWindow>
#include <algorithm>
#include <csignal>

using namespace pravon;
using namespace pravon::test;

namespace {

class TestAgent : public ITVKTerminationAgent {
public:
    TestAgent(int reply, bool can, std::optional<QString> text = std::nullopt)
        : reply_(reply), can_(can), text_(std::move(text)) {}
    int terminationManagerShouldTerminate(TVKAppTerminationManager *) override {
        ++asked;
        return reply_;
    }
    bool canTerminate() const override { return can_; }
    std::optional<QString> localizedTerminationDenialDescription() const override { return text_; }
    void setCanTerminate(bool can) {
        can_ = can;
        notifyCanTerminateChanged();
    }
    int asked = 0;

private:
    int reply_;
    bool can_;
    std::optional<QString> text_;
};

// Records what is logged while it is installed, and passes it on to the logger it replaced. (A
// quit ends the log file of the process, so the file would miss what the cases after the first log.)
struct RecordingLogger : ILogger {
    std::shared_ptr<ILogger> next;
    QStringList lines;
    void logWithLevel(unsigned level, const QString &message) override {
        lines << message;
        if (next)
            next->logWithLevel(level, message);
    }
    qsizetype linesWith(const QString &needle) const {
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString &l) { return l.contains(needle); });
    }
};

class TestProvider : public ITVKQuitConfirmationDialogProvider {
public:
    void terminationManagerDidRequestQuitConfirmationDialogPresenting(TVKAppTerminationManager *) override { ++asked; }
    int asked = 0;
};

// Each way of quitting, with each kind of agent, ends as the quit protocol says, and the log
// tells how the quit was asked for and how it ended.
TEST(QuitProtocol, AgentScenarios) {
    enum class Way { QuitAction, CloseMainWindow, Signal };
    struct Case {
        const char *name;
        std::function<std::unique_ptr<TestAgent>()> agent;
        bool provider;
        int quitsAtOnce;
        bool busyAlert;
        bool laterReady; // the agent reports ready afterwards
    } cases[] = {
        {"no agents", [] { return nullptr; }, false, 1, false, false},
        {"ready now", [] { return std::make_unique<TestAgent>(0, true); }, false, 1, false, false},
        {"ready later", [] { return std::make_unique<TestAgent>(1, true); }, false, 0, false, true},
        {"refused with the busy alert", [] { return std::make_unique<TestAgent>(0, false, QStringLiteral("Installing.")); },
         false, 0, true, false},
        {"quit confirmation asked", [] { return std::make_unique<TestAgent>(0, true); }, true, 0, false, false},
    };
    for (Way way : {Way::QuitAction, Way::CloseMainWindow, Way::Signal}) {
        for (const auto &k : cases) {
            SCOPED_TRACE(std::string(k.name) + " / way " + std::to_string(int(way)));
            LaunchedShell shell;
            auto agent = k.agent();
            shell.manager.addTerminationAgent(agent.get());
            TestProvider provider;
            if (k.provider)
                shell.manager.registerApplicationQuitConfirmationDialogProvider(&provider);
            TVKQuitRequestRouter router(shell.delegate.get());
            ASSERT_TRUE(router.install());
            const QString asked =
                way == Way::QuitAction ? QStringLiteral("[Application] - Quit requested by the Quit command")
                : way == Way::CloseMainWindow
                    ? QStringLiteral("[Application] - Quit requested by closing the main window")
                    : QStringLiteral("[Application] - Quit requested by signal");
            const QString outcome =
                k.busyAlert  ? QStringLiteral("[Application] - Quit refused: Installing.")
                : k.provider ? QStringLiteral("[Application] - Quit waits for the user's confirmation")
                             : QStringLiteral("[Application] - Quitting");
            auto log = std::make_shared<RecordingLogger>();
            log->next = Log::logger();
            Log::install(log);
            const auto restoreLogger = qScopeGuard([&] { Log::install(log->next); });

            switch (way) {
            case Way::QuitAction:
                shell.window()->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
                break;
            case Way::CloseMainWindow:
                shell.window()->close();
                break;
            case Way::Signal:
                std::raise(SIGTERM);
                break;
            }
            // Every way is refused with the busy alert while busy: a window manager may offer the
            // close button however the window's hints read.
            const bool busyAlert = k.busyAlert;
            // The signal is handled, and the web-setup managers cache (an agent) reports ready, on
            // later turns of the event loop: wait for the outcome the case expects, then a moment
            // for anything more.
            EXPECT_TRUE(waitFor([&] {
                if (k.quitsAtOnce > 0)
                    return shell.quits >= k.quitsAtOnce;
                if (k.laterReady)
                    return agent->asked > 0 && shell.manager.terminationAgents() ==
                                                   std::vector<ITVKTerminationAgent *>{agent.get()};
                if (busyAlert)
                    return shell.delegate->busyAlert() != nullptr;
                if (k.provider)
                    return provider.asked > 0;
                return true;
            }));
            QTest::qWait(20);
            EXPECT_EQ(shell.quits, k.quitsAtOnce);
            EXPECT_EQ(shell.delegate->busyAlert() != nullptr, busyAlert);
            EXPECT_EQ(provider.asked, k.provider ? 1 : 0);
            const bool accepted = !k.busyAlert && !k.provider;
            EXPECT_EQ(shell.delegate->isTerminationInProgress(), accepted);
            EXPECT_EQ(shell.window()->isVisible(), !accepted);
            EXPECT_EQ(shell.nav().mainMenu()->actions().isEmpty(), accepted);
            EXPECT_EQ(log->linesWith(asked), 1) << log->lines.join('\n').toStdString();
            EXPECT_EQ(log->linesWith(outcome), 1) << log->lines.join('\n').toStdString();
            if (busyAlert) {
                EXPECT_EQ(shell.delegate->busyAlert()->informativeText(), QStringLiteral("Installing."));
                EXPECT_FALSE(shell.nav().isCloseButtonEnabled());
                agent->setCanTerminate(true); // the alert goes away by itself
                EXPECT_EQ(shell.delegate->busyAlert(), nullptr);
                EXPECT_TRUE(shell.nav().isCloseButtonEnabled());
            }
            if (k.laterReady) {
                EXPECT_EQ(agent->asked, 1);
                shell.manager.terminationAgentNotifyReadyToTerminate(agent.get());
                EXPECT_EQ(shell.quits, 1);
            }
            shell.manager.removeApplicationQuitConfirmationDialogProvider();
        }
    }
}

// Counts the times a widget is hidden.
class HideCounter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
    int hides = 0;
};

TEST(QuitProtocol, CloseButtonFollowsTheGuardWithoutRecreatingTheWindow) {
    LaunchedShell shell;
    TVKMainWindow *w = shell.window();
    ASSERT_TRUE(w->isVisible());
    const QPointer<QWindow> handle = w->windowHandle();
    ASSERT_TRUE(handle);
    EXPECT_TRUE(shell.nav().isCloseButtonEnabled());
    HideCounter counter;
    w->installEventFilter(&counter);
    TestAgent agent(0, true);
    shell.manager.addTerminationAgent(&agent);
    for (const bool can : {false, true, false, true}) {
        SCOPED_TRACE(can);
        agent.setCanTerminate(can);
        EXPECT_EQ(shell.nav().isCloseButtonEnabled(), can);
        ASSERT_TRUE(handle) << "the window was re-created";
        EXPECT_EQ(w->windowHandle(), handle.data());
        EXPECT_EQ(handle->flags().testFlag(Qt::WindowCloseButtonHint), can);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(counter.hides, 0);
    }
    shell.manager.removeTerminationAgent(&agent);
    w->removeEventFilter(&counter);
}

TEST(TerminationManager, DenialTextsRegistrationAndLateCompletions) {
    TVKAppTerminationManager manager;
    TestAgent a(0, false, QStringLiteral("A")), b(0, false, QStringLiteral("B")), a2(0, false, QStringLiteral("A"));
    EXPECT_FALSE(manager.localizedTerminationDenialDescription());
    manager.addTerminationAgent(&a);
    manager.addTerminationAgent(&a);
    EXPECT_EQ(manager.terminationAgents().size(), 1u);
    EXPECT_EQ(manager.localizedTerminationDenialDescription(), QStringLiteral("A"));
    manager.addTerminationAgent(&a2);
    EXPECT_EQ(manager.localizedTerminationDenialDescription(), QStringLiteral("A"));
    manager.addTerminationAgent(&b);
    EXPECT_EQ(manager.localizedTerminationDenialDescription(), QStringLiteral("You cannot quit the application."));
    manager.removeTerminationAgent(&b);
    manager.removeTerminationAgent(&b);
    manager.removeTerminationAgent(nullptr);
    manager.removeTerminationAgent(&a);
    manager.removeTerminationAgent(&a2);
    EXPECT_TRUE(manager.canTerminate());

    // An agent that goes away during termination drops out without a report; the next removal
    // completes termination.
    auto leaving = std::make_unique<TestAgent>(1, true);
    TestAgent staying(1, true);
    manager.addTerminationAgent(leaving.get());
    manager.addTerminationAgent(&staying);
    std::vector<int> done;
    manager.terminateWithCompletion([&] { done.push_back(1); });
    manager.terminateWithCompletion([&] { done.push_back(2); });
    EXPECT_FALSE(manager.canTerminate());
    EXPECT_EQ(manager.state(), TVKAppTerminationManager::Terminating);
    leaving.reset();
    EXPECT_TRUE(done.empty());
    manager.terminationAgentNotifyReadyToTerminate(&staying);
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
    EXPECT_EQ(manager.state(), TVKAppTerminationManager::Terminated);
    manager.terminateWithCompletion([&] { done.push_back(3); });
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
}

TEST(QuitProtocol, SecondQuitWhileBusyKeepsOneAlertAndQuitDuringTerminationChangesNothing) {
    LaunchedShell shell;
    TestAgent busy(0, false);
    shell.manager.addTerminationAgent(&busy);
    EXPECT_EQ(shell.delegate->applicationShouldTerminate(), TVKAppDelegate::TerminateCancel);
    TVKAlert *alert = shell.delegate->busyAlert();
    EXPECT_EQ(shell.delegate->applicationShouldTerminate(), TVKAppDelegate::TerminateCancel);
    EXPECT_EQ(shell.delegate->busyAlert(), alert);
    EXPECT_FALSE(shell.delegate->rootController()->windowShouldClose());
    EXPECT_EQ(shell.delegate->busyAlert(), alert) << "closing the window keeps the one alert too";
    busy.setCanTerminate(true);

    TestAgent slow(1, true);
    shell.manager.addTerminationAgent(&slow);
    EXPECT_EQ(shell.delegate->applicationShouldTerminate(), TVKAppDelegate::TerminateLater);
    EXPECT_EQ(shell.delegate->applicationShouldTerminate(), TVKAppDelegate::TerminateLater);
    shell.delegate->terminate(); // nothing while a quit is under way
    EXPECT_EQ(slow.asked, 1);
    shell.manager.terminationAgentNotifyReadyToTerminate(&slow);
    shell.manager.removeTerminationAgent(&busy);
    ASSERT_TRUE(waitFor([&] { return shell.quits == 1; }));
}

} // namespace
