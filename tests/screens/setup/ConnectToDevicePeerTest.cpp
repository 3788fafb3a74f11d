// The connect screen against the private print server that wants an administrator for queue
// work, for the test printer found over DNS-SD: the screen finds no queue, the user adds one
// (answering the credentials sheet), the new queue reaches the screen through its queue search,
// the test page step opens and the test page printed there reaches the test printer as a
// completed job with its document; the screen's usage events name the new queue and the test page.
#include "base/core/TVKUserManagement.h"
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "printqueues/sessions/TVKPrintQueueRemovalIPPSession.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tests/discovery/network/PrintersRecorder.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/printqueues/TestPrinterJobs.h"
#include "tests/printqueues/TestPrinterServices.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/support/EventLoopWait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

namespace pravon::test {

namespace {

constexpr int kPeerWaitMs = 180000;

// The highest job id the test printer has listed so far (0: none). The printer numbers its jobs
// upwards and forgets completed ones after a while, so a job is told new by its id, not by a
// count of the jobs it still lists.
int lastJobId() {
    int last = 0;
    for (const TestPrinterJob &job : testPrinterJobs())
        last = std::max(last, job.id.toInt());
    return last;
}

// Whether the test printer completed a job of that name numbered after `afterId`, and kept a
// non-empty document of it.
bool completedJobNamedAfter(const QString &title, int afterId) {
    for (const TestPrinterJob &job : testPrinterJobs())
        if (job.id.toInt() > afterId && job.name == title && job.state == "completed" && job.hasDocument)
            return true;
    return false;
}

// Queue names of the print server whose device URI is `deviceURI`.
QStringList queuesFor(const QString &deviceURI) {
    QStringList names;
    for (const QString &line : runCupsCommand("lpstat", {"-v"}).split('\n'))
        if (line.startsWith("device for ") && line.endsWith(": " + deviceURI))
            names << line.mid(11, line.indexOf(": ", 11) - 11);
    return names;
}

// Removes queues with the administrator's credentials.
struct AdminRemoval : TVKPrintQueueRemovalSessionDelegate {
    bool finished = false;
    void sessionDidFinishWithError(TVKPrintQueueRemovalSession &, const std::optional<Error> &) override {
        finished = true;
    }
    void sessionDidReceiveAuthenticationChallenge(TVKPrintQueueRemovalSession &s) override {
        s.continueWithUsername(qEnvironmentVariable("PRAVON_CREATOR_ADMIN_USER"),
                               qEnvironmentVariable("PRAVON_CREATOR_ADMIN_PASSWORD"));
    }
};

void removeQueues(const QStringList &names) {
    auto session = std::make_shared<TVKPrintQueueRemovalIPPSession>(names);
    AdminRemoval removal;
    session->setDelegate(&removal);
    session->start();
    waitFor([&] { return removal.finished; }, kPeerWaitMs);
    session->setDelegate(nullptr);
}

} // namespace

TEST(ConnectToDevicePeer, MakesTheQueueOfTheDNSSDPrinterAndItsTestPageReachesIt) {
    const QString admin = qEnvironmentVariable("PRAVON_CREATOR_ADMIN_USER");
    ASSERT_FALSE(admin.isEmpty());
    UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey, QString("no-such-group-pravon"));

    // The test printer, found over DNS-SD with its driverless queue address.
    TVKBonjourServices::registerClasses();
    auto loader = quietImageLoader();
    auto manager = TVKNetworkPrintersManager::make();
    PrintersRecorder printers;
    manager->setImageLoader(loader);
    manager->setDelegate(&printers);
    manager->startBrowsing({});
    std::shared_ptr<TVKNetworkPrinter> device;
    ASSERT_TRUE(waitFor(
        [&] {
            device = printers.named(qEnvironmentVariable("IPPEVE_NAME", "QZ Test Printer"));
            return device && device->isPrintCapable() &&
                   device->printSystemURLForQueueType(TVKQueueTypeAirPrint).value_or("").startsWith("dnssd://") &&
                   hasBothIPPServices(*device);
        },
        kPeerWaitMs));
    const QString deviceURI = *device->printSystemURLForQueueType(TVKQueueTypeAirPrint);
    ASSERT_TRUE(queuesFor(deviceURI).isEmpty()) << "a queue for the test printer is left from an earlier run";
    const int jobsBefore = lastJobId();

    TVKSetupSession session;
    RecordingUsageTracker usage;
    TVKModelContext::Parts parts;
    parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
    parts.usageTracker = [&usage]() -> ITVKUsageTracker & { return usage; };
    parts.makeQueueProcessor = [](std::shared_ptr<ITVKPrinter> d, TVKQueueType type,
                                  std::shared_ptr<TVKICDeviceInfo> scanner, QStringList remove) {
        return std::make_shared<TVKDeviceQueueProcessor>(std::move(d), type, std::move(scanner), std::move(remove));
    };
    // The print server's connection manager, as the program makes it.
    parts.makeConnectionManager = [](std::shared_ptr<ITVKPrinter> d, bool useAirPrintDriver,
                                     std::optional<bool> scanSupportReported) {
        return TVKDeviceConnectionManager::make(std::move(d), useAirPrintDriver, scanSupportReported);
    };
    TVKModelContext models(session, std::move(parts));
    TVKScreenContext context(models, {});
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(context, device, true);
    auto screen = TVKNavigationChildController::make<TVKConnectToDeviceController>(context, device, finish);
    QWidget *view = screen->view();
    view->resize(720, 600);
    view->show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);

    // No queue yet: step 1 offers to add the device.
    auto *step1 = screen->queueSetupController();
    ASSERT_TRUE(waitFor([&] { return step1->addDeviceButton()->isVisible() && step1->addDeviceButton()->isEnabled(); },
                        kPeerWaitMs));
    step1->addDeviceButton()->click();
    ASSERT_TRUE(waitFor([&] { return screen->userCredentialsController() != nullptr; }, kPeerWaitMs));
    TVKUserCredentialsSheetController *sheet = screen->userCredentialsController();
    sheet->loginTextField()->setText(admin);
    sheet->passwordTextField()->setText(qEnvironmentVariable("PRAVON_CREATOR_ADMIN_PASSWORD"));
    sheet->OKButton()->click();
    EXPECT_EQ(screen->userCredentialsController(), nullptr);

    // The queue is made on the print server for the device, and found by the screen: a
    // driverless queue on this road is kept by the user, or taken at once.
    ASSERT_TRUE(waitFor(
        [&] {
            return screen->canContinue() ||
                   (step1->useCurrentDriverButton()->isVisible() && step1->useCurrentDriverButton()->isEnabled());
        },
        kPeerWaitMs))
        << runCupsCommand("lpstat", {"-v"}).toStdString();
    EXPECT_EQ(screen->problemsWithConnectionAlert(), nullptr);
    const QStringList made = queuesFor(deviceURI);
    ASSERT_EQ(made.size(), 1) << runCupsCommand("lpstat", {"-v"}).toStdString();
    EXPECT_EQ(finish->model().printerQueueName(), made.front());
    if (!screen->canContinue())
        step1->useCurrentDriverButton()->click();
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, kPeerWaitMs));
    auto *step2 = screen->testPageController();
    EXPECT_EQ(step2->printer(), made.front());
    ASSERT_TRUE(waitFor([&] { return step2->isContentVisible() && step2->printTestPageButton()->isVisible(); },
                        kPeerWaitMs));

    // The test page reaches the test printer.
    QSignalSpy printed(step2, &TVKDeviceTestPageStepController::printFinished);
    step2->printTestPageButton()->click();
    ASSERT_TRUE(waitFor([&] { return !printed.isEmpty(); }, kPeerWaitMs));
    EXPECT_TRUE(printed.front().front().toBool());
    EXPECT_TRUE(waitFor([&] { return completedJobNamedAfter(TVKDeviceTestPageStepModel::jobTitle(), jobsBefore); },
                        kPeerWaitMs))
        << runCupsCommand("lpstat", {"-W", "all", "-o", "-l"}).toStdString();
    writeScreenshot(view, QStringLiteral("setup-connect-made-queue"));
    // A driverless queue the user asked for, then the test page, each under the device's model
    // (a negative value: none).
    EXPECT_EQ(usage.events.join(QLatin1Char('\n')).toStdString(),
              QStringList({"PrintQueueSetup|NonQZPrintQueueDidCreate|" + device->modelName(),
                           "PrintQueueSetup|TestPageDidPrint|" + device->modelName() + "|-1"})
                  .join(QLatin1Char('\n'))
                  .toStdString());

    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    manager->stopBrowsing();
    for (const auto &p : printers.added)
        p->cancelLoadPrinterImage();
    loader->operationQueue()->waitUntilAllOperationsAreFinished();
    removeQueues(made);
    EXPECT_TRUE(queuesFor(deviceURI).isEmpty());
}

} // namespace pravon::test
