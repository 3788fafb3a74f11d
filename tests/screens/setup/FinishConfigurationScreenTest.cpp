// The finish screen in a real screen stack on the offscreen platform, with a launcher the test
// answers for: the hand-over (one per Done, quitting refused while it runs, the program asked to
// quit once the utility is there), the failure alert, thank-you and online ways out, and Back.
#include "navigation/ITVKNavigationHost.h"
#include "navigation/TVKAlert.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKTransitionViewController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/setup/FakeUtilityLauncher.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/websetup/RecordingUsageTracker.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
using namespace pravon;
using namespace pravon::test;

namespace {

class RecordingHost : public ITVKNavigationHost {
public:
    bool isApplicationMoved() const override { return false; }
    QString applicationDisplayName() const override { return QStringLiteral("Pravon"); }
    void terminate() override { ++terminations; }
    int terminations = 0;
};

struct FinishStack {
    TVKSetupSession session;
    RecordingUsageTracker tracker;
    FakeUtilityLauncher launcher;
    TVKModelContext models{session,
                           {.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; },
                            .utilityLauncher = [this]() -> ITVKUtilityLauncher & { return launcher; }}};
    TVKScreenContext context{models, {}};
    TVKAppTerminationManager manager;
    TVKNavigationController nav{&manager};
    RecordingHost host;
    std::shared_ptr<SettablePrinter> printer = std::make_shared<SettablePrinter>();
    std::vector<QUrl> opened;

    FinishStack() {
        nav.setHost(&host);
        nav.window()->resize(800, 600);
        nav.window()->show();
        nav.pushChildController(TVKNavigationChildController::make<RecordingScreen>("connect"), false);
        launcher.utility = QUrl::fromLocalFile("/usr/share/applications/com.qz.printerutility.desktop");
    }
    void show(const TVKFinishConfigurationViewController::Ptr &finish) {
        finish->setURLOpener([this](const QUrl &url) {
            opened.push_back(url);
            return true;
        });
        nav.pushChildController(finish, false);
        ASSERT_TRUE(waitFor([&] { return finish->isVisible() && !nav.isTransitionInProgress(); }));
    }
    bool hasAgent(ITVKTerminationAgent *agent) const {
        const auto &agents = manager.terminationAgents();
        return std::find(agents.begin(), agents.end(), agent) != agents.end();
    }
};

} // namespace

// Done in the hand-over presentation: one hand-over however often it is pressed, quitting refused
// while it runs, the label faded in once the hand-over view started, and on success the usage
// event and a quit request.
TEST(FinishConfigurationScreen, HandOverSucceedsAndQuits) {
    FinishStack s;
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        s.context, s.printer, true);
    finish->updatePrinterURL("ipp://10.0.0.5/ipp/print", "Office Printer");
    s.show(finish);
    EXPECT_EQ(finish->state(), TVKFinishConfigurationModel::UtilityHandOver);
    EXPECT_EQ(finish->QZUtilityView()->parentWidget(), finish->view());
    EXPECT_EQ(finish->doneToolbarDoneButton()->text(), "&Open QZ Utility...");
    EXPECT_EQ(finish->doneToolbarBackButton()->text(), "&Back");
    EXPECT_EQ(s.nav.currentToolbar(), finish->doneToolbarView());
    EXPECT_TRUE(s.hasAgent(finish.get()));
    EXPECT_EQ(finish->transitionLabelAlpha(), 0.0);
    writeScreenshot(s.nav.window(), "setup-finish-utility");

    finish->doneToolbarDoneButton()->click();
    QTest::keyClick(finish->doneToolbarDoneButton(), Qt::Key_Space);
    ASSERT_EQ(s.launcher.launches.size(), 1u);
    const QString url = s.launcher.launches[0].url.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(url.startsWith("qzutility://?qid=Office%20Printer&droppedTask=PrintQueueSetupAssistant"));
    EXPECT_TRUE(url.contains("usageDataCollectionConsent=optedOut"));
    const QRect frame = s.nav.window()->frameGeometry();
    EXPECT_TRUE(url.endsWith(QStringLiteral("centerWindow=%1x%2")
                                 .arg(qRound(frame.x() + frame.width() * 0.5))
                                 .arg(qRound(frame.y() + frame.height() * 0.5))));
    EXPECT_FALSE(finish->canTerminate());
    EXPECT_FALSE(s.manager.canTerminate());
    EXPECT_FALSE(finish->doneToolbarBackButton()->isEnabled());

    s.launcher.launches[0].started();
    ASSERT_TRUE(waitFor([&] { return finish->transitionLabelAlpha() > 0.99; }));
    EXPECT_TRUE(finish->transitionViewController()->isAnimationTimerRunning());
    s.launcher.launches[0].completion(true);
    EXPECT_EQ(s.host.terminations, 1);
    EXPECT_TRUE(finish->canTerminate());
    ASSERT_FALSE(s.tracker.events.empty());
    EXPECT_EQ(s.tracker.events.back().action, "LaunchQZUtility");
    EXPECT_EQ(s.tracker.events.back().label, "QZ Model 400");
}

// A failed hand-over: the label fades out, the hand-over view stops, then the alert shows on the
// main window and the screen stays; another try is possible.
TEST(FinishConfigurationScreen, FailedHandOverShowsTheAlertAndStays) {
    FinishStack s;
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        s.context, s.printer, true);
    finish->updatePrinterURL(QString(), "Office");
    s.show(finish);
    finish->onDoneRequested();
    ASSERT_EQ(s.launcher.launches.size(), 1u);
    s.launcher.launches[0].started();
    ASSERT_TRUE(waitFor([&] { return finish->transitionLabelAlpha() > 0.99; }));
    s.launcher.launches[0].completion(false);
    ASSERT_TRUE(waitFor([&] { return finish->failureAlert() && finish->failureAlert()->isVisible(); }));
    EXPECT_EQ(finish->failureAlert()->messageText(), "Cannot open QZ Utility.");
    EXPECT_EQ(finish->failureAlert()->informativeText(),
              "Go back to the previous step and try to install the software again.");
    EXPECT_EQ(TVKMainWindowSheets::sheetsOfWindow(s.nav.window()).size(), 1);
    EXPECT_TRUE(waitFor([&] { return finish->transitionLabelAlpha() < 0.01; }));
    EXPECT_FALSE(finish->transitionViewController()->isAnimationTimerRunning());
    EXPECT_TRUE(finish->canTerminate());
    EXPECT_EQ(s.host.terminations, 0);
    EXPECT_EQ(s.nav.topController(), finish);
    finish->failureAlert()->orderedButtons().first()->click();
    ASSERT_TRUE(waitFor([&] { return !finish->failureAlert()->isVisible(); }));
    finish->onDoneRequested();
    ASSERT_EQ(s.launcher.launches.size(), 2u);

    // A second failure shows the alert again, once; going back takes it off the window.
    s.launcher.launches[1].started();
    s.launcher.launches[1].completion(false);
    ASSERT_TRUE(waitFor([&] { return finish->failureAlert() && finish->failureAlert()->isVisible(); }));
    const QPointer<TVKAlert> first = finish->failureAlert();
    EXPECT_EQ(first->messageText(), "Cannot open QZ Utility.");
    EXPECT_EQ(TVKMainWindowSheets::sheetsOfWindow(s.nav.window()).size(), 1);
    s.nav.popChildControllerAimated(false);
    ASSERT_TRUE(waitFor([&] { return !s.nav.isTransitionInProgress() && s.nav.topController() != finish; }));
    EXPECT_TRUE(TVKMainWindowSheets::sheetsOfWindow(s.nav.window()).isEmpty());
    // The alert went with the screen: gone, or at least no longer shown.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
}

// Without a queue name or URI the hand-over still starts with no URL, the launcher refuses it and
// the failure path runs.
TEST(FinishConfigurationScreen, NoLaunchURLRunsTheFailurePath) {
    FinishStack s;
    s.launcher.answerAtOnce = false;
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        s.context, s.printer, true);
    s.show(finish);
    finish->onDoneRequested();
    ASSERT_EQ(s.launcher.launches.size(), 1u);
    EXPECT_TRUE(s.launcher.launches[0].url.isEmpty());
    ASSERT_TRUE(waitFor([&] { return finish->failureAlert() && finish->failureAlert()->isVisible(); }));
    EXPECT_EQ(s.host.terminations, 0);
}

// Thank you: Done (here by its mnemonic) only closes the main window. Online: Done opens the web
// pages, then closes it.
TEST(FinishConfigurationScreen, ThankYouAndOnlineWaysOut) {
    {
        FinishStack s;
        auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            s.context, s.printer, true, true, false, {});
        s.show(finish);
        EXPECT_EQ(finish->state(), TVKFinishConfigurationModel::ThankYou);
        EXPECT_EQ(finish->congratulationsView()->parentWidget(), finish->view());
        EXPECT_EQ(finish->doneToolbarDoneButton()->text(), "&Done");
        ASSERT_FALSE(s.tracker.events.empty());
        EXPECT_EQ(s.tracker.events.back().action, "FinishConfiguration");
        writeScreenshot(s.nav.window(), "setup-finish-thank-you");
        // Done's mnemonic, as every screen's Continue has one.
        s.nav.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s.nav.window()));
        QTest::keyClick(s.nav.window(), Qt::Key_D, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return !s.nav.window()->isVisible(); }));
        EXPECT_TRUE(s.launcher.launches.empty());
        EXPECT_TRUE(s.opened.empty());
    }
    {
        FinishStack s;
        auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            s.context, s.printer, true, true,
            {QUrl("https://setup.example.com/a"), QUrl("file:///etc/passwd")});
        s.show(finish);
        EXPECT_EQ(finish->state(), TVKFinishConfigurationModel::ContinueOnline);
        EXPECT_EQ(finish->continueOnlineView()->parentWidget(), finish->view());
        EXPECT_EQ(finish->congratulationsView()->parentWidget(), nullptr);
        EXPECT_EQ(finish->doneToolbarDoneButton()->text(), "&Continue Online...");
        finish->onDoneRequested();
        EXPECT_EQ(s.opened, (std::vector<QUrl>{QUrl("https://setup.example.com/a")}));
        EXPECT_TRUE(waitFor([&] { return !s.nav.window()->isVisible(); }));
    }
}

// Back goes to the previous screen and holds off quitting until it has; the screen leaves the
// termination manager when it disappears.
TEST(FinishConfigurationScreen, BackReturnsToThePreviousScreen) {
    FinishStack s;
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        s.context, s.printer, false);
    s.show(finish);
    EXPECT_EQ(finish->state(), TVKFinishConfigurationModel::ThankYou);
    finish->doneToolbarBackButton()->click();
    EXPECT_FALSE(finish->canTerminate());
    ASSERT_TRUE(waitFor([&] { return s.nav.topController() != finish && !s.nav.isTransitionInProgress(); }));
    EXPECT_FALSE(s.hasAgent(finish.get()));
}
