// The two roads by which a setup leaves the online setup for the connect screen, each made from a
// context as the application makes them: Continue Offline on the web-setup screen's connection
// alert, and "Continue with USB connection" on the wireless-setup proposal (whose web-setup
// manager the managers cache starts). On both the connect screen holds the setup's own manager,
// reads what it found (the scanner, the driver it promised) and tells it the queue and the end of
// the local setup. The connect screen searches a simulated print server.
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/setup/TVKWirelessSetupProposalViewController.h"
#include "screens/websetup/TVKNimboSetupViewController.h"
#include "software/listing/TVKSoftwareComponentsInfoLoader.h"
#include "tests/screens/websetup/ProgramListing.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/screens/setup/ScriptedConfigurationPort.h"
#include "tests/screens/websetup/WebSetupWindowServices.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

const QString RoutePrinterURI = QStringLiteral("ipp://192.168.0.21/ipp/print");
const QString RouteQueue = QStringLiteral("QZ_Model_400");
const QString RouteQueueURI = QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./");

// A listing that fails on a later turn: the connection alert offers the AirPrint driver.
class FailingListing : public TVKSoftwareComponentsInfoLoader {
public:
    FailingListing() : TVKSoftwareComponentsInfoLoader(QStringLiteral("QZ Model 400"), {}) {}
    void startLoadingWithConfiguration(const TVKSoftwareLoadingConfiguration &, bool) override {
        std::weak_ptr<TVKSoftwareComponentsInfoLoader> weak = weak_from_this();
        QTimer::singleShot(0, [weak, this] {
            if (weak.lock() && delegate())
                delegate()->componentsInfoLoaderDidReportError(this, Error(QStringLiteral("listing"), 7));
        });
    }
    void cancelLoading() override {}
};

// A device on USB that can move onto Wi-Fi, answering at once.
struct AnsweringProposalPort : TVKWirelessSetupDevicePort {
    void requestWirelessConfigurationSupport(BoolBlock block) override { block(true, std::nullopt); }
    void requestEthernetConnectionStatus(BoolBlock block) override { block(false, std::nullopt); }
    void requestBonjourName(NameBlock block) override { block(QStringLiteral("QZ Office 400")); }
    void cancel() override {}
};

// The managers cache that starts a manager over the scripted setup-sequence plug-in.
struct StartingCache : CurrentManagerCache {
    TVKWebSetupEnvironment environment;
    std::vector<std::shared_ptr<TVKNimboSetupManager>> started;
    std::vector<std::shared_ptr<TVKNimboSetupManager>> shutDown;
    std::shared_ptr<TVKNimboSetupManager>
    startSetupForPrinter(const std::shared_ptr<ITVKPrinter> &printer) override {
        auto manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, environment);
        if (manager)
            started.push_back(manager);
        return manager;
    }
    void shutDownSetupForManager(const std::shared_ptr<TVKNimboSetupManager> &manager) override {
        shutDown.push_back(manager);
    }
};

// The application's context around a screen stack: the managers cache, the web-setup family's
// first screen (with a failing listing) and the connect screen's connection manager over a
// simulated print server that holds the device's AirPrint queue.
struct RoutesFixture {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    TVKSetupSession session;
    StartingCache *cache = nullptr;
    std::shared_ptr<SimulatedPrintSystemBackend> printSystem =
        std::make_shared<SimulatedPrintSystemBackend>();
    QueueLoadScript queues;
    TVKModelContext models{
        session, [this] {
            TVKModelContext::Parts parts;
            parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
            parts.makeComponentsListing = &test::programListing;
            parts.makeSetupManagersCache = [this]() -> std::unique_ptr<ITVKNimboSetupManagersCache> {
                auto made = std::make_unique<StartingCache>();
                made->environment = world.environment();
                cache = made.get();
                return made;
            };
            parts.makeConnectionManager = [this](std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver,
                                                 std::optional<bool> scanSupportReported) {
                return TVKDeviceConnectionManager::make(
                    std::move(device), useAirPrintDriver, scanSupportReported, {},
                    [this](TVKQueueMatchingBlock block) {
                        return TVKDeviceQueueSearcher::make(std::move(block), queues.factory(), printSystem);
                    });
            };
            return parts;
        }()};
    OverlayWindowServices services;
    TVKScreenContext context{
        models, [this] {
            TVKScreenContext::Parts parts;
            parts.windowServices = &services;
            parts.makeWebSetupFirstScreen = [](const TVKScreenContext &c) -> TVKNavigationChildControllerPtr {
                std::shared_ptr<TVKNimboSetupManager> manager = c.session().setupManager();
                if (!manager)
                    return nullptr;
                return TVKNavigationChildController::make<TVKNimboSetupViewController>(
                    c, manager, nullptr, true, [](const QString &, const std::shared_ptr<ITVKPrinter> &) {
                        return std::make_shared<FailingListing>();
                    });
            };
            return parts;
        }()};
    TVKAppTerminationManager termination;
    std::unique_ptr<TVKNavigationController> navigation =
        std::make_unique<TVKNavigationController>(&termination);
    TVKNavigationController &nav = *navigation;
    std::shared_ptr<WebSetupPrinter> printer =
        WebSetupPrinter::make(RoutePrinterURI, TVKPrinterLocationTypeBonjour);

    explicit RoutesFixture(const QStringList &script) {
        world.script(script);
        printer->model = QStringLiteral("QZ Model 400");
        printer->airPrint = true;
        printer->prints = true;
        printer->matchingBlock = [](const TVKQueueFacts &q) {
            return q.identifier() == RouteQueue ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
        };
        SimulatedPrintSystemBackend::Queue queue;
        queue.printer.identifier = RouteQueue;
        queue.printer.name = QStringLiteral("QZ Model 400");
        queue.printer.deviceURI = RouteQueueURI;
        queue.ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: \"image/urf 0 -\"\n";
        queue.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}};
        printSystem->addQueue(queue);
        queues.answer({RouteQueue});
        nav.window()->resize(1022, 700);
        nav.window()->show();
        services.content = nav.window()->centralWidget();
        nav.applyInitialControllersStack({TVKNavigationChildController::make<RecordingScreen>("start")});
    }
    ~RoutesFixture() {
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class Screen> Screen *top() const { return dynamic_cast<Screen *>(nav.topController().get()); }

    // The connection alert of the web-setup screen on top, answered with Continue Offline.
    void continueOffline() {
        TVKNimboSetupViewController *webSetup = nullptr;
        ASSERT_TRUE(waitFor([&] {
            webSetup = top<TVKNimboSetupViewController>();
            return webSetup && webSetup->errorAlert() != nullptr;
        }));
        TVKAlert *alert = webSetup->errorAlert();
        ASSERT_EQ(alert->orderedButtons().size(), 3);
        ASSERT_EQ(alert->orderedButtons().at(1)->text(), "Continue Offline");
        alert->orderedButtons().at(1)->click();
    }

    // The connect screen that follows holds `manager`, wants the AirPrint driver the alert
    // promised, and tells the manager the queue it found and, on Continue, the local setup's end.
    void connectScreenServes(const std::shared_ptr<TVKNimboSetupManager> &manager) {
        ASSERT_TRUE(waitFor([&] { return top<TVKConnectToDeviceController>() != nullptr; }));
        auto *connect = top<TVKConnectToDeviceController>();
        EXPECT_EQ(connect->NimboSetupManager(), manager);
        ASSERT_NE(connect->model().connectionManager(), nullptr);
        EXPECT_TRUE(connect->model().connectionManager()->useAirPrint());
        EXPECT_FALSE(manager->localSetupCompleted());
        ASSERT_TRUE(waitFor([&] { return connect->canContinue(); }, LongWaitLimitMs));
        EXPECT_EQ(manager->updatedPrinterURL(), std::optional<QString>(RouteQueueURI));
        EXPECT_EQ(manager->printerQueueName(), RouteQueue);
        ASSERT_TRUE(waitFor([&] { return !nav.isTransitionInProgress(); }));
        nav.onNextStepRequested();
        ASSERT_TRUE(
            waitFor([&] { return top<TVKFinishConfigurationViewController>() != nullptr; }, LongWaitLimitMs));
        EXPECT_TRUE(manager->localSetupCompleted());
    }
};

} // namespace

// Continue Offline: the connect screen gets the web-setup screen's manager; the scanner the
// manager found makes the scan test offered for the multifunction device, and the manager learns
// the queue and the local setup's end. A scanner-only device gets the scan test with the manager.
TEST(WebSetupRoutes, ContinueOfflineCarriesTheSetupsManager) {
    {
        RoutesFixture f({"error:9", "end"});
        auto manager = TVKNimboSetupManager::setupManagerWithPrinter(f.printer, f.world.environment());
        ASSERT_NE(manager, nullptr);
        manager->taskHost()->setDeviceAttribute(
            QVariant(true), TVKNimboSetupManager::SupportsScanningAttribute, RoutePrinterURI);
        f.nav.pushChildController(TVKNavigationChildController::make<TVKNimboSetupViewController>(
                                      f.context, manager, nullptr, true,
                                      [](const QString &, const std::shared_ptr<ITVKPrinter> &) {
                                          return std::make_shared<FailingListing>();
                                      }),
                                  false);
        f.continueOffline();
        ASSERT_TRUE(waitFor([&] { return f.top<TVKConnectToDeviceController>() != nullptr; }));
        auto *connect = f.top<TVKConnectToDeviceController>();
        EXPECT_EQ(connect->scanIsSupported(), std::optional<bool>(true));
        EXPECT_TRUE(connect->testPageController()->model().supportScanTestPage())
            << "the scanner the manager found is offered its scan test";
        f.connectScreenServes(manager);
    }
    {
        RoutesFixture f({"error:9", "end"});
        f.printer->prints = false;
        f.printer->scans = true;
        auto manager = TVKNimboSetupManager::setupManagerWithPrinter(f.printer, f.world.environment());
        ASSERT_NE(manager, nullptr);
        f.nav.pushChildController(TVKNavigationChildController::make<TVKNimboSetupViewController>(
                                      f.context, manager, nullptr, true,
                                      [](const QString &, const std::shared_ptr<ITVKPrinter> &) {
                                          return std::make_shared<FailingListing>();
                                      }),
                                  false);
        f.continueOffline();
        ASSERT_TRUE(waitFor([&] { return f.top<TVKScanTestPageController>() != nullptr; }));
        EXPECT_EQ(f.top<TVKScanTestPageController>()->NimboSetupManager(), manager);
    }
}

// "Continue with USB connection": the cache starts a manager for the device, which becomes its
// current one and the web-setup screen's; Continue Offline there carries it on to the connect
// screen, which tells it the queue. Choosing USB again after Back shuts the first manager down.
TEST(WebSetupRoutes, ContinueWithUSBStartsTheSetupsManagerAndCarriesIt) {
    RoutesFixture f({"error:9", "end"});
    TVKWirelessSetupProposalViewController::Options options;
    options.makePort = [] { return std::make_unique<AnsweringProposalPort>(); };
    auto proposal = TVKNavigationChildController::make<TVKWirelessSetupProposalViewController>(
        f.context, f.printer, options);
    f.nav.pushChildController(proposal, false);
    ASSERT_TRUE(waitFor([&] { return proposal->canContinue(); }));
    proposal->USBChoice()->click();
    ASSERT_TRUE(proposal->USBChoice()->isChecked());
    ASSERT_TRUE(waitFor([&] { return !f.nav.isTransitionInProgress(); }));
    f.nav.onNextStepRequested();

    ASSERT_TRUE(waitFor([&] { return f.top<TVKNimboSetupViewController>() != nullptr; }));
    ASSERT_NE(f.cache, nullptr);
    ASSERT_EQ(f.cache->started.size(), 1u);
    const std::shared_ptr<TVKNimboSetupManager> manager = f.cache->started.front();
    EXPECT_EQ(proposal->NimboSetupManager(), manager);
    EXPECT_EQ(f.session.setupManager(), manager);
    EXPECT_EQ(f.top<TVKNimboSetupViewController>()->setupManager(), manager);
    EXPECT_EQ(f.session.selectedDevice(), f.printer);

    f.continueOffline();
    f.connectScreenServes(manager);
    EXPECT_TRUE(f.cache->shutDown.empty());
}

// Back to the proposal and USB again: the manager of the first Continue is shut down before the
// cache starts the next one.
TEST(WebSetupRoutes, ChoosingUSBAgainShutsTheFirstManagerDown) {
    RoutesFixture f({"wait"});
    TVKWirelessSetupProposalViewController::Options options;
    options.makePort = [] { return std::make_unique<AnsweringProposalPort>(); };
    auto proposal = TVKNavigationChildController::make<TVKWirelessSetupProposalViewController>(
        f.context, f.printer, options);
    f.nav.pushChildController(proposal, false);
    ASSERT_TRUE(waitFor([&] { return proposal->canContinue(); }));
    proposal->USBChoice()->click();
    TVKNavigationChildControllerPtr first = proposal->nextControllerForCurrentDevice();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(f.cache->started.size(), 1u);
    TVKNavigationChildControllerPtr second = proposal->nextControllerForCurrentDevice();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(f.cache->started.size(), 2u);
    EXPECT_EQ(f.cache->shutDown,
              std::vector<std::shared_ptr<TVKNimboSetupManager>>{f.cache->started.front()});
    EXPECT_EQ(proposal->NimboSetupManager(), f.cache->started.back());
    EXPECT_EQ(f.session.setupManager(), f.cache->started.back());
}

// The Wi-Fi configuration screen, its device on the network: Continue starts a manager for the
// device, which goes on with the web-setup screen; Back and Continue again shut the first manager
// down as the second becomes the setup's (left running, it would work against the device until
// the program quits).
TEST(WebSetupRoutes, ContinuingAgainFromTheWiFiConfigurationShutsTheFirstManagerDown) {
    RoutesFixture f({"wait"});
    TVKPrinterConfigurationViewControllerPlus::Options options;
    options.makePort = [](TVKPrinterConfigurationModel *) { return std::make_unique<test::ScriptedPort>(); };
    auto configuration = TVKNavigationChildController::make<TVKPrinterConfigurationViewControllerPlus>(
        f.context, f.printer, QString(), std::function<void()>(), options);
    f.nav.pushChildController(configuration, false);
    ASSERT_TRUE(waitFor([&] { return !f.nav.isTransitionInProgress(); }));
    const auto continueToWebSetup = [&] {
        configuration->model().processorDidFindConfiguredPrinter(f.printer);
        ASSERT_TRUE(configuration->canContinue());
        f.nav.onNextStepRequested();
        ASSERT_TRUE(waitFor([&] { return f.top<TVKNimboSetupViewController>() != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return !f.nav.isTransitionInProgress(); }));
    };
    continueToWebSetup();
    ASSERT_NE(f.cache, nullptr);
    ASSERT_EQ(f.cache->started.size(), 1u);
    const std::shared_ptr<TVKNimboSetupManager> first = f.cache->started.front();
    EXPECT_EQ(f.session.setupManager(), first);
    EXPECT_TRUE(f.cache->shutDown.empty());

    f.nav.popChildControllerAimated(false);
    ASSERT_TRUE(waitFor([&] { return f.top<TVKPrinterConfigurationViewControllerPlus>() == configuration.get(); }));
    ASSERT_TRUE(waitFor([&] { return !f.nav.isTransitionInProgress(); }));
    continueToWebSetup();
    ASSERT_EQ(f.cache->started.size(), 2u);
    EXPECT_EQ(f.cache->shutDown, std::vector<std::shared_ptr<TVKNimboSetupManager>>{first});
    EXPECT_EQ(f.session.setupManager(), f.cache->started.back());
    EXPECT_EQ(f.top<TVKNimboSetupViewController>()->setupManager(), f.cache->started.back());
}
