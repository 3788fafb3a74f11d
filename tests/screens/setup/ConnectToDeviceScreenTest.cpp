// The connect screen over a connection manager whose queue search reads a simulated print
// server: the queue it finds judged as a table (accepted: step 1 completed, step 2 open, Continue
// on; otherwise step 1 open with the queue's driver and match class), and Continue pushing the
// next screen with the queue handed to it; with a web-setup manager, what the setup task host
// and the manager give (scan support, printing protocols, the wanted driver, the screen after
// Continue) and what the manager hears. Screenshot in test-output/screenshots/.
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/ITVKChainedChildController.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConfigurationStepsContainer.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

const QString kQueue = QStringLiteral("QZ_Model_400");

QByteArray ppdFor(unsigned origin) {
    switch (origin) {
    case 3:
        return "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: \"application/vnd.cups-raster 0 " +
               TVKPPDParser::DefaultQZDriverFolder.toUtf8() + "filter/rastertoqz\"\n";
    case 2:
        return "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: \"image/urf 0 -\"\n";
    default:
        return "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n";
    }
}

// A connect screen whose connection manager searches a simulated print server holding, or not,
// the device's queue with the given driver, graded with the given match class.
struct ConnectFixture {
    std::shared_ptr<SimulatedPrintSystemBackend> system = std::make_shared<SimulatedPrintSystemBackend>();
    QueueLoadScript script;
    std::shared_ptr<SettablePrinter> device = SettablePrinter::make();
    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context{models, {}};

    ConnectFixture(std::optional<unsigned> origin, TVKQueueMatchResult match, QString printerURI = {}) {
        device->place = TVKPrinterLocationTypeBonjour;
        device->airPrint = true;
        if (!printerURI.isEmpty())
            device->uri = QUrl(printerURI);
        device->matchingBlock = [match](const TVKQueueFacts &q) {
            return q.identifier() == kQueue ? match : TVKQueueMatchNone;
        };
        if (origin) {
            SimulatedPrintSystemBackend::Queue queue;
            queue.printer.identifier = kQueue;
            queue.printer.name = QStringLiteral("QZ Model 400");
            queue.printer.deviceURI = QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./");
            queue.ppd = ppdFor(*origin);
            queue.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}};
            system->addQueue(queue);
            script.answer({kQueue});
        } else {
            script.answer({});
        }
    }

    std::shared_ptr<TVKConnectToDeviceController>
    make(TVKNavigationChildControllerPtr next = nullptr,
         std::shared_ptr<TVKNimboSetupManager> manager = nullptr) {
        return TVKNavigationChildController::make<TVKConnectToDeviceController>(
            context, device, std::move(manager), std::move(next),
            [this](std::shared_ptr<ITVKPrinter> d, bool airPrint, std::optional<bool> scans) {
                return TVKDeviceConnectionManager::make(d, airPrint, scans, {}, [this](TVKQueueMatchingBlock block) {
                    return TVKDeviceQueueSearcher::make(std::move(block), script.factory(), system);
                });
            });
    }
};

// A device that asks for the printing protocols the setup found.
struct ProtocolsPrinter : SettablePrinter {
    std::optional<QStringList> protocols;
    bool respondsTo(OptionalMember member) const override {
        return member == OptionalMember::NeedsPrintingProtocolsSupportInfo ||
               member == OptionalMember::SupportedPrintingProtocols || SettablePrinter::respondsTo(member);
    }
    bool needsPrintingProtocolsSupportInfo() const override { return true; }
    QStringList supportedPrintingProtocols() const override { return protocols.value_or(QStringList()); }
    void setSupportedPrintingProtocols(const QStringList &list) override { protocols = list; }
};

// A finished online setup for the device URIs given.
struct FinishedSession : INimboSetupSession {
    QStringList uris;
    explicit FinishedSession(QStringList deviceURIs) : uris(std::move(deviceURIs)) {}
    void resolveNextTask(Progress, Credentials, Resolved) override {}
    void cancelResolve() override {}
    void skipOnlineSetup(bool) override {}
    bool isSetupCompleted() const override { return true; }
    QList<QUrl> requestedURLsToOpen() const override { return {}; }
    QStringList deviceURIs() const override { return uris; }
    void shutDown() override {}
    void waitForShuttingDown(std::function<void()> completion) override { completion(); }
};

// Shows the screen and lets it settle: both steps' look and Continue follow the first result.
bool settles(TVKConnectToDeviceController &screen) {
    return waitFor([&] { return screen.openedStepController() != nullptr; }, LongWaitLimitMs);
}

} // namespace

TEST(ConnectToDeviceScreen, JudgesTheQueueItFinds) {
    struct Case {
        const char *name;
        std::optional<unsigned> origin;
        TVKQueueMatchResult match;
        bool warned;
        bool accepted;
    };
    const Case cases[] = {
        {"the maker's driver", 3u, TVKQueueMatchThisDevice, false, true},
        {"the maker's driver, needing an update, its service gone", 3u, TVKQueueMatchThisDeviceRedo, false, false},
        {"the AirPrint driver, not wanted", 2u, TVKQueueMatchThisDevice, false, false},
        {"a generic driver", 1u, TVKQueueMatchThisDevice, false, false},
        {"the AirPrint driver, kept before for this device", 2u, TVKQueueMatchThisDevice, true, true},
        {"a likely queue with the maker's driver", 3u, TVKQueueMatchSameModel, false, true},
        {"no queue", std::nullopt, TVKQueueMatchNone, false, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uri = QStringLiteral("ipp://judged-%1.local/ipp/print").arg(++round);
        ConnectFixture fixture(c.origin, c.match, uri);
        auto screen = fixture.make();
        if (c.warned) {
            // The user kept the current driver on an earlier connect screen for this device.
            screen->deviceQueueSetupStepControllerDidRequestUseCurrentDriver(screen->queueSetupController());
            screen.reset();
            screen = fixture.make();
        }
        QWidget *view = screen->view();
        view->resize(720, 560);
        view->show();
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->queueSetupController()->progressState(), 1u);
        EXPECT_FALSE(screen->canContinue());
        screen->viewDidAppear(false);
        ASSERT_TRUE(settles(*screen));
        auto *step1 = screen->queueSetupController();
        auto *step2 = screen->testPageController();
        if (c.accepted) {
            EXPECT_EQ(step1->progressState(), 2u);
            EXPECT_EQ(screen->openedStepController(), step2);
            EXPECT_TRUE(screen->canContinue());
            EXPECT_EQ(step2->printer(), kQueue);
            EXPECT_EQ(screen->stepsContainer()->displayedStepIndex(), 1u);
        } else {
            EXPECT_EQ(step1->progressState(), 0u);
            EXPECT_EQ(screen->openedStepController(), step1);
            EXPECT_FALSE(screen->canContinue());
            EXPECT_EQ(step1->driverOrigin(), c.origin.value_or(0));
            EXPECT_EQ(step1->queueMatchResult(), c.origin ? qint64(c.match) : 0);
            EXPECT_EQ(screen->stepsContainer()->displayedStepIndex(), 0u);
        }
        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
        EXPECT_FALSE(screen->connectionManager()->isRunning());
    }
}

TEST(ConnectToDeviceScreen, KeepingTheDriverOpensTheTestPageAndTheQueueGoesToTheFinishScreen) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice, QStringLiteral("ipp://kept.local/ipp/print"));
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        fixture.context, fixture.device, true);
    auto screen = fixture.make(finish);
    QWidget *view = screen->view();
    view->resize(720, 560);
    view->show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(settles(*screen));
    auto *step1 = screen->queueSetupController();
    ASSERT_EQ(screen->openedStepController(), step1);
    // The queue found is handed down at once, by its identifier.
    EXPECT_EQ(finish->model().printerURL(), QUrl(QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./")));
    EXPECT_EQ(finish->model().printerQueueName(), kQueue);
    ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && step1->useCurrentDriverButton()->isVisible(); },
                        LongWaitLimitMs));
    writeScreenshot(view, QStringLiteral("setup-connect-queue-step"));
    // The keep button is reachable by keyboard.
    EXPECT_TRUE(step1->useCurrentDriverButton()->focusPolicy() & Qt::TabFocus);
    step1->useCurrentDriverButton()->click();
    EXPECT_EQ(step1->progressState(), 2u);
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, LongWaitLimitMs));
    EXPECT_EQ(screen->openedStepController(), screen->testPageController());
    ASSERT_TRUE(waitFor([&] { return screen->testPageController()->isContentVisible(); }, LongWaitLimitMs));
    writeScreenshot(view, QStringLiteral("setup-connect"));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
}

// A screen between the connect screen and the finish screen (the reminders screen on the
// software road): made with its next screen.
struct ChainedScreen : RecordingScreen, ITVKChainedChildController {
    ChainedScreen(TVKNavigationChildControllerPtr next) : RecordingScreen("between"), next_(std::move(next)) {}
    TVKNavigationChildControllerPtr chainedNextController() const override { return next_; }
    TVKNavigationChildControllerPtr next_;
};

// The queue found reaches the finish screen also through the screens between, the way the
// software road chains connect, reminders and finish.
TEST(ConnectToDeviceScreen, TheQueueReachesTheFinishScreenThroughTheScreensBetween) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice, QStringLiteral("ipp://kept.local/ipp/print"));
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        fixture.context, fixture.device, true);
    auto between = TVKNavigationChildController::make<ChainedScreen>(
        TVKNavigationChildController::make<ChainedScreen>(finish));
    auto screen = fixture.make(between);
    screen->view()->resize(720, 560);
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(settles(*screen));
    EXPECT_EQ(finish->model().printerQueueName(), kQueue);
    EXPECT_EQ(finish->model().printerURL(), QUrl(QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./")));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
}

TEST(ConnectToDeviceScreen, AFailedCreationGivesTheButtonsBackWithTheConnectionAlert) {
    // A program that cannot make queues fails every creation.
    ConnectFixture fixture(std::nullopt, TVKQueueMatchNone, QStringLiteral("ipp://failing.local/ipp/print"));
    auto screen = fixture.make();
    QWidget window;
    window.resize(720, 560);
    screen->view()->setParent(&window);
    screen->view()->resize(720, 560);
    window.show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(settles(*screen));
    auto *step1 = screen->queueSetupController();
    ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && step1->addDeviceButton()->isVisible(); },
                        LongWaitLimitMs));
    EXPECT_TRUE(step1->addDeviceButton()->focusPolicy() & Qt::TabFocus);
    step1->addDeviceButton()->click();
    EXPECT_TRUE(screen->userRequestedNewQueueCreation());
    EXPECT_EQ(screen->deviceQueueProcessor(), nullptr);
    ASSERT_NE(screen->problemsWithConnectionAlert(), nullptr);
    EXPECT_EQ(screen->problemsWithConnectionAlert()->text(), QStringLiteral("Unable to communicate with the device."));
    EXPECT_EQ(screen->QZSoftwareInstalledImproperAlert(), nullptr);
    EXPECT_TRUE(step1->addDeviceButton()->isEnabled());
    // The queue search goes on.
    EXPECT_TRUE(screen->connectionManager()->queueSearcher()->isTracking());
    // The alert's button dismisses it.
    screen->problemsWithConnectionAlert()->buttons().front()->click();
    EXPECT_TRUE(waitFor([&] { return screen->problemsWithConnectionAlert() == nullptr; }, LongWaitLimitMs));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    // The view goes with the screen (deleted later, from the event loop), not with this window.
    screen->view()->setParent(nullptr);
}

// With the device's web-setup manager: the task host's attributes are read over the session's
// device URIs (the first one that has a value counts), the maker's software missing makes the
// AirPrint driver the wanted one, so the AirPrint queue is accepted; the manager learns the
// queue, the end of the software step and of the local stage, and names the screen after
// Continue (the finish screen of its finished setup).
TEST(ConnectToDeviceScreen, TheWebSetupManagerGivesTheScreenWhatTheSetupFound) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice);
    auto device = std::make_shared<ProtocolsPrinter>();
    device->place = fixture.device->place;
    device->airPrint = true;
    device->uri = QUrl(QStringLiteral("ipp://managed.local/ipp/print"));
    device->matchingBlock = fixture.device->matchingBlock;
    fixture.device = device;
    const QStringList uris{QStringLiteral("ipp://managed.local/ipp/print"),
                           QStringLiteral("usb://QZ/Model%20400")};
    auto host = TVKNimboSetupManager::makeTaskHost(TVKWebSetupEnvironment{});
    host->setDeviceAttribute(QVariant(true), TVKNimboSetupManager::SupportsScanningAttribute, uris[1]);
    host->setDeviceAttribute(
        QStringList{QStringLiteral("KytoPrintingProtocolIPP"), QStringLiteral("KytoPrintingProtocolLPD")},
        TVKConnectToDeviceController::PrintingProtocolsAttribute, uris[1]);
    auto manager = std::make_shared<TVKNimboSetupManager>(device, std::make_unique<FinishedSession>(uris),
                                                          host, uris, TVKWebSetupEnvironment{});
    manager->setQZSoftwareInstalled(false);
    manager->setLocalSetupCompleted(true);

    auto screen = fixture.make(nullptr, manager);
    EXPECT_EQ(screen->NimboSetupManager(), manager);
    EXPECT_EQ(screen->scanIsSupported(), std::optional<bool>(true));
    EXPECT_EQ(device->protocols, (QStringList{QStringLiteral("KytoPrintingProtocolIPP"),
                                              QStringLiteral("KytoPrintingProtocolLPD")}));
    EXPECT_TRUE(screen->connectionManager()->useAirPrint());
    EXPECT_EQ(screen->determineQueueTypeForCurrentDevice(), TVKQueueType(1));

    TVKAppTerminationManager termination;
    TVKNavigationController nav(&termination);
    nav.window()->resize(900, 640);
    nav.window()->show();
    nav.pushChildController(TVKNavigationChildController::make<RecordingScreen>("below"), false);
    nav.pushChildController(screen, false);
    EXPECT_FALSE(manager->localSetupCompleted()) << "the local stage runs again";
    ASSERT_TRUE(settles(*screen));
    EXPECT_EQ(screen->openedStepController(), screen->testPageController()) << "the AirPrint queue is wanted";
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, LongWaitLimitMs));
    EXPECT_EQ(manager->updatedPrinterURL(),
              QUrl(QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./")));
    EXPECT_EQ(manager->printerQueueName(), kQueue);

    nav.defaultContinueButton()->click();
    ASSERT_TRUE(waitFor([&] { return nav.topController() != screen; }, LongWaitLimitMs));
    auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(nav.topController().get());
    ASSERT_NE(finish, nullptr) << "the manager's finish screen";
    EXPECT_EQ(finish->model().printerQueueName(), kQueue);
    EXPECT_TRUE(manager->localSetupCompleted());
}

// Without a manager nothing is read: the scan support stays unknown and the maker's driver is
// the wanted one.
TEST(ConnectToDeviceScreen, WithoutAManagerTheSetupReportsNothing) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice);
    auto screen = fixture.make();
    EXPECT_EQ(screen->NimboSetupManager(), nullptr);
    EXPECT_EQ(screen->scanIsSupported(), std::nullopt);
    EXPECT_FALSE(screen->connectionManager()->useAirPrint());
}

TEST(ConnectToDeviceScreen, TheTitleShrinksToFitButNotBelowItsSmallestSize) {
    ConnectFixture fixture(std::nullopt, TVKQueueMatchNone);
    for (const int width : {720, 420, 120}) {
        SCOPED_TRACE(width);
        auto screen = fixture.make();
        QWidget *view = screen->view();
        const int natural = screen->screenTitleLabel()->font().pointSize();
        view->resize(width, 560);
        screen->viewWillAppear(false);
        const QFont font = screen->screenTitleLabel()->font();
        const int needed = QFontMetrics(font).horizontalAdvance(screen->screenTitle());
        EXPECT_GE(font.pointSize(), TVKConnectToDeviceController::kSmallestTitlePointSize);
        if (font.pointSize() > TVKConnectToDeviceController::kSmallestTitlePointSize) {
            EXPECT_LE(needed, width - TVKConnectToDeviceController::kTitleMargin);
        }
        if (width == 720) {
            EXPECT_EQ(font.pointSize(), natural);
        } else {
            EXPECT_LT(font.pointSize(), natural);
        }
        if (width == 120) {
            EXPECT_EQ(font.pointSize(), TVKConnectToDeviceController::kSmallestTitlePointSize);
        }
        screen->viewWillDisappear(false);
    }
}

} // namespace pravon::test
