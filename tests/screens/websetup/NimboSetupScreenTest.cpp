// The web-setup screen offscreen on a screen stack of the test's own, driven by the scripted
// setup-sequence plug-in through a real web-setup manager: the whole online setup from its first
// task through a web-frame task and the software task to the next screen; each way a resolve
// ends (a connection error with and without a listing answer, Continue Offline, the restart
// alert, an error with a recovery attempter); the view host's operations; printer credentials
// asked twice at once; and the presentations' completions. Screenshots in
// test-output/screenshots/.
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKHardwareSetupViewController.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "screens/websetup/TVKLocalSetupTaskController.h"
#include "screens/websetup/TVKNimboSetupViewController.h"
#include "screens/websetup/TVKWebSetupScreenFactory.h"
#include "software/listing/TVKSoftwareComponentsInfoLoader.h"
#include "tests/screens/websetup/ProgramListing.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/websetup/WebSetupWindowServices.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "tests/websetup/plugins/ScriptedTaskController.h"
#include "websetup/ITVKNimboSetupManagersCache.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

const QString PrinterURI = QStringLiteral("ipp://192.168.0.20/ipp/print");

// A listing loader that answers on a later turn: components, an error, or nothing at all.
class FakeLoader : public TVKSoftwareComponentsInfoLoader {
public:
    enum class Answer { Components, Error, Never };
    FakeLoader(Answer answer, QList<TVKSoftwareComponent> components)
        : TVKSoftwareComponentsInfoLoader(QStringLiteral("QZ Model 400"), {}), answer_(answer),
          components_(std::move(components)) {}
    void startLoadingWithConfiguration(const TVKSoftwareLoadingConfiguration &, bool) override {
        ++starts;
        if (answer_ == Answer::Never)
            return;
        std::weak_ptr<TVKSoftwareComponentsInfoLoader> weak = weak_from_this();
        QTimer::singleShot(0, [weak, this] {
            if (!weak.lock() || !delegate())
                return;
            if (answer_ == Answer::Components)
                delegate()->componentsInfoLoaderDidLoadComponents(this, components_);
            else
                delegate()->componentsInfoLoaderDidReportError(this, Error(QStringLiteral("listing"), 7));
        });
    }
    void cancelLoading() override { ++cancels; }
    int starts = 0;
    int cancels = 0;

private:
    Answer answer_;
    QList<TVKSoftwareComponent> components_;
};

TVKSoftwareComponent essentials(const QString &version) {
    auto c = TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
        QStringLiteral("com.qz.essentials.pkg"), version, TVKComponentType::InstallerPackage,
        TVKSolutionType::EssentialRequired, QStringLiteral("10.9"));
    EXPECT_TRUE(c.has_value());
    return *c;
}

struct WebSetupFixture {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    test::RecordingUsageTracker tracker;
    TVKSetupSession session;
    std::vector<std::shared_ptr<ITVKPrinter>> relaunched;
    CurrentManagerCache *cache = nullptr;
    TVKModelContext models{session, [this] {
                               TVKModelContext::Parts parts;
                               parts.makeComponentsListing = &test::programListing;
                               parts.makeSetupManagersCache =
                                   [this]() -> std::unique_ptr<ITVKNimboSetupManagersCache> {
                                   auto made = std::make_unique<CurrentManagerCache>();
                                   cache = made.get();
                                   return made;
                               };
                               parts.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; };
                               parts.relaunch = [this](const std::shared_ptr<ITVKPrinter> &device) {
                                   relaunched.push_back(device);
                               };
                               return parts;
                           }()};
    OverlayWindowServices services;
    TVKScreenContext context{models, [this] {
                                 TVKScreenContext::Parts parts;
                                 parts.windowServices = &services;
                                 parts.makeSoftwareManagementScreen =
                                     [this](const TVKScreenContext &, const std::shared_ptr<TVKNimboSetupManager> &m) {
                                         EXPECT_EQ(m, manager);
                                         ++softwareScreens;
                                         return TVKNavigationChildController::make<RecordingScreen>("software");
                                     };
                                 return parts;
                             }()};
    TVKAppTerminationManager termination;
    std::unique_ptr<TVKNavigationController> navigation =
        std::make_unique<TVKNavigationController>(&termination);
    TVKNavigationController &nav = *navigation;
    std::shared_ptr<WebSetupPrinter> printer =
        WebSetupPrinter::make(PrinterURI, TVKPrinterLocationTypeBonjour);
    std::shared_ptr<TVKNimboSetupManager> manager;
    std::shared_ptr<FakeLoader> loader;
    int softwareScreens = 0;
    // When set, the screen's connection retries are scheduled here instead of on its timer.
    TVKNimboSetupModel::RetryScheduler retryScheduler;

    explicit WebSetupFixture(const QStringList &script) {
        world.script(script);
        nav.window()->resize(1022, 700);
        nav.window()->show();
        services.content = nav.window()->centralWidget();
    }
    ~WebSetupFixture() {
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The manager for the printer, then the web-setup screen pushed over a start screen.
    std::shared_ptr<TVKNimboSetupViewController> start(bool check = false,
                                                       FakeLoader::Answer answer = FakeLoader::Answer::Never,
                                                       QList<TVKSoftwareComponent> listed = {}) {
        manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, world.environment());
        EXPECT_NE(manager, nullptr);
        auto screen = TVKNavigationChildController::make<TVKNimboSetupViewController>(
            context, manager, nullptr, check,
            [this, answer, listed](const QString &, const std::shared_ptr<ITVKPrinter> &) {
                loader = std::make_shared<FakeLoader>(answer, listed);
                return loader;
            });
        if (retryScheduler)
            screen->model().setRetryScheduler(retryScheduler);
        else
            screen->model().setRetryDelay(std::chrono::milliseconds(5));
        nav.applyInitialControllersStack({TVKNavigationChildController::make<RecordingScreen>("start")});
        nav.pushChildController(screen, false);
        return screen;
    }
    QStringList journal() const { return world.setupSequence().journal(); }
    bool journalHas(const QString &entry) const { return journal().contains(entry); }
    std::string top() const { return screenName(nav.topController()); }
    TVKNimboSetupViewController *webSetupTop() const {
        return dynamic_cast<TVKNimboSetupViewController *>(nav.topController().get());
    }
    TVKAlert *alert(TVKNimboSetupViewController *screen) const {
        return screen ? screen->errorAlert() : nullptr;
    }
    void settle() {
        EXPECT_TRUE(waitFor([&] { return !nav.isTransitionInProgress(); }));
    }
    QImage shot(const QString &name) {
        settle();
        QTest::qWait(TVKNimboSetupViewController::FadeMs + 100);
        return writeScreenshot(nav.window(), name);
    }
};

QAbstractButton *button(TVKAlert *alert, int index) {
    return alert && index < alert->orderedButtons().size() ? alert->orderedButtons().at(index) : nullptr;
}

} // namespace

// From the first task through a web-frame task and the software task to the next screen: a task
// in the screen that waits for Continue, a web frame over the main window, the software task
// handed to the software screen (a recording screen here: the full run on a virtual X server,
// WebSetupFullRunTest, goes through the real one), then (when the local stage ends) a new
// web-setup screen that finishes the software task and resolves on to the end of the sequence and
// the finish screen.
TEST(NimboSetupScreen, RunsTheOnlineSetupFromItsFirstTaskToTheNextScreen) {
    WebSetupFixture f({"progress:Contacting the setup service", "task:Welcome|view:Welcome|mode:1",
                       "task:NimboWebFrame|view:Sign in|modelessProgress:Saving|later|stopModelessProgress|"
                       "view:Register your printer|wait",
                       "task:SetupDeviceSoftware", "task:Supplies|view:Supplies", "end"});
    std::shared_ptr<TVKNimboSetupViewController> first = f.start();
    ASSERT_TRUE(
        waitFor([&] { return first->currentView() && first->currentView()->objectName() == "Welcome"; }));
    EXPECT_TRUE(first->view()->isAncestorOf(first->currentView()));
    ASSERT_TRUE(waitFor([&] { return first->model().isTaskCompleted(); }));
    EXPECT_TRUE(first->canContinue());
    EXPECT_TRUE(first->canGoBack());
    EXPECT_TRUE(first->progressView()->isHidden());
    f.shot(QStringLiteral("websetup-screen-task-view"));

    // Continue finishes the task and pushes a screen for the next one: a web frame.
    f.nav.onNextStepRequested();
    EXPECT_TRUE(f.journalHas("finish:Welcome"));
    ASSERT_TRUE(waitFor([&] { return f.webSetupTop() && f.webSetupTop() != first.get(); }));
    TVKNimboSetupViewController *second = f.webSetupTop();
    ASSERT_TRUE(waitFor([&] { return second->webFrameController() != nullptr; }));
    TVKNimboWebFrameViewController *frame = second->webFrameController();
    EXPECT_EQ(f.services.overlay, frame->view());
    EXPECT_EQ(frame->view()->size(),
              QSize(TVKNimboWebFrameViewController::ViewWidth, TVKNimboWebFrameViewController::ViewHeight));
    ASSERT_TRUE(waitFor([&] { return frame->contentView() && frame->progressView()->isHidden(); }));
    ASSERT_TRUE(waitFor([&] { return frame->contentView()->objectName() == "Register your printer"; }));
    EXPECT_EQ(f.services.overlaysShown, 1); // two views, one web frame
    EXPECT_FALSE(second->canGoBack());      // no Back while the web frame is shown
    EXPECT_TRUE(frame->isActive());
    EXPECT_TRUE(f.termination.isConfirmationForAppQuitRequired());
    f.shot(QStringLiteral("websetup-web-frame-over-main-window"));

    // The page is done: the next resolve hands the software task to the software screen, back
    // in the main window; leaving for the software screens cancels nothing.
    auto *page = dynamic_cast<ScriptedTaskController *>(second->model().taskController());
    ASSERT_NE(page, nullptr);
    page->completeNow(IKytoTaskController::Completed);
    ASSERT_TRUE(waitFor([&] { return f.top() == "software"; }));
    EXPECT_EQ(f.softwareScreens, 1);
    EXPECT_TRUE(f.manager->isSetupSoftwareStarted());
    EXPECT_TRUE(f.journalHas("start:SetupDeviceSoftware"));
    EXPECT_FALSE(f.journalHas("cancelResolve"));
    EXPECT_FALSE(f.journalHas("suspend:NimboWebFrame"));
    EXPECT_EQ(f.services.overlay, nullptr);
    EXPECT_FALSE(f.termination.isConfirmationForAppQuitRequired());

    // The local stage ends while the online setup has more tasks: the next web-setup screen
    // finishes the software task first, then hosts "Supplies" (mode 0: the next resolve follows
    // at once) and reaches the end of the sequence; a completed online task leads to the finish
    // screen, which gets the queue's device URI as the connect screen handed it (a DNS-SD
    // instance name in the host, which no URL host can hold).
    f.manager->taskHost()->setDeviceAttribute(QVariantList{QStringLiteral("register")},
                                              TVKNimboSetupManager::RequestedSetupCommandsAttribute,
                                              PrinterURI);
    const QString queueURI = QStringLiteral("dnssd://QZ%20Office%20B%C3%BCro._ipp._tcp.local./");
    f.manager->updatePrinterURL(queueURI, QStringLiteral("QZ_Office"));
    TVKNavigationChildControllerPtr next =
        TVKNimboSetupViewController::makeControllerForSetupCompletion(f.context, f.manager);
    ASSERT_NE(dynamic_cast<TVKNimboSetupViewController *>(next.get()), nullptr);
    f.nav.replaceTopWithChildController(next);
    ASSERT_TRUE(waitFor([&] { return f.journalHas("finish:SetupDeviceSoftware"); }));
    EXPECT_FALSE(f.manager->isSetupSoftwareStarted());
    ASSERT_TRUE(waitFor([&] {
        return dynamic_cast<TVKFinishConfigurationViewController *>(f.nav.topController().get()) != nullptr;
    }));
    auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(f.nav.topController().get());
    EXPECT_EQ(finish->model().printerURL(), queueURI);
    EXPECT_EQ(finish->model().printerQueueName(), QStringLiteral("QZ_Office"));
    EXPECT_TRUE(f.journalHas("start:Supplies"));
    EXPECT_GE(f.tracker.dispatches, 2); // each web-setup screen that left asked for a dispatch
}

// The web-setup family's first screen is the web-setup screen for the session's manager, which
// starts with the components check; without a manager in the session there is none.
TEST(NimboSetupScreen, FirstScreenOfTheFamily) {
    WebSetupFixture f({"end"});
    EXPECT_EQ(TVKWebSetupScreenFactory::makeFirstScreen(f.context), nullptr);
    f.manager = TVKNimboSetupManager::setupManagerWithPrinter(f.printer, f.world.environment());
    f.session.setSetupManager(f.manager);
    TVKNavigationChildControllerPtr first = TVKWebSetupScreenFactory::makeFirstScreen(f.context);
    auto *screen = dynamic_cast<TVKNimboSetupViewController *>(first.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->setupManager(), f.manager);
    EXPECT_TRUE(screen->model().checksForAvailableComponents());
}

// The web frame's "Skip to Software Download": with a hosted task the task is cancelled, and its
// completion returns to the main window and pops the screen; without one the online setup is
// skipped and the next task resolved.
TEST(NimboSetupScreen, SkipToSoftwareDownloadFromTheWebFrame) {
    {
        WebSetupFixture f({"task:NimboWebFrame|view:Account|wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->webFrameController() != nullptr; }));
        screen->model().webFrameDidRequestCancel();
        EXPECT_TRUE(f.journalHas("cancel:NimboWebFrame"));
        ASSERT_TRUE(waitFor([&] { return f.top() == "start"; }));
        EXPECT_EQ(f.services.overlay, nullptr);
        EXPECT_FALSE(f.termination.isConfirmationForAppQuitRequired());
    }
    {
        WebSetupFixture f({"wait", "task:SetupDeviceSoftware"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->model().isResolveInProgress(); }));
        screen->model().webFrameDidRequestCancel();
        EXPECT_TRUE(f.journalHas("skipOnlineSetup:false"));
        ASSERT_TRUE(waitFor([&] { return f.top() == "software"; }));
    }
}

// No internet connection (code 9): the listing decides which alert is offered; Continue Offline
// skips the online setup and goes to the software screen, the connect screen or the scan test
// (with the ink-and-paper screen in front when the plug-in left an out-of-box status); Cancel
// leaves the screen. Without a model name the resolve is retried a few times before the alert.
TEST(NimboSetupScreen, ConnectionErrorOffersContinuingOffline) {
    enum class Next { Software, Connect, ScanTest, HardwareSetup, Start };
    struct Row {
        const char *name;
        FakeLoader::Answer listing;
        QString model;
        bool airPrint;
        bool prints;
        bool outOfBoxStatus;
        int buttons; // of the alert shown
        int pressed; // index of the button the user presses
        Next next;
        bool skipped; // "skipOnlineSetup:true"
    };
    const std::vector<Row> rows = {
        {"listing answers: software available, Continue Offline", FakeLoader::Answer::Components,
         QStringLiteral("QZ Model 400"), false, true, false, 3, 1, Next::Software, true},
        {"listing fails, AirPrint printer: Continue Offline to the connect screen", FakeLoader::Answer::Error,
         QStringLiteral("QZ Model 400"), true, true, false, 3, 1, Next::Connect, true},
        {"listing fails, AirPrint scanner-only device: the scan test", FakeLoader::Answer::Error,
         QStringLiteral("QZ Model 400"), true, false, false, 3, 1, Next::ScanTest, true},
        {"out-of-box status: ink and paper first", FakeLoader::Answer::Error, QStringLiteral("QZ Model 400"),
         true, true, true, 3, 1, Next::HardwareSetup, true},
        {"listing answers, Cancel leaves the screen", FakeLoader::Answer::Components,
         QStringLiteral("QZ Model 400"), false, true, false, 3, 2, Next::Start, false},
        {"listing fails, no AirPrint: the plug-in's error unchanged, which leaves", FakeLoader::Answer::Error,
         QStringLiteral("QZ Model 400"), false, true, false, 1, 0, Next::Start, false},
        {"no model name: retried, then the alert", FakeLoader::Answer::Never, QString(), true, true, false, 3,
         1, Next::Connect, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const bool noModel = row.model.isEmpty();
        WebSetupFixture f(noModel ? QStringList{"error:9", "error:9", "error:9", "error:9", "end"}
                                  : QStringList{"error:9", "end"});
        f.printer->model = row.model;
        f.printer->airPrint = row.airPrint;
        f.printer->prints = row.prints;
        std::shared_ptr<TVKNimboSetupViewController> screen =
            f.start(false, row.listing, {essentials("1.0")});
        if (row.outOfBoxStatus)
            f.manager->taskHost()->setDeviceAttribute(
                QStringLiteral("ready"), TVKNimboSetupModel::OutOfBoxStatusAttribute, PrinterURI);
        ASSERT_TRUE(waitFor([&] { return f.alert(screen.get()) != nullptr; }));
        TVKAlert *alert = f.alert(screen.get());
        EXPECT_EQ(alert->orderedButtons().size(), row.buttons);
        if (row.buttons == 3) {
            EXPECT_EQ(alert->messageText(), "Cannot establish connection for online setup.");
            EXPECT_EQ(alert->orderedButtons().at(1)->text(), "Continue Offline");
            EXPECT_EQ(alert->informativeText().contains("AirPrint"),
                      row.listing != FakeLoader::Answer::Components);
        }
        if (noModel) {
            EXPECT_EQ(f.loader, nullptr); // the listing cannot be asked without a model
            EXPECT_EQ(screen->model().connectionRetries(), 0);
        }
        if (row.listing == FakeLoader::Answer::Components && row.next == Next::Software)
            writeScreenshot(alert, QStringLiteral("websetup-connection-alert"));
        QPointer<TVKNimboSetupViewController> alive(screen.get());
        screen.reset();
        button(alert, row.pressed)->click();
        EXPECT_EQ(f.journalHas("skipOnlineSetup:true"), row.skipped);
        switch (row.next) {
        case Next::Software:
            EXPECT_TRUE(waitFor([&] { return f.top() == "software"; }));
            break;
        case Next::Connect:
            EXPECT_TRUE(waitFor([&] {
                return dynamic_cast<TVKConnectToDeviceController *>(f.nav.topController().get()) != nullptr;
            }));
            break;
        case Next::ScanTest:
            EXPECT_TRUE(waitFor([&] {
                return dynamic_cast<TVKScanTestPageController *>(f.nav.topController().get()) != nullptr;
            }));
            break;
        case Next::HardwareSetup:
            EXPECT_TRUE(waitFor([&] {
                return dynamic_cast<TVKHardwareSetupViewController *>(f.nav.topController().get()) != nullptr;
            }));
            break;
        case Next::Start:
            EXPECT_TRUE(waitFor([&] { return f.top() == "start"; }));
            break;
        }
    }
}

// The listing brings newer essential software than the process has loaded: the restart alert,
// whose Continue relaunches with the device's stage saved; an older listing resolves on.
TEST(NimboSetupScreen, NewerEssentialSoftwareAsksForARestart) {
    const QList<TVKSoftwareComponent> saved = TVKNimboSetupManager::loadedComponents();
    TVKNimboSetupManager::loadedComponents() = {essentials("3.1")};
    {
        WebSetupFixture f({"task:Welcome|view:Welcome|wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen =
            f.start(true, FakeLoader::Answer::Components, {essentials("3.10")});
        ASSERT_TRUE(waitFor([&] { return f.alert(screen.get()) != nullptr; }));
        EXPECT_EQ(f.loader->starts, 1);
        EXPECT_FALSE(screen->model().checksForAvailableComponents());
        TVKAlert *alert = f.alert(screen.get());
        EXPECT_EQ(alert->messageText(), "Pravon Needs To Be Restarted");
        EXPECT_TRUE(f.relaunched.empty());
        EXPECT_FALSE(f.journalHas("start:Welcome")); // the online setup waits
        writeScreenshot(alert, QStringLiteral("websetup-restart-alert"));
        button(alert, 0)->click();
        ASSERT_EQ(f.relaunched.size(), 1u);
        EXPECT_EQ(f.relaunched.front(), std::static_pointer_cast<ITVKPrinter>(f.printer));
    }
    {
        WebSetupFixture f({"task:Welcome|view:Welcome|wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen =
            f.start(true, FakeLoader::Answer::Components, {essentials("3.0")});
        ASSERT_TRUE(waitFor([&] { return f.journalHas("start:Welcome"); }));
        EXPECT_EQ(f.alert(screen.get()), nullptr);
        EXPECT_TRUE(f.relaunched.empty());
    }
    TVKNimboSetupManager::loadedComponents() = saved;
}

// Another error of the plug-in is shown with its own options: a recovery attempter that takes
// over keeps the screen; without one the screen is left.
TEST(NimboSetupScreen, PlugInErrorsWithAndWithoutRecovery) {
    {
        WebSetupFixture f({"error:5:recover"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return f.alert(screen.get()) != nullptr; }));
        TVKAlert *alert = f.alert(screen.get());
        EXPECT_EQ(alert->messageText(), "The setup stopped.");
        ASSERT_EQ(alert->orderedButtons().size(), 2);
        button(alert, 0)->click();
        EXPECT_TRUE(f.journalHas("recover:5:1000"));
        QTest::qWait(50);
        EXPECT_EQ(f.webSetupTop(), screen.get());
    }
    {
        WebSetupFixture f({"error:5"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return f.alert(screen.get()) != nullptr; }));
        button(f.alert(screen.get()), 0)->click();
        EXPECT_TRUE(waitFor([&] { return f.top() == "start"; }));
    }
}

// Leaving the screen while a resolve runs cancels it; leaving it while a task runs suspends the
// task; coming back to a task that waits for Continue starts it again with the screen as host.
TEST(NimboSetupScreen, LeavingAndComingBack) {
    {
        WebSetupFixture f({"wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->model().isResolveInProgress(); }));
        EXPECT_EQ(screen->progressText()->text(), "Gathering device information...");
        f.nav.onPreviousStepRequested();
        EXPECT_TRUE(waitFor([&] { return f.journalHas("cancelResolve"); }));
        EXPECT_TRUE(waitFor([&] { return f.top() == "start"; }));
    }
    {
        WebSetupFixture f({"task:Welcome|view:Welcome|wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->currentView() != nullptr; }));
        f.nav.onPreviousStepRequested();
        EXPECT_TRUE(waitFor([&] { return f.journalHas("suspend:Welcome"); }));
    }
    {
        WebSetupFixture f({"task:Welcome|view:Welcome|mode:1", "task:Next|view:Next|wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->model().isTaskCompleted(); }));
        f.nav.onNextStepRequested();
        ASSERT_TRUE(waitFor([&] { return f.journalHas("start:Next"); }));
        f.settle();
        f.nav.onPreviousStepRequested();
        ASSERT_TRUE(waitFor([&] { return f.webSetupTop() == screen.get(); }));
        EXPECT_TRUE(waitFor([&] { return f.journal().count(QStringLiteral("start:Welcome")) == 2; }));
        EXPECT_TRUE(waitFor([&] { return screen->model().isTaskCompleted(); }));
    }
}

namespace {

// What the screen shows of a task view: whether it is the one on screen, kept by the view host
// after being taken out, shown, still fading, filling the screen.
QString viewState(const TVKNimboSetupViewController &s, const QPointer<QWidget> &view, const QString &name) {
    if (!view)
        return name + QStringLiteral(": gone");
    QString state =
        name + (s.currentView() == view ? QStringLiteral(": on screen") : QStringLiteral(": off screen"));
    if (s.keepsTakenOutView(view))
        state += QStringLiteral(", kept");
    state += view->isVisible()  ? QStringLiteral(", visible")
             : view->isHidden() ? QStringLiteral(", hidden")
                                : QStringLiteral(", not visible");
    if (view->graphicsEffect())
        state += QStringLiteral(", fading");
    if (view->parentWidget() && view->size() == view->parentWidget()->size())
        state += QStringLiteral(", filling");
    return state;
}

QString nameOnScreen(const TVKNimboSetupViewController &s) {
    return QStringLiteral("on screen: ") +
           (s.currentView() ? s.currentView()->objectName() : QStringLiteral("none"));
}

} // namespace

// The view host's operations, each with what the user sees and the handler's answers; the first
// two rows note what the screen showed at each step instead.
TEST(NimboSetupScreen, ViewHostOperations) {
    struct Row {
        const char *name;
        std::function<void(WebSetupFixture &, TVKNimboSetupViewController &, QStringList &)> act;
        QStringList answers;
    };
    auto keep = [](QStringList &answers, const QString &prefix) {
        return [&answers, prefix](int response) { answers << prefix + QString::number(response); };
    };
    // Waits until the view has faded in and fills the screen (the state then says so, or not).
    const auto settled = [](const QPointer<QWidget> &view) {
        return waitFor([&] {
            return view && !view->graphicsEffect() && view->parentWidget() &&
                   view->size() == view->parentWidget()->size();
        });
    };
    const std::vector<Row> rows = {
        {"a task view fills the screen; the same view again is not faded in again; a view taken out "
         "is kept, hidden, and shown again when handed over again",
         [settled](WebSetupFixture &, TVKNimboSetupViewController &s, QStringList &seen) {
             QPointer<QWidget> page = ScriptedTaskController::makePage(QStringLiteral("Page"));
             s.transitionToView(page, QStringLiteral("Page"));
             seen << nameOnScreen(s);
             settled(page);
             seen << viewState(s, page, QStringLiteral("Page"));
             s.transitionToView(page, QStringLiteral("Page"));
             seen << viewState(s, page, QStringLiteral("Page"));
             QPointer<QWidget> other = ScriptedTaskController::makePage(QStringLiteral("Other"));
             s.transitionToView(other, QString());
             seen << nameOnScreen(s);
             // After its fade the old view is out of the screen, hidden, and still the task's.
             waitFor([&] { return page && s.keepsTakenOutView(page); });
             seen << viewState(s, page, QStringLiteral("Page"));
             // The task goes back to its first page.
             s.transitionToView(page, QStringLiteral("Page"));
             waitFor([&] { return other && s.keepsTakenOutView(other); });
             settled(page);
             seen << viewState(s, page, QStringLiteral("Page"))
                  << viewState(s, other, QStringLiteral("Other"));
         },
         {"on screen: Page", "Page: on screen, visible, filling", "Page: on screen, visible, filling",
          "on screen: Other", "Page: off screen, kept, hidden", "Page: on screen, visible, filling",
          "Other: off screen, kept, hidden"}},
        {"a view handed over while the window is minimised waits until it is restored; of two such "
         "views the later one appears, the earlier is kept for its task",
         [settled](WebSetupFixture &f, TVKNimboSetupViewController &s, QStringList &seen) {
             f.nav.window()->showMinimized();
             ASSERT_TRUE(waitFor([&] { return f.nav.window()->isMinimized(); }));
             QPointer<QWidget> sooner = ScriptedTaskController::makePage(QStringLiteral("Sooner"));
             s.transitionToView(sooner, QStringLiteral("Sooner"));
             QPointer<QWidget> later = ScriptedTaskController::makePage(QStringLiteral("Later"));
             s.transitionToView(later, QStringLiteral("Later"));
             seen << nameOnScreen(s);
             f.nav.window()->showNormal();
             waitFor([&] { return s.currentView() == later; });
             settled(later);
             seen << viewState(s, later, QStringLiteral("Later"))
                  << viewState(s, sooner, QStringLiteral("Sooner"));
         },
         {"on screen: Welcome", "Later: on screen, visible, filling", "Sooner: off screen, kept, hidden"}},
        {"modal progress shows over the task view; stopping it tells its handler, once",
         [](WebSetupFixture &, TVKNimboSetupViewController &s, QStringList &answers) {
             s.startModalProgress(QStringLiteral("Saving..."), QStringLiteral("t"), QStringLiteral("Stop"),
                                  [&answers](int response) { answers << QString::number(response); });
             EXPECT_FALSE(s.progressView()->isHidden());
             EXPECT_EQ(s.progressText()->text(), "Saving...");
             EXPECT_TRUE(answers.isEmpty());
             s.stopModalProgress();
             EXPECT_TRUE(s.progressView()->isHidden());
             s.stopModalProgress();
         },
         {"-1000"}},
        {"an alert answers its button: 1000, 1001",
         [keep](WebSetupFixture &f, TVKNimboSetupViewController &s, QStringList &answers) {
             KytoError error{Error::make(KytoError::Domain, 3, QStringLiteral("Paper jam")),
                             {QStringLiteral("Retry"), QStringLiteral("Skip")},
                             {}};
             s.runAlertWithError(error, keep(answers, "alert:"));
             ASSERT_NE(f.alert(&s), nullptr);
             EXPECT_EQ(f.alert(&s)->messageText(), "Paper jam");
             button(f.alert(&s), 1)->click();
             s.runAlertWithError(error, keep(answers, "alert:"));
             button(f.alert(&s), 0)->click();
         },
         {"alert:1001", "alert:1000"}},
        {"dismissing: nothing without an alert; a shown one answers -1001; a second alert dismisses the "
         "first",
         [keep](WebSetupFixture &f, TVKNimboSetupViewController &s, QStringList &answers) {
             s.dismissAlert();
             KytoError error{Error::make(KytoError::Domain, 3, QStringLiteral("Paper jam")), {}, {}};
             s.runAlertWithError(error, keep(answers, "first:"));
             s.dismissAlert();
             EXPECT_EQ(f.alert(&s), nullptr);
             s.runAlertWithError(error, keep(answers, "second:"));
             s.runAlertWithError(error, keep(answers, "third:"));
             button(f.alert(&s), 0)->click();
             EXPECT_TRUE(TVKMainWindowSheets::sheetsOfWindow(f.nav.window()).isEmpty());
         },
         {"first:-1001", "second:-1001", "third:1000"}},
        {"informative text in an info window, with its title style; its completion when closed",
         [](WebSetupFixture &f, TVKNimboSetupViewController &s, QStringList &answers) {
             QTextDocument text;
             QTextCursor cursor(&text);
             QTextCharFormat title;
             title.setProperty(IKytoTaskViewHost::TextStyleProperty, IKytoTaskViewHost::TitleTextStyle);
             cursor.insertText(QStringLiteral("Ink"), title);
             cursor.insertText(QStringLiteral(" is low."), QTextCharFormat());
             s.viewHost().presentInformativeText(text,
                                                 [&answers] { answers << QStringLiteral("text closed"); });
             ASSERT_EQ(f.services.infoWindows.size(), 1u);
             EXPECT_EQ(f.services.infoWindows[0].title, "QZ Model 400");
             QTextDocument shown;
             shown.setHtml(f.services.infoWindows[0].text);
             EXPECT_EQ(shown.toPlainText(), "Ink is low.");
             EXPECT_TRUE(shown.begin().begin().fragment().charFormat().font().bold());
             EXPECT_TRUE(answers.isEmpty()); // not before the window closes
             f.services.close(0);
         },
         {"text closed"}},
        {"an info window still open when the screen goes is detached: its completion runs once, then",
         [](WebSetupFixture &f, TVKNimboSetupViewController &s, QStringList &answers) {
             QTextDocument text;
             text.setPlainText(QStringLiteral("Load paper."));
             s.viewHost().presentInformativeText(text,
                                                 [&answers] { answers << QStringLiteral("text detached"); });
             ASSERT_EQ(f.services.infoWindows.size(), 1u);
             EXPECT_EQ(s.infoWindowIdentifiers().size(), 1);
             EXPECT_TRUE(answers.isEmpty());
             f.nav.onPreviousStepRequested();
             ASSERT_TRUE(waitFor([&] { return f.top() == "start"; }));
             // Once the screen has disappeared.
             EXPECT_TRUE(waitFor([&] { return !answers.isEmpty(); }));
             EXPECT_TRUE(s.infoWindowIdentifiers().isEmpty());
             f.services.close(0); // the user closes it later: nothing more
         },
         {"text detached"}},
        {"an informative view in a sheet; its completion once, when OK is pressed",
         [](WebSetupFixture &f, TVKNimboSetupViewController &s, QStringList &answers) {
             s.viewHost().presentInformativeViewController(
                 ScriptedTaskController::makePage(QStringLiteral("Tips")),
                 [&answers] { answers << QStringLiteral("view closed"); });
             ASSERT_NE(s.informativeViewSheet(), nullptr);
             EXPECT_EQ(TVKMainWindowSheets::sheetsOfWindow(f.nav.window()).size(), 1);
             EXPECT_TRUE(answers.isEmpty());
             s.informativeViewSheet()->findChild<QDialogButtonBox *>()->buttons().value(0)->click();
             EXPECT_TRUE(
                 waitFor([&] { return TVKMainWindowSheets::sheetsOfWindow(f.nav.window()).isEmpty(); }));
         },
         {"view closed"}},
        {"a second informative view replaces the first, whose completion runs as dismissed; the sheet "
         "belongs to the window",
         [](WebSetupFixture &f, TVKNimboSetupViewController &s, QStringList &answers) {
             s.viewHost().presentInformativeViewController(
                 ScriptedTaskController::makePage(QStringLiteral("Tips")),
                 [&answers] { answers << QStringLiteral("first"); });
             QPointer<QDialog> first = s.informativeViewSheet();
             ASSERT_NE(first, nullptr);
             EXPECT_EQ(first->parentWidget(), f.nav.window());
             s.viewHost().presentInformativeViewController(
                 ScriptedTaskController::makePage(QStringLiteral("More")),
                 [&answers] { answers << QStringLiteral("second"); });
             EXPECT_EQ(answers, QStringList{QStringLiteral("first")});
             ASSERT_NE(s.informativeViewSheet(), nullptr);
             EXPECT_NE(s.informativeViewSheet(), first.data());
             EXPECT_EQ(s.informativeViewSheet()->parentWidget(), f.nav.window());
             s.informativeViewSheet()->findChild<QDialogButtonBox *>()->buttons().value(0)->click();
             EXPECT_TRUE(
                 waitFor([&] { return TVKMainWindowSheets::sheetsOfWindow(f.nav.window()).isEmpty(); }));
         },
         {"first", "second"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WebSetupFixture f({"readDeviceAttribute:NimboDeviceModel", "task:Welcome|view:Welcome|wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->currentView() != nullptr; }));
        f.settle();
        QStringList answers;
        row.act(f, *screen, answers);
        // One line each, so that a difference reads as text.
        EXPECT_EQ(answers.join(QLatin1Char('\n')).toStdString(),
                  row.answers.join(QLatin1Char('\n')).toStdString());
    }
}

// Informative text reaches the info window adjusted as the local setup-task screen adjusts it:
// styled runs in the info fonts; without styles every font enlarged by 1.23 (rounded up) and the
// paragraph's line-height multiple by 1.23 (rounded down).
TEST(NimboSetupScreen, InformativeTextIsAdjustedAsTheLocalScreenAdjustsIt) {
    WebSetupFixture f({"task:Welcome|view:Welcome|wait"});
    std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
    ASSERT_TRUE(waitFor([&] { return screen->currentView() != nullptr; }));
    const auto shownAt = [&](size_t window, int position) {
        QTextDocument shown;
        shown.setHtml(f.services.infoWindows.at(window).text);
        QTextCursor cursor(&shown);
        cursor.setPosition(position + 1);
        return std::make_pair(cursor.charFormat().font(), cursor.blockFormat());
    };

    QTextDocument plain;
    QTextCursor cursor(&plain);
    QTextBlockFormat spaced;
    spaced.setLineHeight(250, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(spaced);
    QTextCharFormat ten;
    ten.setFontPointSize(10);
    cursor.insertText(QStringLiteral("Small"), ten);
    screen->viewHost().presentInformativeText(plain, {});
    ASSERT_EQ(f.services.infoWindows.size(), 1u);
    const auto [font, block] = shownAt(0, 0);
    EXPECT_EQ(font.pointSizeF(), 13.0); // ceil(12.3)
    EXPECT_EQ(block.lineHeight(), 300); // floor(2.5 x 1.23) = 3
    EXPECT_EQ(f.services.infoWindows[0].text,
              TVKLocalSetupTaskController::adjustInformativeText(plain)->toHtml());

    QTextDocument styled;
    QTextCursor styledCursor(&styled);
    QTextCharFormat primary;
    primary.setProperty(IKytoTaskViewHost::TextStyleProperty, IKytoTaskViewHost::PrimaryTextStyle);
    primary.setFontPointSize(9);
    styledCursor.insertText(QStringLiteral("Body"), primary);
    screen->viewHost().presentInformativeText(styled, {});
    ASSERT_EQ(f.services.infoWindows.size(), 2u);
    EXPECT_EQ(shownAt(1, 0).first.pointSizeF(), 14.0);
    EXPECT_EQ(f.services.infoWindows[1].text,
              TVKLocalSetupTaskController::adjustInformativeText(styled)->toHtml());
}

// Two challenges at once (one from the resolve, one from the task): the second waits until the
// first is answered, each is answered exactly once; those left when the screen goes are cancelled.
TEST(NimboSetupScreen, EveryCredentialsChallengeIsAnsweredOnce) {
    {
        WebSetupFixture f({"credentials:alice", "task:Welcome|view:Welcome|credentials:bob|wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->userCredentialsController() != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return f.journalHas("start:Welcome"); }));
        EXPECT_EQ(screen->waitingChallenges(), 1u);
        TVKUserCredentialsSheetController *sheet = screen->userCredentialsController();
        EXPECT_EQ(sheet->loginTextField()->text(), "alice");
        writeScreenshot(sheet->window(), QStringLiteral("websetup-credentials-sheet"));
        sheet->loginTextField()->setText(QStringLiteral("admin"));
        sheet->passwordTextField()->setText(QStringLiteral("secret"));
        sheet->OKButton()->click();
        EXPECT_TRUE(f.journalHas("credentials:alice:entered:admin:secret"));
        // The waiting one comes next.
        ASSERT_TRUE(waitFor([&] {
            return screen->userCredentialsController() && screen->userCredentialsController() != sheet;
        }));
        EXPECT_EQ(screen->userCredentialsController()->loginTextField()->text(), "bob");
        screen->userCredentialsController()->cancelButton()->click();
        EXPECT_TRUE(f.journalHas("credentials:bob:cancelled"));
        EXPECT_EQ(screen->userCredentialsController(), nullptr);
        EXPECT_TRUE(waitFor([&] { return TVKMainWindowSheets::sheetsOfWindow(f.nav.window()).isEmpty(); }));
    }
    {
        WebSetupFixture f({"credentials:carol", "credentials:dave", "wait"});
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return screen->waitingChallenges() == 1u; }));
        f.navigation.reset();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(f.journalHas("credentials:carol:cancelled"));
        EXPECT_TRUE(f.journalHas("credentials:dave:cancelled"));
    }
    const QStringList journal = WebSetupTestEnvironment::shared().setupSequence().journal();
    for (const QString &entry : journal) {
        EXPECT_FALSE(entry.endsWith(":answeredAgain")) << entry.toStdString();
        EXPECT_FALSE(entry.endsWith(":unanswered")) << entry.toStdString();
    }
}

// A task may show one of its views again (going back within its pages, or started again when
// the user comes back to the screen): the screen keeps a view it took out, after the fade and
// when it disappears, so that the pointer the task holds stays valid.
TEST(NimboSetupScreen, AViewTakenOutStaysValidForItsTask) {
    WebSetupFixture f({"task:Welcome|view:Welcome|wait"});
    std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
    ASSERT_TRUE(waitFor([&] { return screen->currentView() != nullptr; }));
    f.settle();
    QPointer<QWidget> first = ScriptedTaskController::makePage(QStringLiteral("First"));
    screen->transitionToView(first, QStringLiteral("First"));
    ASSERT_TRUE(waitFor([&] { return first && first->graphicsEffect() == nullptr; }));
    QPointer<QWidget> second = ScriptedTaskController::makePage(QStringLiteral("Second"));
    screen->transitionToView(second, QStringLiteral("Second"));
    // The fade ends (the entering view loses its effect as the leaving one is taken out), however
    // long a loaded machine takes: a fixed wait let the next screen cover this one mid-fade.
    ASSERT_TRUE(waitFor([&] { return second && second->graphicsEffect() == nullptr; }));
    EXPECT_TRUE(first) << "the host deleted a view its task may show again";

    // Another screen covers this one: its view is taken out, kept; coming back shows it again.
    f.nav.pushChildController(TVKNavigationChildController::make<RecordingScreen>("over"), false);
    f.settle();
    ASSERT_TRUE(waitFor([&] { return f.top() == "over"; }));
    ASSERT_TRUE(second) << "the host deleted its view when it disappeared";
    EXPECT_TRUE(screen->keepsTakenOutView(second));
    EXPECT_EQ(screen->currentView(), nullptr);
    f.nav.onPreviousStepRequested();
    ASSERT_TRUE(waitFor([&] { return f.webSetupTop() == screen.get(); }));
    screen->transitionToView(second, QStringLiteral("Second"));
    EXPECT_TRUE(waitFor([&] { return second && second->isVisible() && screen->currentView() == second; }));

    // The task ends: the views it took back are released, the one shown stays with the screen.
    ASSERT_TRUE(first);
    EXPECT_TRUE(screen->keepsTakenOutView(first));
    auto *task = dynamic_cast<ScriptedTaskController *>(screen->model().taskController());
    ASSERT_NE(task, nullptr);
    task->completeNow(IKytoTaskController::Completed);
    EXPECT_TRUE(waitFor([&] { return !first; })) << "a view taken out outlived its task";
    EXPECT_TRUE(second);
}

// Every progress handler a task hands over is answered: one replaced by a later progress, too.
TEST(NimboSetupScreen, AReplacedProgressHandlerIsAnswered) {
    WebSetupFixture f({"task:Welcome|view:Welcome|wait"});
    std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
    ASSERT_TRUE(waitFor([&] { return screen->currentView() != nullptr; }));
    f.settle();
    QStringList answers;
    const auto keep = [&answers](const QString &name) {
        return [&answers, name](int r) { answers << name + ":" + QString::number(r); };
    };
    screen->startModalProgress(QStringLiteral("One"), {}, {}, keep("first"));
    screen->startModalProgress(QStringLiteral("Two"), {}, {}, keep("second"));
    EXPECT_EQ(answers, QStringList{"first:-1000"}); // answered when replaced
    screen->startModelessProgress(QStringLiteral("Three"), {}, {}, keep("third"));
    screen->stopModalProgress();
    EXPECT_EQ(answers, (QStringList{"first:-1000", "second:-1000", "third:-1000"}));
}

// Without a model name the listing cannot be asked: a connection error is retried exactly three
// times, each after twice the delay of the one before, then the connection alert shows.
TEST(NimboSetupScreen, ConnectionErrorWithoutModelIsRetriedAFewTimesLaterAndLater) {
    WebSetupFixture f({"mark:resolve", "error:9", "mark:resolve", "error:9", "mark:resolve", "error:9",
                       "mark:resolve", "error:9", "mark:resolve", "error:9", "mark:resolve", "end"});
    std::vector<Seconds> delays;
    std::vector<std::function<void()>> retries;
    f.retryScheduler = [&](Seconds delay, std::function<void()> retry) {
        delays.push_back(delay);
        retries.push_back(std::move(retry));
    };
    f.printer->model = QString();
    f.printer->airPrint = true;
    std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
    const auto resolves = [&] { return f.journal().count(QStringLiteral("mark:resolve")); };
    for (int retry = 0; retry < TVKNimboSetupModel::MaxConnectionRetriesWithoutModel; ++retry) {
        SCOPED_TRACE(retry);
        ASSERT_TRUE(waitFor([&] { return retries.size() == size_t(retry + 1); }));
        EXPECT_EQ(resolves(), retry + 1);
        EXPECT_EQ(f.alert(screen.get()), nullptr); // not yet
        std::function<void()> again = std::exchange(retries.back(), nullptr);
        again();
    }
    ASSERT_TRUE(waitFor([&] { return f.alert(screen.get()) != nullptr; }));
    EXPECT_EQ(f.alert(screen.get())->messageText(), "Cannot establish connection for online setup.");
    EXPECT_EQ(resolves(), 1 + TVKNimboSetupModel::MaxConnectionRetriesWithoutModel);
    const Seconds first = TVKNimboSetupModel::DefaultRetryDelay;
    EXPECT_EQ(delays, (std::vector<Seconds>{first, first * 2, first * 4}));
    EXPECT_EQ(f.loader, nullptr);
}

// The setup sequence answers no task, and is not completed, while some online tasks are done: the
// web-setup screen that follows resolves again; answering nothing again, it shows the generic
// error and leaves instead of making web-setup screens for ever.
TEST(NimboSetupScreen, EmptyResolvesDoNotReplaceTheScreenForEver) {
    WebSetupFixture f({"later", "mark:resolve", "none", "mark:resolve", "none", "mark:resolve", "none",
                       "mark:resolve", "none", "end"});
    std::shared_ptr<TVKNimboSetupViewController> first = f.start();
    // An online task is done (before the first resolve answers, on a later turn).
    f.manager->taskHost()->setDeviceAttribute(QVariantList{QStringLiteral("register")},
                                              TVKNimboSetupManager::RequestedSetupCommandsAttribute,
                                              PrinterURI);
    // The first empty answer: one new web-setup screen.
    ASSERT_TRUE(waitFor([&] { return f.webSetupTop() && f.webSetupTop() != first.get(); }));
    QPointer<TVKNimboSetupViewController> second(f.webSetupTop());
    EXPECT_TRUE(second->model().followsEmptyResolve());
    // Its own empty answer: the generic error instead of a third screen.
    ASSERT_TRUE(waitFor([&] { return !second || f.alert(second) != nullptr; }));
    ASSERT_TRUE(second) << "the second screen was replaced by another one";
    EXPECT_EQ(f.alert(second)->messageText(), "The operation couldn't be completed.");
    EXPECT_EQ(f.journal().count(QStringLiteral("mark:resolve")), 2);
    EXPECT_EQ(f.webSetupTop(), second);
    button(f.alert(second), 0)->click();
    EXPECT_TRUE(waitFor([&] { return f.top() == "start"; }));
    EXPECT_EQ(f.journal().count(QStringLiteral("mark:resolve")), 2);
    EXPECT_EQ(f.softwareScreens, 0);
}

// A plug-in that completes twice changes nothing the second time: a resolve that completes again
// (with another task) leaves the hosted task and its view in place; a task that waits for
// Continue and is then cancelled by a second completion keeps the screen.
TEST(NimboSetupScreen, APlugInThatCompletesTwiceChangesNothingTheSecondTime) {
    struct Row {
        const char *name;
        QStringList script;
        QString journaled; // the misbehaviour, once it happened
    };
    const std::vector<Row> rows = {
        {"the resolve completes again", {"repeat", "task:Welcome|view:Welcome|wait"}, "repeatResolve"},
        {"a task completed, then cancelled",
         {"task:Welcome|mode:1|view:Welcome|completeTwice:1:-1"},
         "completeAgain:Welcome"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WebSetupFixture f(row.script);
        std::shared_ptr<TVKNimboSetupViewController> screen = f.start();
        ASSERT_TRUE(waitFor([&] { return f.journalHas(row.journaled); }));
        QTest::qWait(50);
        EXPECT_FALSE(f.journalHas("start:Repeated"));
        EXPECT_FALSE(f.journalHas("cancel:Welcome"));
        ASSERT_NE(screen->model().taskController(), nullptr);
        EXPECT_EQ(screen->model().taskController()->taskIdentifier(), "Welcome");
        ASSERT_TRUE(waitFor([&] { return screen->currentView() != nullptr; }));
        EXPECT_EQ(screen->currentView()->objectName(), "Welcome");
        f.settle();
        EXPECT_EQ(f.webSetupTop(), screen.get()) << "the screen stays";
    }
}
