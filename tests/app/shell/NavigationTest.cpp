#include "controls/TVKViewFlipper.h"
#include "screens/TVKSmartSetupViewControllerPlus.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/TestPaths.h"

#include <QCheckBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTranslator>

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
    LaunchedShell shell;
    TVKNavigationController &nav = shell.nav();
    void settle() { ASSERT_TRUE(waitFor([&] { return !nav.isTransitionInProgress(); })); }
};

TEST_F(Navigation, LaunchShowsTheWelcomeScreenWithItsToolbar) {
    ASSERT_EQ(nav.childControllers().size(), 1u);
    auto *welcome = dynamic_cast<TVKSmartSetupViewControllerPlus *>(nav.topController().get());
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(nav.currentToolbar(), welcome->toolbarView());
    EXPECT_TRUE(shell.delegate->runUninstallerItemAvailable());
    EXPECT_FALSE(welcome->canContinue());
    welcome->agreementsAcceptedButton()->click();
    EXPECT_TRUE(shell.delegate->isLicenseAccepted());
    EXPECT_TRUE(welcome->setUpNewPrinterButton()->isEnabled());

    const QImage shot = shell.window()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(outputDir() + QStringLiteral("/main-window.png")));

    nav.pushChildController(screen("next"), false);
    EXPECT_FALSE(shell.delegate->runUninstallerItemAvailable());
}

// Find is an optional screen action: enabled and delivered only while the top screen offers it.
TEST_F(Navigation, FindReachesOnlyATopScreenThatOffersIt) {
    struct FindingScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        int finds = 0;
        bool canPerformFindPanelAction() const override { return true; }
        void performFindPanelAction(QObject *) override { ++finds; }
    };
    EXPECT_FALSE(nav.validateFindPanelAction()); // the welcome screen offers no Find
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
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other", "a", "c"}));

    log.clear();
    nav.popChildControllerAimated(false);
    EXPECT_EQ(log, (std::vector<std::string>{"c:willBeRemoved", "c:willDisappear", "a:willAppear", "c:didDisappear",
                                             "a:didAppear"}));
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other", "a"}));
    EXPECT_EQ(a->view()->parentWidget(), nav.contentView());
    EXPECT_EQ(c->view()->parentWidget(), nullptr);

    // A single screen is never popped.
    nav.popChildControllerAimated(false);
    nav.popChildControllerAimated(false);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other"}));
}

TEST_F(Navigation, ACoveredScreenLeavesItsFactoryAndBackMakesAFreshScreen) {
    auto selection = screen("selection");
    auto factory = std::make_shared<RecordingFactory>("selection");
    selection->factory = factory;
    nav.pushChildController(selection, false);
    nav.pushChildController(screen("connect"), false);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other", "factory", "connect"}));

    nav.onPreviousStepRequested(nullptr);
    settle();
    EXPECT_EQ(factory->made, 1);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other", "selection#1"}));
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
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other", "a", "b"}));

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
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other", "a", "c"}));

    auto viewless = TVKNavigationChildController::make<RecordingScreen>("viewless", nullptr, false);
    nav.pushChildController(viewless, false);
    nav.replaceTopWithChildController(viewless);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"other", "a", "c"}));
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

// Translates two menu titles as a strings table "MainMenu" would.
class MainMenuTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override {
        if (QByteArray(context) != "MainMenu")
            return {};
        if (QByteArray(source) == "Quit %@")
            return QStringLiteral("%@ beenden");
        if (QByteArray(source) == "Help")
            return QStringLiteral("Hilfe");
        return {};
    }
    bool isEmpty() const override { return false; }
};

TEST(MainMenu, TitlesAreLocalisedThroughMainMenuWithTheApplicationName) {
    MainMenuTranslator translator;
    QCoreApplication::installTranslator(&translator);
    LaunchedShell shell;
    QStringList titles;
    // The titles as shown, without the keyboard mnemonics the shell adds after localising.
    auto shown = [](const QString &title) {
        QString out;
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (title.at(i) == QLatin1Char('&') && i + 1 < title.size())
                ++i; // "&x" shows "x", "&&" shows "&"
            out += title.at(i);
        }
        return out;
    };
    std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        titles << shown(menu->title());
        for (QAction *a : menu->actions())
            if (a->menu())
                collect(a->menu());
            else if (!a->isSeparator())
                titles << shown(a->text());
    };
    for (QAction *a : shell.nav().mainMenu()->actions())
        collect(a->menu());
    const QString name = TVKAppDelegate::localizedApplicationName();
    EXPECT_TRUE(titles.contains(name + QStringLiteral(" beenden"))) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("About ") + name));
    EXPECT_TRUE(titles.contains(QStringLiteral("Hilfe")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Find…"))); // an item of a submenu, untranslated
    EXPECT_TRUE(titles.contains(name)); // the application menu's own title
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(TVKAppDelegate::localizeMenuTitle(QStringLiteral("Window"), QStringLiteral("X")), QStringLiteral("Window"));
}

} // namespace
