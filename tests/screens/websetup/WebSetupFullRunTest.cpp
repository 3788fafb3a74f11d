// The online setup end to end in the main window, on a virtual X server inside the isolated network
// (tests/screens/websetup/on-virtual-display): driven by the scripted plug-ins and by the user's
// clicks and keys, from the first online task through a web-frame task and the software task,
// which the real software management screen takes over against the simulated listing service
// (the listing_sim peer, tests/sim/listing/run-listing.json), into the local setup-task screen and
// on to the screen the chain names after it. Screenshots in test-output/screenshots/.
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"
#include "screens/software/TVKSoftwareScreenFactory.h"
#include "screens/software/model/TVKSoftwareManagementModel.h"
#include "screens/websetup/TVKLocalSetupTaskController.h"
#include "screens/websetup/TVKNimboSetupViewController.h"
#include "screens/websetup/TVKNimboWebFrameViewController.h"
#include "screens/websetup/TVKWebSetupScreenFactory.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "tests/screens/websetup/ProgramListing.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/websetup/WebSetupWindowServices.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "tests/websetup/plugins/IScriptedTaskDriver.h"
#include "tests/websetup/plugins/ScriptedTaskController.h"
#include "websetup/TVKNimboSetupManager.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QGuiApplication>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// The device: a model the listing service offers one optional package for, at an address of the
// namespace's loopback where nothing answers.
const QString DeviceURI = QStringLiteral("ipp://127.0.0.1:9/ipp/print");
const QString DeviceModel = QStringLiteral("QZ Model 450");

// The listing service peer's log, where it writes a line per listing request it is asked.
QString listingLogFile() {
    const QString logs = qEnvironmentVariable("PRAVON_PEER_LOGS");
    return logs.isEmpty() ? QString() : logs + QStringLiteral("/listing-sim.log");
}
int listingRequestsFor(const QString &model) {
    QFile log(listingLogFile());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count(
        (QStringLiteral("listing request: lc=en cc=us ModelName=") + model + QLatin1Char('\n')).toUtf8()));
}

struct FullRun {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    RecordingUsageTracker tracker;
    TVKSetupSession session;
    TVKModelContext models{session, [this] {
                               TVKModelContext::Parts parts;
                               parts.makeComponentsListing = &test::programListing;
                               parts.makeSetupManagersCache =
                                   []() -> std::unique_ptr<ITVKNimboSetupManagersCache> {
                                   return std::make_unique<CurrentManagerCache>();
                               };
                               parts.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; };
                               return parts;
                           }()};
    OverlayWindowServices services;
    TVKScreenContext context{models, [this] {
                                 TVKScreenContext::Parts parts;
                                 parts.windowServices = &services;
                                 // The software screen for a manager, made as the application makes it.
                                 parts.makeSoftwareManagementScreen = &TVKSoftwareScreenFactory::makeScreenForSetupManager;
                                 return parts;
                             }()};
    TVKAppTerminationManager termination;
    std::unique_ptr<TVKNavigationController> navigation =
        std::make_unique<TVKNavigationController>(&termination);
    TVKNavigationController &nav = *navigation;
    std::shared_ptr<WebSetupPrinter> printer =
        WebSetupPrinter::make(DeviceURI, TVKPrinterLocationTypeBonjour);
    std::shared_ptr<TVKNimboSetupManager> manager;

    FullRun(const QStringList &setupSequence, const QStringList &localTask) {
        // The user's locale, and the listing service of the peers, as the run command points the
        // program at it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv(TVKDorskComponentsInfoLoader::ServiceURLEnvironmentVariable.toLatin1().constData(),
                QStringLiteral("http://127.0.0.1:%1/vornel/solutions/software/v3")
                    .arg(qEnvironmentVariable("LISTING_SIM_PORT", QStringLiteral("8611")))
                    .toLocal8Bit());
        printer->model = DeviceModel;
        world.script(setupSequence, localTask);
        nav.window()->resize(1022, 700);
        nav.window()->show();
        services.content = nav.window()->centralWidget();
    }
    ~FullRun() {
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv(TVKDorskComponentsInfoLoader::ServiceURLEnvironmentVariable.toLatin1().constData());
        QLocale::setDefault(QLocale::c());
    }

    // The web-setup screen for the device's manager, pushed over a start screen as the setup
    // screens push it (without the essential-software check, which this run does not reach).
    void start() {
        manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, world.environment(&tracker));
        ASSERT_NE(manager, nullptr);
        nav.applyInitialControllersStack({TVKNavigationChildController::make<RecordingScreen>("start")});
        nav.pushChildController(
            TVKNavigationChildController::make<TVKNimboSetupViewController>(context, manager, false), false);
    }

    template <typename Screen> Screen *top() const {
        return dynamic_cast<Screen *>(nav.topController().get());
    }
    QPushButton *continueButton() const {
        return nav.window()->findChild<QPushButton *>(QStringLiteral("continueButton"));
    }
    // Continue as the user presses it: a click on the toolbar's button once it is enabled.
    bool pressContinue() {
        QPushButton *button = continueButton();
        if (!button || !waitFor([&] { return button->isVisible() && button->isEnabled(); }))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    bool journalHas(const QString &entry) const { return world.setupSequence().journal().contains(entry); }
    bool localJournalHas(const QString &prefix) const {
        for (const QString &entry : world.localTask().journal())
            if (entry.startsWith(prefix))
                return true;
        return false;
    }
    IScriptedTaskDriver *localTask() const {
        auto *plugIn = dynamic_cast<IScriptedLocalTaskPlugIn *>(&world.localTask());
        return plugIn ? plugIn->interactiveTask() : nullptr;
    }
    void shot(const QString &name) {
        EXPECT_TRUE(waitFor([&] { return !nav.isTransitionInProgress(); }));
        QTest::qWait(TVKNimboSetupViewController::FadeMs + 100);
        writeScreenshot(nav.window(), name);
    }
};

} // namespace

// The whole road of the online setup in the window: the first task waits for Continue; the next
// task is a web page in the web frame over the main window, done when its own button is pressed;
// the software task is handed to the software management screen, which lists what the listing
// service offers for the model; the user unticks the optional package, so Continue skips the
// installation and leads into the local setup-task screen for the same manager; the local task's
// page, Continue, and the task's completion lead to the connect screen for the device, the screen
// the chain names after the local task.
TEST(WebSetupFullRun, FromTheFirstTaskThroughTheSoftwareScreenToTheScreenAfterTheLocalTask) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net (the listing service peer and a virtual X server)";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "not on the virtual X server";
    FullRun f({"progress:Contacting the setup service", "task:Welcome|view:Welcome|mode:1",
               "task:NimboWebFrame|view:Sign in|modelessProgress:Saving|later|stopModelessProgress|"
               "view:Register your printer|await:Register",
               "task:SetupDeviceSoftware", "end"},
              {"progress:Checking the device...", "later", "interactive:LocalSetup"});
    ASSERT_NO_FATAL_FAILURE(f.start());
    ASSERT_TRUE(waitFor([&] {
        return f.nav.window()->isVisible() && f.nav.window()->windowHandle()->isExposed();
    })) << "the main window was not mapped on the virtual X server";

    // The first task, in the web-setup screen itself; Continue finishes it.
    auto *first = f.top<TVKNimboSetupViewController>();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return first->currentView() && first->currentView()->objectName() == "Welcome"; }));
    EXPECT_TRUE(first->currentView()->isVisible());
    f.shot(QStringLiteral("websetup-full-run-1-first-task"));
    ASSERT_TRUE(f.pressContinue());
    EXPECT_TRUE(f.journalHas("finish:Welcome"));

    // The web-frame task: its page over the main window's content, done by its own button.
    ASSERT_TRUE(waitFor([&] {
        auto *screen = f.top<TVKNimboSetupViewController>();
        return screen && screen != first && screen->webFrameController() &&
               screen->webFrameController()->contentView() &&
               screen->webFrameController()->contentView()->objectName() == "Register your printer" &&
               screen->webFrameController()->progressView()->isHidden();
    }));
    TVKNimboWebFrameViewController *frame = f.top<TVKNimboSetupViewController>()->webFrameController();
    EXPECT_EQ(f.services.overlay, frame->view());
    EXPECT_TRUE(frame->view()->isVisible());
    EXPECT_TRUE(f.nav.window()->isAncestorOf(frame->view()));
    auto *registerButton = frame->view()->findChild<QPushButton *>(QStringLiteral("Register"));
    ASSERT_NE(registerButton, nullptr);
    ASSERT_TRUE(waitFor([&] { return registerButton->isVisible(); }));
    f.shot(QStringLiteral("websetup-full-run-2-web-frame"));
    const int requestsBefore = listingRequestsFor(DeviceModel);
    QTest::mouseClick(registerButton, Qt::LeftButton);

    // The software task: the web frame goes, the software management screen for the manager
    // takes the web-setup screen's place and asks the listing service for the model's list.
    ASSERT_TRUE(waitFor([&] { return f.top<TVKSoftwareManagementViewControllerPlus>() != nullptr; }));
    auto *software = f.top<TVKSoftwareManagementViewControllerPlus>();
    EXPECT_EQ(software->NimboSetupManager(), f.manager);
    EXPECT_TRUE(f.journalHas("start:SetupDeviceSoftware"));
    EXPECT_TRUE(f.manager->isSetupSoftwareStarted());
    EXPECT_EQ(f.services.overlay, nullptr);
    ASSERT_TRUE(waitFor([&] { return software->state() == TVKSoftwareManagementModel::SelectionShown; },
                        LongWaitLimitMs))
        << "the software screen's state: " << software->state();
    EXPECT_GT(listingRequestsFor(DeviceModel), requestsBefore)
        << "no listing request for " << DeviceModel.toStdString() << " in " << listingLogFile().toStdString();
    EXPECT_TRUE(f.manager->isQZSoftwareInstalled());

    // The listing's one package, optional and missing here: ticked, so Continue reads "Install".
    auto *list = software->container()->findChild<QListView *>(QStringLiteral("tableView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    QAbstractItemModel *rows = list->model();
    ASSERT_EQ(rows->rowCount(), 1);
    const QModelIndex scanDriver = rows->index(0, 0);
    EXPECT_TRUE(scanDriver.data().toString().startsWith(QStringLiteral("QZ Scan Driver")))
        << scanDriver.data().toString().toStdString();
    EXPECT_EQ(scanDriver.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(waitFor([&] { return f.continueButton()->text() == QStringLiteral("&Install"); }));
    f.shot(QStringLiteral("websetup-full-run-3-software"));
    // Unticked by keyboard: Continue now goes on without an installation.
    list->setFocus();
    list->setCurrentIndex(scanDriver);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(scanDriver.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ASSERT_TRUE(waitFor([&] { return f.continueButton()->text() == QStringLiteral("&Continue"); }));
    ASSERT_TRUE(f.pressContinue());

    // The local setup-task screen for the same manager: the local plug-in validates the device
    // and its task starts with the screen as its view host.
    ASSERT_TRUE(waitFor([&] { return f.top<TVKLocalSetupTaskController>() != nullptr; }))
        << "top: " << screenName(f.nav.topController());
    auto *local = f.top<TVKLocalSetupTaskController>();
    EXPECT_EQ(local->setupManager(), f.manager);
    ASSERT_TRUE(waitFor([&] { return f.localTask() && f.localTask()->viewHost(); }));
    EXPECT_TRUE(f.localJournalHas(QStringLiteral("validate:") + DeviceURI + QLatin1Char(':')))
        << f.world.localTask().journal().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(f.localJournalHas(QStringLiteral("start:LocalSetup")));
    IScriptedTaskDriver *task = f.localTask();
    QPointer<QWidget> page = ScriptedTaskController::makePage(QStringLiteral("Paper size"));
    task->viewHost()->transitionToView(page, QStringLiteral("Paper"));
    ASSERT_TRUE(
        waitFor([&] { return page && page->isVisible() && local->containerView()->isAncestorOf(page); }));
    task->setCanComplete(true);
    f.shot(QStringLiteral("websetup-full-run-4-local-task"));
    ASSERT_TRUE(f.pressContinue());
    EXPECT_EQ(task->performCompletes(), 1);
    task->complete(1);

    // The screen after the local task, as the software screen's chain named it: the connect
    // screen for the device and its manager, with no screen after it (a manager's setup ends
    // through the manager).
    ASSERT_TRUE(waitFor([&] { return f.top<TVKConnectToDeviceController>() != nullptr; }))
        << "top: " << screenName(f.nav.topController());
    auto *connect = f.top<TVKConnectToDeviceController>();
    EXPECT_EQ(connect->device(), f.printer);
    EXPECT_EQ(connect->NimboSetupManager(), f.manager);
    EXPECT_EQ(connect->nextController(), nullptr);
    EXPECT_TRUE(f.journalHas("start:SetupDeviceSoftware"));
    EXPECT_FALSE(f.journalHas("cancelResolve"));
    f.shot(QStringLiteral("websetup-full-run-5-after-local-task"));
}
