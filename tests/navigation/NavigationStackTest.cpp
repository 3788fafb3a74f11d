// The screen stack alone, without the application: pushes, pops and replacements with their
// hooks in order, factories left by covered screens, Back during a slide, the initial stack, the
// toolbar and the optional Find action. The stack starts with one screen, "base".
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

using Screen = std::shared_ptr<RecordingScreen>;
Screen screen(const std::string &name, std::vector<std::string> *log = nullptr) {
    return TVKNavigationChildController::make<RecordingScreen>(name, log);
}

std::vector<std::string> stack(TVKNavigationController &nav) {
    std::vector<std::string> names;
    for (const auto &entry : nav.childControllers())
        names.push_back(entry.screen ? screenName(entry.screen) : std::string("factory"));
    return names;
}

class Navigation : public ::testing::Test {
protected:
    TVKAppTerminationManager manager;
    TVKNavigationController nav{&manager};
    void SetUp() override {
        nav.window()->show();
        nav.pushChildController(screen("base"), false);
    }
    void settle() { ASSERT_TRUE(waitFor([&] { return !nav.isTransitionInProgress(); })); }
};

// Find is an optional screen action: enabled and delivered only while the top screen offers it.
TEST_F(Navigation, FindReachesOnlyATopScreenThatOffersIt) {
    struct FindingScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        int finds = 0;
        bool canPerformFindPanelAction() const override { return true; }
        void performFindPanelAction(QObject *) override { ++finds; }
    };
    EXPECT_FALSE(nav.validateFindPanelAction()); // the base screen offers no Find
    auto finding = TVKNavigationChildController::make<FindingScreen>("finding");
    nav.pushChildController(finding, false);
    EXPECT_TRUE(nav.validateFindPanelAction());
    nav.performFindPanelAction(nullptr);
    EXPECT_EQ(finding->finds, 1);

    nav.pushChildController(screen("plain"), false);
    EXPECT_FALSE(nav.validateFindPanelAction());
    nav.performFindPanelAction(nullptr);
    EXPECT_EQ(finding->finds, 1);
}

TEST_F(Navigation, PushPopAndReplaceSendTheHooksInOrder) {
    std::vector<std::string> log;
    auto a = screen("a", &log), b = screen("b", &log), c = screen("c", &log);
    nav.applyInitialControllersStack({a});
    nav.pushChildController(b, true);
    settle();
    ASSERT_TRUE(waitFor([&] { return b->isVisible(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"a:willDisappear+", "b:willAppear+", "a:didDisappear+", "b:didAppear+"}));
    EXPECT_EQ(b->navigationController(), &nav);
    EXPECT_EQ(b->view()->parentWidget(), nav.contentView());
    EXPECT_EQ(b->view()->geometry(), nav.contentView()->rect());

    log.clear();
    nav.replaceTopWithChildController(c);
    EXPECT_EQ(b->navigationController(), nullptr);
    ASSERT_TRUE(waitFor([&] { return c->isVisible(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"b:willBeRemoved", "b:willDisappear+", "c:willAppear+", "b:didDisappear+",
                                             "c:didAppear+"}));
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "c"}));

    log.clear();
    nav.popChildControllerAimated(false);
    EXPECT_EQ(log, (std::vector<std::string>{"c:willBeRemoved", "c:willDisappear", "a:willAppear", "c:didDisappear",
                                             "a:didAppear"}));
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a"}));
    EXPECT_EQ(a->view()->parentWidget(), nav.contentView());
    EXPECT_EQ(c->view()->parentWidget(), nullptr);

    // A single screen is never popped.
    nav.popChildControllerAimated(false);
    nav.popChildControllerAimated(false);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base"}));
}

TEST_F(Navigation, ACoveredScreenLeavesItsFactoryAndBackMakesAFreshScreen) {
    auto selection = screen("selection");
    auto factory = std::make_shared<RecordingFactory>("selection");
    selection->factory = factory;
    nav.pushChildController(selection, false);
    nav.pushChildController(screen("connect"), false);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "factory", "connect"}));

    nav.onPreviousStepRequested(nullptr);
    settle();
    EXPECT_EQ(factory->made, 1);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "selection#1"}));
    ASSERT_TRUE(nav.topController());
    EXPECT_EQ(nav.topController()->navigationController(), &nav);
    ASSERT_TRUE(waitFor([&] { return nav.topController()->isVisible(); }));
}

TEST_F(Navigation, BackTwiceDuringOneSlidePopsOnceAndWaitsForAVisibleScreen) {
    auto a = screen("a"), b = screen("b"), c = screen("c");
    nav.applyInitialControllersStack({a, b});
    nav.pushChildController(c, false);
    ASSERT_TRUE(c->isVisible());
    nav.onPreviousStepRequested(nullptr);
    EXPECT_TRUE(nav.isTransitionInProgress());
    nav.onPreviousStepRequested(nullptr);
    settle();
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "b"}));

    // The top screen handles Back itself: nothing is popped.
    ASSERT_TRUE(waitFor([&] { return b->isVisible(); }));
    b->handleBack = true;
    nav.onPreviousStepRequested(nullptr);
    EXPECT_EQ(nav.childControllers().size(), 3u);
}

TEST_F(Navigation, InitialStackForgetAndScreensWithoutView) {
    auto a = screen("a"), b = screen("b"), c = screen("c");
    nav.applyInitialControllersStack({a, b, c});
    EXPECT_EQ(nav.topController(), c);
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(c->navigationController(), &nav);

    nav.forgetChildController(c); // the top: nothing
    nav.forgetChildController(nullptr);
    nav.forgetChildController(b);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "c"}));

    auto viewless = TVKNavigationChildController::make<RecordingScreen>("viewless", nullptr, false);
    nav.pushChildController(viewless, false);
    nav.replaceTopWithChildController(viewless);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "c"}));
}

TEST_F(Navigation, ToolbarButtonsFollowTheTopScreenAndTheSameToolbarStays) {
    auto a = screen("a");
    nav.pushChildController(a, false);
    EXPECT_EQ(nav.currentToolbar(), nav.defaultNavigationToolbar());
    EXPECT_TRUE(nav.defaultBackButton()->isEnabled());
    nav.displayToolbar(nullptr, true);
    EXPECT_EQ(nav.currentToolbar(), nav.defaultNavigationToolbar());
    EXPECT_EQ(nav.defaultNavigationToolbar()->geometry(), nav.toolbarContentView()->rect());

    nav.defaultContinueButton()->click();
    EXPECT_EQ(a->nextRequests, 1);
}

// The buttons carry the top screen's titles and follow a change of them; a screen that leaves
// the top no longer retitles them.
TEST_F(Navigation, ToolbarButtonsCarryTheTopScreensTitles) {
    struct InstallScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        bool ticked = true;
        QString continueActionTitle() const override { return ticked ? QStringLiteral("Install") : QStringLiteral("Continue"); }
        QString goBackActionTitle() const override { return QStringLiteral("Previous"); }
    };
    auto install = TVKNavigationChildController::make<InstallScreen>("install");
    nav.pushChildController(install, false);
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("Install"));
    EXPECT_EQ(nav.defaultBackButton()->text(), QStringLiteral("Previous"));

    install->ticked = false;
    emit install->continueActionTitleChanged();
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("Continue"));

    install->ticked = true;
    emit install->continueActionTitleChanged();
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("Install"));
    nav.pushChildController(screen("plain"), false);
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("Continue"));
    EXPECT_EQ(nav.defaultBackButton()->text(), QStringLiteral("Back"));
    install->ticked = false;
    emit install->continueActionTitleChanged();
    install->ticked = true;
    emit install->continueActionTitleChanged();
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("Continue"));
}

} // namespace
