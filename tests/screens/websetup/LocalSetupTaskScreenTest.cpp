// The local setup-task screen in a real screen stack on the offscreen platform, running the local
// setup task of a web-setup manager over the scripted local setup-task plug-in, whose interactive
// task the tests drive as the plug-in would: the resolve and what its end leads to (the task, the
// connection alert with Try Again and Cancel, a skip), the task's views, modal progress and its
// handlers, Back, Continue, views that arrive while the window is minimised, alerts, the
// informative text and view, and the task's completion statuses. Screenshots in
// test-output/screenshots/.
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKViewFlipper.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/websetup/TVKLocalSetupTaskController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/websetup/WindowWithSheetsScreenshot.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "tests/websetup/plugins/IScriptedTaskDriver.h"
#include "websetup/TVKLocalSetupTask.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

const QString Device = QStringLiteral("ipp://127.0.0.1:631/printers/QZ_Model_400");
using Host = IKytoTaskViewHost;

// Window services that keep the text info windows asked for, with their completions, the way the
// application's info windows do: closing one runs its completion; detaching one runs a completion
// still waiting, once, and a later closing reaches nobody.
struct InfoWindowServices : ITVKMainWindowManagement {
    struct Window {
        QString title, text;
        std::function<void()> completion;
    };
    QMap<QString, Window> windows;
    int opened = 0;
    std::optional<QString> displayInfoWindowWithTitle(const QString &title, const QString &text,
                                                      const QSizeF &,
                                                      std::function<void()> completion) override {
        const QString key = QStringLiteral("info-%1").arg(++opened);
        windows.insert(key, {title, text, std::move(completion)});
        return key;
    }
    void notifyCompletionForInfoWindow(const QString &key) override {
        if (!windows.contains(key))
            return;
        if (std::function<void()> waiting = std::exchange(windows[key].completion, nullptr))
            waiting();
    }
    // The user closes the window.
    void close(const QString &key) {
        Window window = windows.take(key);
        if (window.completion)
            window.completion();
    }
};

// A task page as the plug-in would show it.
QWidget *makeTaskPage(const QString &heading) {
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(heading, page);
    QFont font = title->font();
    font.setPointSize(18);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Choose the paper size loaded in the main tray."), page);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addWidget(new QPushButton(QStringLiteral("Letter"), page), 0, Qt::AlignHCenter);
    layout->addWidget(new QPushButton(QStringLiteral("A4"), page), 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

struct TaskScreenStack {
    RecordingUsageTracker tracker;
    TVKSetupSession session;
    InfoWindowServices windowServices;
    TVKModelContext models{session, {.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; }}};
    TVKScreenContext context{models, {.windowServices = &windowServices}};
    TVKAppTerminationManager termination;
    std::unique_ptr<TVKNavigationController> navigation =
        std::make_unique<TVKNavigationController>(&termination);
    TVKNavigationController &nav = *navigation;
    std::shared_ptr<TVKNimboSetupManager> manager;
    std::shared_ptr<RecordingScreen> previous =
        TVKNavigationChildController::make<RecordingScreen>("previous");
    std::vector<bool> factoryFlags;
    TVKLocalSetupTaskController::Ptr screen;

    // The manager's local task resolves by the local plug-in's script.
    explicit TaskScreenStack(const QStringList &localScript, bool softwareInstalled = true) {
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({"end"}, localScript);
        manager = TVKNimboSetupManager::setupManagerWithPrinter(
            WebSetupPrinter::make(Device, TVKPrinterLocationTypeBonjour), world.environment(&tracker));
        EXPECT_NE(manager, nullptr);
        manager->setQZSoftwareInstalled(softwareInstalled);
        screen =
            TVKLocalSetupTaskController::controllerWithSetupManager(context, manager, [this](bool capable) {
                factoryFlags.push_back(capable);
                return TVKNavigationChildController::make<RecordingScreen>("next");
            });
        nav.window()->resize(820, 640);
        nav.window()->show();
        nav.pushChildController(previous, false);
        settle();
        nav.pushChildController(screen, false);
        settle();
    }
    ~TaskScreenStack() {
        screen.reset();
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() {
        EXPECT_TRUE(waitFor([&] {
            return !nav.isTransitionInProgress() &&
                   (!screen || !screen->viewFlipper() || !screen->viewFlipper()->isTransitionInProgress());
        }));
    }
    QWidget *window() const { return nav.window(); }
    QStringList journal() const { return WebSetupTestEnvironment::shared().localTask().journal(); }
    IScriptedTaskDriver *task() const {
        auto *plugIn =
            dynamic_cast<IScriptedLocalTaskPlugIn *>(&WebSetupTestEnvironment::shared().localTask());
        return plugIn ? plugIn->interactiveTask() : nullptr;
    }
    // Waits for the interactive task to be started and answers its view host.
    Host *startedHost() {
        EXPECT_TRUE(waitFor([&] { return task() && task()->viewHost(); }));
        return task() ? task()->viewHost() : nullptr;
    }
    std::string top() const { return screenName(nav.topController()); }
    TVKAlert *shownAlert() const {
        for (QWidget *sheet : TVKMainWindowSheets::sheetsOfWindow(window()))
            if (auto *alert = qobject_cast<TVKAlert *>(sheet))
                return alert;
        return nullptr;
    }
    // Waits until the view is the one shown in the screen's container.
    bool shows(QWidget *view) {
        return waitFor([&] {
            return view && view->isVisible() && view->parentWidget() == screen->containerView() &&
                   view->geometry() == screen->containerView()->rect() &&
                   !screen->viewFlipper()->isTransitionInProgress();
        });
    }
};

} // namespace

// While the plug-in resolves, the screen shows "Loading..." and its progress texts; the resolved
// task is started once, with the screen as its view host, and its first view replaces the
// progress.
TEST(LocalSetupTaskScreen, ResolvesAndRunsTheTask) {
    TaskScreenStack s({"progress:Checking the device...", "later", "interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(s.journal().contains("start:LocalSetup"));
    EXPECT_EQ(s.task()->starts(), 1);
    EXPECT_TRUE(s.screen->progressView()->isVisible());
    EXPECT_EQ(s.screen->progressText()->text(), "Checking the device...");
    EXPECT_EQ(s.screen->progressIndicator()->state(), 1u);
    EXPECT_FALSE(s.screen->canContinue());

    QPointer<QWidget> page = makeTaskPage("Paper size");
    host->transitionToView(page, QStringLiteral("Paper"));
    ASSERT_TRUE(s.shows(page));
    EXPECT_EQ(s.screen->taskView(), page);
    EXPECT_EQ(s.screen->taskViewTitle(), "Paper");
    EXPECT_FALSE(s.screen->progressView()->isVisible());
    s.task()->setCanComplete(true);
    EXPECT_TRUE(s.screen->canContinue());
    EXPECT_TRUE(s.nav.defaultContinueButton()->isEnabled());
    writeScreenshot(s.window(), QStringLiteral("websetup-local-task-view"));
}

// Code 8 of the resolve: the connection alert; Try Again resolves again (and the task then runs),
// Cancel pops the screen and leaves the task unresolved for a later visit.
TEST(LocalSetupTaskScreen, UnreachableDeviceOffersTryAgain) {
    for (const bool tryAgain : {true, false}) {
        SCOPED_TRACE(tryAgain ? "Try Again" : "Cancel");
        TaskScreenStack s({"error:8"});
        ASSERT_TRUE(waitFor([&] { return s.shownAlert() != nullptr; }));
        TVKAlert *alert = s.shownAlert();
        EXPECT_EQ(alert->messageText(), "Unable to communicate with the device.");
        EXPECT_TRUE(alert->informativeText().startsWith(
            "To connect the device, complete the following steps. After you complete each step, click \"Try "
            "Again\".\n \n1. "));
        ASSERT_EQ(alert->orderedButtons().size(), 2);
        EXPECT_EQ(alert->orderedButtons()[0]->text(), "Try Again");
        EXPECT_EQ(alert->orderedButtons()[1]->text(), "Cancel");
        if (tryAgain)
            writeWindowWithSheetsScreenshot(s.window(),
                                            QStringLiteral("websetup-local-task-connection-alert"));
        WebSetupTestEnvironment::shared().localTask().setScript({"interactive:LocalSetup"});
        QTest::mouseClick(alert->orderedButtons()[tryAgain ? 0 : 1], Qt::LeftButton);
        if (tryAgain) {
            ASSERT_NE(s.startedHost(), nullptr);
            EXPECT_EQ(s.journal().filter("validate:").size(), 2);
            EXPECT_EQ(s.top(), "other");
            EXPECT_TRUE(s.manager->localSetupTask()->isTaskResolved());
        } else {
            ASSERT_TRUE(waitFor([&] { return s.top() == "previous"; }));
            EXPECT_EQ(s.journal().filter("validate:").size(), 1);
            EXPECT_FALSE(s.manager->localSetupTask()->isTaskResolved());
            EXPECT_EQ(s.task(), nullptr);
        }
    }
}

// No local task (none applies, or the resolve fails otherwise, or the manager has no task) skips
// to the next screen, which takes this screen's place, made for a device that is not
// task-capable.
TEST(LocalSetupTaskScreen, NoTaskSkipsToTheNextScreen) {
    struct Row {
        const char *name;
        QStringList script;
        bool softwareInstalled;
    };
    const Row rows[] = {{"no task applies", {"none"}, true},
                        {"another error", {"error:3"}, true},
                        {"no local task at all", {"interactive:LocalSetup"}, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TaskScreenStack s(row.script, row.softwareInstalled);
        ASSERT_TRUE(waitFor([&] { return s.top() == "next"; }));
        EXPECT_EQ(s.nav.childControllers().size(), 2u); // previous, next
        EXPECT_EQ(s.factoryFlags, std::vector<bool>{false});
        EXPECT_EQ(s.shownAlert(), nullptr);
    }
}

// Back before the resolve ends pops the screen and cancels the resolve.
TEST(LocalSetupTaskScreen, BackWhileResolvingCancels) {
    TaskScreenStack s({"wait"});
    EXPECT_TRUE(s.screen->canGoBack());
    s.nav.onPreviousStepRequested();
    ASSERT_TRUE(waitFor([&] { return s.top() == "previous"; }));
    EXPECT_TRUE(waitFor([&] { return s.journal().contains("cancelValidation"); }));
    EXPECT_FALSE(s.manager->localSetupTask()->isTaskResolved());
}

// Modal progress over a task view: the page slides away for the progress with its title; the
// stored handler is called once: with -1000 when the task stops the progress, with 1000 when the
// user goes Back during it (the screen stays). A stop without a stored handler calls nothing.
TEST(LocalSetupTaskScreen, ModalProgressAndItsHandlers) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    QPointer<QWidget> page = makeTaskPage("Ink cartridges");
    host->transitionToView(page, "Ink");
    ASSERT_TRUE(s.shows(page));
    s.task()->setCanComplete(true);

    std::vector<int> responses;
    host->startModalProgress("0.5", "Installing the cartridges...", "Stop",
                             [&](int r) { responses.push_back(r); });
    ASSERT_TRUE(s.shows(s.screen->progressView()));
    EXPECT_EQ(s.screen->progressText()->text(), "Installing the cartridges...");
    EXPECT_TRUE(s.screen->isDisplayingProgressRequested());
    EXPECT_FALSE(s.screen->canContinue());
    EXPECT_TRUE(s.screen->canGoBack());
    writeScreenshot(s.window(), QStringLiteral("websetup-local-task-progress"));
    host->stopModalProgress();
    EXPECT_EQ(responses, std::vector<int>{Host::StopResponse});
    ASSERT_TRUE(s.shows(page));
    host->stopModalProgress();
    EXPECT_EQ(responses.size(), 1u);

    // A progress without a title shows "Loading..."; Back ends it for the task and stays.
    host->startModalProgress("", "", "", [&](int r) { responses.push_back(r); });
    ASSERT_TRUE(s.shows(s.screen->progressView()));
    EXPECT_EQ(s.screen->progressText()->text(), "Loading...");
    s.nav.onPreviousStepRequested();
    EXPECT_EQ(responses, (std::vector<int>{Host::StopResponse, Host::FirstButtonResponse}));
    ASSERT_TRUE(s.shows(page));
    EXPECT_EQ(s.top(), "other");
    EXPECT_FALSE(s.screen->isDisplayingProgressRequested());
    EXPECT_EQ(s.task()->performReturns(), 0);
    // Back during a progress the task asked for without a handler ends it without a call.
    host->startModalProgress("", "Working", "", nullptr);
    ASSERT_TRUE(s.shows(s.screen->progressView()));
    s.nav.onPreviousStepRequested();
    ASSERT_TRUE(s.shows(page));
    EXPECT_EQ(responses.size(), 2u);
}

// Back on a task view asks the task to return when it can (a stored progress handler is called
// with 1000 first); the next view then slides in. Continue asks the task to complete and waits
// for the next view.
TEST(LocalSetupTaskScreen, BackAndContinueInTheTask) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    QPointer<QWidget> first = makeTaskPage("First");
    host->transitionToView(first, "First");
    ASSERT_TRUE(s.shows(first));

    s.task()->setCanComplete(true);
    s.nav.onNextStepRequested();
    EXPECT_EQ(s.task()->performCompletes(), 1);
    EXPECT_TRUE(s.screen->isWaitingForNextView());
    EXPECT_FALSE(s.screen->canContinue());
    QPointer<QWidget> second = makeTaskPage("Second");
    host->transitionToView(second, "Second");
    ASSERT_TRUE(s.shows(second));
    EXPECT_FALSE(s.screen->isWaitingForNextView());
    EXPECT_TRUE(s.screen->canContinue());

    // Without canReturn and without a handler Back is not offered, and does nothing in the task.
    EXPECT_FALSE(s.screen->canGoBack());
    EXPECT_TRUE(s.screen->handleBackButtonPressed(nullptr));
    EXPECT_EQ(s.task()->performReturns(), 0);
    host->transitionToView(second, "Second"); // the task answers with its current view
    s.task()->setCanReturn(true);
    ASSERT_TRUE(waitFor([&] { return s.screen->canGoBack(); }));
    s.nav.onPreviousStepRequested();
    EXPECT_EQ(s.task()->performReturns(), 1);
    EXPECT_EQ(s.screen->viewFlipDirection(), TVKLocalSetupTaskModel::SlideBack);
    host->transitionToView(first, "First");
    ASSERT_TRUE(s.shows(first));
    EXPECT_EQ(s.top(), "other");
    EXPECT_TRUE(first);
    EXPECT_TRUE(second); // kept: the task may show it again
}

// A view handed over while the window is minimised waits for the window to come back; of two such
// views only the later one appears.
TEST(LocalSetupTaskScreen, ViewsWaitWhileMinimised) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(s.shows(s.screen->progressView()));
    s.window()->showMinimized();
    ASSERT_TRUE(waitFor([&] { return s.window()->isMinimized(); }));
    QPointer<QWidget> earlier = makeTaskPage("Earlier");
    QPointer<QWidget> later = makeTaskPage("Later");
    host->transitionToView(earlier, "Earlier");
    host->transitionToView(later, "Later");
    EXPECT_EQ(s.screen->pendingTaskView(), later);
    EXPECT_EQ(s.screen->taskView(), nullptr);
    EXPECT_TRUE(s.screen->progressView()->isVisibleTo(s.screen->containerView()));

    s.window()->showNormal();
    ASSERT_TRUE(s.shows(later));
    EXPECT_EQ(s.screen->taskViewTitle(), "Later");
    EXPECT_EQ(s.screen->pendingTaskView(), nullptr);
    EXPECT_FALSE(earlier->isVisible());
}

// A second alert closes the first, whose completion gets -1001; an alert's buttons come from the
// error's recovery options; dismissAlert closes with -1001; a code-8 alert of the task offers
// only Cancel; a modal progress closes a shown alert with a response that is no button.
TEST(LocalSetupTaskScreen, Alerts) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    QPointer<QWidget> page = makeTaskPage("Alerts");
    host->transitionToView(page, "Alerts");
    ASSERT_TRUE(s.shows(page));

    std::vector<std::pair<int, int>> answers; // alert, response
    KytoError first;
    first.error = Error::make("com.qz.kyto", 12, "The ink could not be checked.");
    first.error.userInfo.insert(KytoError::RecoverySuggestionKey, "Open the cover and try again.");
    first.recoveryOptions = {"Retry", "Skip", "Stop"};
    host->runAlertWithError(first, [&](int r) { answers.push_back({1, r}); });
    ASSERT_TRUE(waitFor([&] { return s.shownAlert(); }));
    EXPECT_EQ(s.shownAlert()->messageText(), "The ink could not be checked.");
    EXPECT_EQ(s.shownAlert()->informativeText(), "Open the cover and try again.");
    ASSERT_EQ(s.shownAlert()->orderedButtons().size(), 3);

    KytoError unreachable;
    unreachable.error = Error("com.qz.kyto", 8);
    host->runAlertWithError(unreachable, [&](int r) { answers.push_back({2, r}); });
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>>{{1, Host::AbortResponse}}));
    ASSERT_TRUE(waitFor([&] { return s.shownAlert(); }));
    EXPECT_EQ(s.shownAlert()->messageText(), "Unable to communicate with the device.");
    ASSERT_EQ(s.shownAlert()->orderedButtons().size(), 1);
    EXPECT_EQ(s.shownAlert()->orderedButtons()[0]->text(), "Cancel");
    QTest::mouseClick(s.shownAlert()->orderedButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.back(), std::make_pair(2, int(Host::FirstButtonResponse)));
    ASSERT_TRUE(s.shows(page));

    host->runAlertWithError(first, [&](int r) { answers.push_back({3, r}); });
    ASSERT_TRUE(waitFor([&] { return s.shownAlert(); }));
    QTest::mouseClick(s.shownAlert()->orderedButtons()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.back(), std::make_pair(3, int(Host::SecondButtonResponse)));

    host->runAlertWithError(first, [&](int r) { answers.push_back({4, r}); });
    host->dismissAlert();
    EXPECT_EQ(answers.back(), std::make_pair(4, int(Host::AbortResponse)));
    host->dismissAlert(); // nothing shown: nothing happens
    EXPECT_EQ(answers.size(), 4u);

    host->runAlertWithError(first, [&](int r) { answers.push_back({5, r}); });
    host->startModalProgress("", "Working", "", nullptr);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_NE(answers.back().second, Host::FirstButtonResponse);
    EXPECT_NE(answers.back().second, Host::SecondButtonResponse);
    EXPECT_NE(answers.back().second, Host::ThirdButtonResponse);
    EXPECT_TRUE(waitFor([&] { return TVKMainWindowSheets::sheetsOfWindow(s.window()).isEmpty(); }));
}

// The informative text opens an info window titled after the task view, in the screen's
// adjusted form, whose closing calls the handler once; the informative view is shown as a sheet
// whose OK calls its handler once. Leaving the screen detaches the info windows still open.
TEST(LocalSetupTaskScreen, InformativePresentationsCallTheirHandlersOnce) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    QPointer<QWidget> page = makeTaskPage("Help");
    host->transitionToView(page, "Paper help");
    ASSERT_TRUE(s.shows(page));

    int textDone = 0, viewDone = 0, detachedDone = 0;
    QTextDocument text;
    text.setPlainText("Letter is 8.5 by 11 inches.");
    host->presentInformativeText(text, [&] { ++textDone; });
    ASSERT_EQ(s.windowServices.windows.size(), 1);
    const QString key = s.windowServices.windows.firstKey();
    EXPECT_EQ(s.windowServices.windows[key].title, "Paper help");
    EXPECT_TRUE(s.windowServices.windows[key].text.contains("Letter is 8.5 by 11 inches."));
    EXPECT_TRUE(s.screen->infoWindowIdentifiers().contains(key));
    s.windowServices.close(key);
    EXPECT_EQ(textDone, 1);

    auto *details = new QLabel("A4 is 210 by 297 millimetres.");
    host->presentInformativeViewController(details, [&] { ++viewDone; });
    ASSERT_TRUE(waitFor([&] {
        return s.screen->informativeViewSheet() &&
               TVKMainWindowSheets::sheetsOfWindow(s.window()).contains(s.screen->informativeViewSheet()) &&
               details->isVisible();
    }));
    writeWindowWithSheetsScreenshot(s.window(), QStringLiteral("websetup-local-task-informative-view"));
    auto *ok = s.screen->informativeViewSheet()->findChild<QDialogButtonBox *>()->buttons().value(0);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return viewDone == 1 && !s.screen->informativeViewSheet(); }));
    EXPECT_TRUE(waitFor([&] { return TVKMainWindowSheets::sheetsOfWindow(s.window()).isEmpty(); }));

    // An info window still open when the screen goes is detached: its completion runs then, once.
    host->presentInformativeText(text, [&] { ++detachedDone; });
    const QString later = s.windowServices.windows.lastKey();
    s.task()->complete(IKytoTaskController::Completed);
    ASSERT_TRUE(waitFor([&] { return s.top() == "next"; }));
    s.settle();
    EXPECT_EQ(detachedDone, 1);
    EXPECT_TRUE(s.screen->infoWindowIdentifiers().isEmpty());
    s.windowServices.close(later);
    EXPECT_EQ(detachedDone, 1);
    EXPECT_EQ(textDone, 1);
    EXPECT_EQ(viewDone, 1);
}

// Completion statuses: 1 pushes the next screen (made for a device that is not task-capable), 0
// and -1 pop the screen, anything else leaves it; the local task learns each one.
TEST(LocalSetupTaskScreen, CompletionStatuses) {
    struct Row {
        const char *name;
        int status;
        std::string top;
        bool completed;
    };
    const Row rows[] = {{"completed", 1, "next", true},
                        {"returned", 0, "previous", false},
                        {"cancelled", -1, "previous", false},
                        {"other", 7, "other", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TaskScreenStack s({"interactive:LocalSetup"});
        ASSERT_NE(s.startedHost(), nullptr);
        s.task()->complete(row.status);
        EXPECT_FALSE(s.screen->isTaskStarted());
        ASSERT_TRUE(waitFor([&] { return s.top() == row.top; }));
        s.settle();
        EXPECT_EQ(s.manager->localSetupTask()->isTaskCompleted(), row.completed);
        EXPECT_EQ(s.factoryFlags, row.status == 1 ? std::vector<bool>{false} : std::vector<bool>{});
    }
}

// The task may outlive its screen: a host call after the screen is gone answers at once and
// touches nothing; the task's completion still reaches the local task.
TEST(LocalSetupTaskScreen, TaskOutlivesItsScreen) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    s.nav.popChildControllerAimated(false);
    ASSERT_TRUE(waitFor([&] { return s.top() == "previous"; }));
    s.screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int alertResponse = 0, presented = 0;
    QPointer<QWidget> page = makeTaskPage("Late");
    host->transitionToView(page, "Late");
    EXPECT_FALSE(page);
    host->runAlertWithError({}, [&](int r) { alertResponse = r; });
    EXPECT_EQ(alertResponse, Host::AbortResponse);
    host->presentInformativeText(QTextDocument("Late"), [&] { ++presented; });
    EXPECT_EQ(presented, 1);
    s.task()->complete(IKytoTaskController::Completed);
    EXPECT_TRUE(s.manager->localSetupTask()->isTaskCompleted());
}

// The screen is made only with a manager and a factory.
TEST(LocalSetupTaskScreen, IsMadeOnlyWithAManagerAndAFactory) {
    TaskScreenStack s({"wait"});
    EXPECT_EQ(TVKLocalSetupTaskController::controllerWithSetupManager(s.context, nullptr,
                                                                      [](bool) { return nullptr; }),
              nullptr);
    EXPECT_EQ(TVKLocalSetupTaskController::controllerWithSetupManager(s.context, s.manager, nullptr),
              nullptr);
}

// Informative text: text-style runs take the info fonts (and nothing else changes); without any,
// every run's font grows by 1.23 rounded up (a run without a size takes the default) and a
// proportional line height by 1.23 rounded down to a whole multiple, once per paragraph.
TEST(LocalSetupTaskScreen, AdjustsInformativeText) {
    const auto run = [](QTextCursor &cursor, const QString &text, std::optional<double> size,
                        const QString &style = {}) {
        QTextCharFormat format;
        if (size)
            format.setFontPointSize(*size);
        if (!style.isEmpty())
            format.setProperty(Host::TextStyleProperty, style);
        cursor.insertText(text, format);
    };
    const auto sizeAt = [](const QTextDocument &doc, int position) {
        QTextCursor c(const_cast<QTextDocument *>(&doc));
        c.setPosition(position + 1);
        return c.charFormat().font().pointSizeF();
    };
    const double systemSize = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();

    {
        SCOPED_TRACE("styled runs");
        QTextDocument doc;
        QTextCursor cursor(&doc);
        run(cursor, "Title", 11, Host::TitleTextStyle);
        run(cursor, "Body", 11, Host::PrimaryTextStyle);
        run(cursor, "Plain", 11);
        const auto adjusted = TVKLocalSetupTaskController::adjustInformativeText(doc);
        EXPECT_EQ(adjusted->toPlainText(), "TitleBodyPlain");
        EXPECT_EQ(sizeAt(*adjusted, 0), 16);
        EXPECT_TRUE(QTextCursor(adjusted->findBlockByNumber(0))
                        .block()
                        .begin()
                        .fragment()
                        .charFormat()
                        .font()
                        .bold());
        EXPECT_EQ(sizeAt(*adjusted, 5), 14);
        EXPECT_EQ(sizeAt(*adjusted, 9), 11);
        EXPECT_EQ(sizeAt(doc, 0), 11); // the original stays as it was
    }
    {
        SCOPED_TRACE("no style runs");
        QTextDocument doc;
        QTextCursor cursor(&doc);
        QTextBlockFormat spaced;
        spaced.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(spaced);
        run(cursor, "Ten", 10);
        run(cursor, "Thirteen", 13);
        cursor.insertBlock(QTextBlockFormat());
        run(cursor, "Default", std::nullopt);
        const auto adjusted = TVKLocalSetupTaskController::adjustInformativeText(doc);
        EXPECT_EQ(sizeAt(*adjusted, 0), 13); // 12.3 rounded up
        EXPECT_EQ(sizeAt(*adjusted, 3), 16); // 15.99 rounded up
        EXPECT_EQ(sizeAt(*adjusted, 12), systemSize);
        const QTextBlockFormat first = adjusted->findBlockByNumber(0).blockFormat();
        EXPECT_EQ(first.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
        EXPECT_EQ(first.lineHeight(), 200); // 2 x 1.23 rounded down, applied once
        EXPECT_EQ(adjusted->findBlockByNumber(1).blockFormat().lineHeightType(),
                  int(QTextBlockFormat::SingleHeight));
    }
    {
        SCOPED_TRACE("empty");
        QTextDocument doc;
        EXPECT_TRUE(TVKLocalSetupTaskController::adjustInformativeText(doc)->isEmpty());
    }
}

// A progress handler stored when the screen goes is answered, as the screen's alert and
// informative view are; one handed over by a task still running after its screen is gone is
// answered at once.
TEST(LocalSetupTaskScreen, ProgressHandlersAreAnsweredWhenTheScreenGoes) {
    {
        SCOPED_TRACE("the task ends, the screen goes with its progress shown");
        TaskScreenStack s({"interactive:LocalSetup"});
        Host *host = s.startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> page = makeTaskPage("Ink");
        host->transitionToView(page, "Ink");
        ASSERT_TRUE(s.shows(page));
        std::vector<int> responses;
        host->startModalProgress("", "Working", "", [&](int r) { responses.push_back(r); });
        ASSERT_TRUE(s.shows(s.screen->progressView()));
        s.task()->complete(IKytoTaskController::Cancelled); // the task ends: the screen pops
        ASSERT_TRUE(waitFor([&] { return s.top() == "previous"; }));
        s.settle(); // the slide holds the screen until it ends
        QPointer<TVKLocalSetupTaskController> gone(s.screen.get());
        s.screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(gone);
        EXPECT_EQ(responses, std::vector<int>{Host::StopResponse})
            << "a stored progress handler went unanswered with its screen";
    }
    {
        SCOPED_TRACE("the screen goes while its task runs on");
        TaskScreenStack s({"interactive:LocalSetup"});
        Host *host = s.startedHost();
        ASSERT_NE(host, nullptr);
        std::vector<int> responses;
        host->startModalProgress("", "Working", "", [&](int r) { responses.push_back(r); });
        QPointer<TVKLocalSetupTaskController> gone(s.screen.get());
        s.navigation.reset();
        s.screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(gone);
        EXPECT_EQ(responses, std::vector<int>{Host::StopResponse});
        int late = 0, lateModeless = 0;
        host->startModalProgress("", "Late", "", [&](int r) { late += r == Host::StopResponse; });
        host->startModelessProgress("", "Late", "", [&](int r) { lateModeless += r == Host::StopResponse; });
        EXPECT_EQ(late, 1) << "a progress handler handed to the gone screen is never answered";
        EXPECT_EQ(lateModeless, 1);
    }
}

// Every progress handler a task hands over is answered: one replaced by a later progress, too.
TEST(LocalSetupTaskScreen, AReplacedProgressHandlerIsAnswered) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    QPointer<QWidget> page = makeTaskPage("Ink");
    host->transitionToView(page, "Ink");
    ASSERT_TRUE(s.shows(page));
    std::vector<int> first, second;
    host->startModalProgress("", "One", "", [&](int r) { first.push_back(r); });
    host->startModalProgress("", "Two", "", [&](int r) { second.push_back(r); });
    EXPECT_EQ(first, std::vector<int>{Host::StopResponse}) << "a replaced progress handler is never answered";
    EXPECT_TRUE(second.empty());
    host->startModalProgress("", "Still two", "", nullptr); // no handler: the stored one stays
    EXPECT_TRUE(second.empty());
    host->stopModalProgress();
    EXPECT_EQ(second, std::vector<int>{Host::StopResponse});
    EXPECT_EQ(first.size(), 1u);
}

// A plug-in that completes twice changes nothing the second time: a resolve that completes
// again (with another controller) leaves the started task in place, and a task that completes
// again does not push the next screen a second time.
TEST(LocalSetupTaskScreen, APlugInThatCompletesTwiceChangesNothingTheSecondTime) {
    struct Row {
        const char *name;
        QStringList script;
        std::function<void(TaskScreenStack &)> act;
    };
    const std::vector<Row> rows = {
        {"the resolve completes again",
         {"repeat", "interactive:LocalSetup"},
         [](TaskScreenStack &s) {
             ASSERT_TRUE(waitFor([&] { return s.journal().contains("repeatResolve"); }));
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             ASSERT_NE(s.task(), nullptr) << "the started task was dropped";
             EXPECT_EQ(s.task()->starts(), 1);
             ASSERT_NE(s.manager->localSetupTask()->taskController(), nullptr);
             EXPECT_EQ(s.manager->localSetupTask()->taskController()->taskIdentifier(), "LocalSetup");
             EXPECT_FALSE(s.journal().contains("start:Repeated"));
             EXPECT_EQ(s.nav.topController(), s.screen);
         }},
        {"the task completes again",
         {"interactive:LocalSetup"},
         [](TaskScreenStack &s) {
             s.task()->complete(IKytoTaskController::Completed);
             s.task()->completeAgain(IKytoTaskController::Completed);
             ASSERT_TRUE(waitFor([&] { return s.top() == "next"; }));
             s.settle();
             QTest::qWait(50);
             EXPECT_EQ(s.factoryFlags, std::vector<bool>{false}) << "one next screen";
             EXPECT_EQ(s.nav.childControllers().size(), 3u);
             EXPECT_TRUE(s.manager->localSetupTask()->isTaskCompleted());
         }},
        {"the task is cancelled after it completed",
         {"interactive:LocalSetup"},
         [](TaskScreenStack &s) {
             s.task()->complete(IKytoTaskController::Completed);
             s.task()->completeAgain(IKytoTaskController::Cancelled);
             ASSERT_TRUE(waitFor([&] { return s.top() == "next"; }));
             s.settle();
             EXPECT_TRUE(s.manager->localSetupTask()->isTaskCompleted()) << "the completion stands";
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TaskScreenStack s(row.script);
        ASSERT_NE(s.startedHost(), nullptr);
        row.act(s);
    }
}

// A view the task replaced is kept while the task runs (it may show it again), and released when
// the task ends; the view shown stays with the screen.
TEST(LocalSetupTaskScreen, AViewTakenOutIsReleasedWhenItsTaskEnds) {
    TaskScreenStack s({"interactive:LocalSetup"});
    Host *host = s.startedHost();
    ASSERT_NE(host, nullptr);
    QPointer<QWidget> first = makeTaskPage("Paper size");
    host->transitionToView(first, "Paper");
    ASSERT_TRUE(s.shows(first));
    QPointer<QWidget> second = makeTaskPage("Paper type");
    host->transitionToView(second, "Type");
    ASSERT_TRUE(s.shows(second));
    ASSERT_TRUE(first) << "the task may show it again";
    EXPECT_TRUE(s.screen->viewHost().keepsTakenOutView(first));
    s.task()->complete(IKytoTaskController::Returned);
    EXPECT_TRUE(waitFor([&] { return !first; })) << "a view taken out outlived its task";
    EXPECT_TRUE(second);
}
