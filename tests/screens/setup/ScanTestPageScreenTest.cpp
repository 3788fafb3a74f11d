// The scan test screen offscreen, over a scripted scanner the scanner browser finds for the
// device: Scan pressed before the scanner is known starts the scan once it is, the preview shows
// the scanned page, and the screenshot of the screen is written; without a scanner-queue manager
// a scan error shows in the error fields; a scanner that stops sending in the middle of the page
// is told at the scan's stall limit with Scan enabled again; with a web-setup manager, Continue
// leads to the screen the manager names and the manager hears of the local stage.
#include "base/core/TVKPlatformProfile.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKNavigationController.h"
#include "platform/scan/ScannerBackend.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/setup/TVKSetupCompletionScreenFactory.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"
#include "websetup/plugins/TVKPlugInLoader.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

const QString kServiceName = QStringLiteral("QZ Scan Test");

class ScanTestPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        TVKPlatformProfile::setOverride(QStringLiteral("10.11")); // no pause before the completion
        backend = SimulatedScannerBackend::make();
        ScannerBackend::setShared(backend);
        ScannerSessionDevice::setDriverFactory([this](const ScannerDevice &) {
            return SimulatedScannerSessionDriver::make(script);
        });
        device = std::make_shared<SettablePrinter>();
        device->place = TVKPrinterLocationTypeBonjour;
        device->prints = false;
        device->scans = true;
        device->airScan = true;
        device->airPrintName = kServiceName;
        // A page with a dark band across its middle.
        ScanFrameParameters frame{ScanFrameFormat::RGB, true, 300 * 3, 300, 400, 8};
        script.frames = {frame};
        script.rowValue = [](int, int row) { return std::uint8_t(row > 150 && row < 250 ? 40 : 235); };
    }
    void TearDown() override {
        readsReleased->store(true);
        ScannerSessionDevice::setDriverFactory(nullptr);
        ScannerBackend::setShared(nullptr);
        TVKPlatformProfile::setOverride(QString());
    }

    std::shared_ptr<SimulatedScannerBackend> backend;
    SimulatedScannerSessionDriver::Script script;
    // Set by a case whose scanner stops sending: it sends again once this is set (at the latest
    // when the case ends, or after a minute).
    std::shared_ptr<std::atomic<bool>> readsReleased = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<SettablePrinter> device;
    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context{models, {}};
};

// An online setup that is finished, or has more tasks.
struct OnlineSession : INimboSetupSession {
    bool completed = false;
    void resolveNextTask(Progress, Credentials, Resolved) override {}
    void cancelResolve() override {}
    void skipOnlineSetup(bool) override {}
    bool isSetupCompleted() const override { return completed; }
    QList<QUrl> requestedURLsToOpen() const override { return {}; }
    QStringList deviceURIs() const override { return {QStringLiteral("ipp://scanner.local/ipp/print")}; }
    void shutDown() override {}
    void waitForShuttingDown(std::function<void()> completion) override { completion(); }
};

} // namespace

// Continue goes to the screen of the manager's completion step, not the next screen handed in:
// the finish screen of a finished online setup, else the screen the application's maker makes for
// the next online task; the manager's local stage is open while the screen shows, done after.
TEST_F(ScanTestPageScreenTest, WithAWebSetupManagerContinueGoesWhereTheManagerSays) {
    // The application's context makes the next online task's screen in the web-setup family.
    TVKScreenContext context{
        models, {.makeSetupCompletionScreen = [](const TVKScreenContext &c, const std::shared_ptr<TVKNimboSetupManager> &m,
                                                 const TVKSetupCompletionStep &step) -> TVKNavigationChildControllerPtr {
            if (step.kind == TVKSetupCompletionStep::Kind::NextOnlineTask)
                return TVKNavigationChildController::make<RecordingScreen>("next online task");
            return TVKSetupCompletionScreenFactory::finishScreenForStep(c, m, step);
        }}};
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished online setup" : "more online tasks");
        auto session = std::make_unique<OnlineSession>();
        session->completed = finished;
        auto manager = std::make_shared<TVKNimboSetupManager>(device, std::move(session), nullptr,
                                                              QStringList{}, TVKWebSetupEnvironment{});
        manager->setLocalSetupCompleted(true);
        auto screen = TVKNavigationChildController::make<TVKScanTestPageController>(
            context, device, manager, TVKNavigationChildController::make<RecordingScreen>("handed in"));
        EXPECT_EQ(screen->NimboSetupManager(), manager);
        TVKAppTerminationManager termination;
        auto nav = std::make_unique<TVKNavigationController>(&termination);
        nav->window()->resize(900, 640);
        nav->window()->show();
        nav->pushChildController(TVKNavigationChildController::make<RecordingScreen>("below"), false);
        nav->pushChildController(screen, false);
        ASSERT_TRUE(waitFor([&] { return !nav->isTransitionInProgress(); }, LongWaitLimitMs));
        EXPECT_FALSE(manager->localSetupCompleted());
        screen->displayNextController();
        ASSERT_TRUE(waitFor([&] { return nav->topController() != screen; }, LongWaitLimitMs));
        if (finished) {
            EXPECT_NE(dynamic_cast<TVKFinishConfigurationViewController *>(nav->topController().get()),
                      nullptr);
        } else {
            auto *next = dynamic_cast<RecordingScreen *>(nav->topController().get());
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->name(), "next online task");
        }
        EXPECT_TRUE(manager->localSetupCompleted());
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScanTestPageScreenTest, ScanPressedBeforeTheScannerIsFoundShowsThePageOnceItIs) {
    auto screen = TVKNavigationChildController::make<TVKScanTestPageController>(
        context, device, TVKNavigationChildControllerPtr());
    QWidget *view = screen->view();
    view->resize(720, 560);
    view->show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(screen->scanTestPageButton()->isEnabled());
    QTest::mouseClick(screen->scanTestPageButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->model().isScanRequested());
    EXPECT_FALSE(screen->scanTestPageButton()->isEnabled());

    backend->addDevice({QStringLiteral("airscan:e0:") + kServiceName, QStringLiteral("QZ"),
                        QStringLiteral("QZ Model 400"), QStringLiteral("eSCL network scanner")});
    ASSERT_TRUE(waitFor([&] { return screen->model().isPageScanned(); }, LongWaitLimitMs));
    EXPECT_TRUE(screen->scanTestPageButton()->isEnabled());
    const QPixmap preview = screen->scanImageView()->pixmap();
    ASSERT_FALSE(preview.isNull());
    const QImage shown = preview.toImage();
    // Light above, dark in the middle, as scanned (scaled into the preview).
    EXPECT_GT(qGray(shown.pixel(shown.width() / 2, shown.height() / 10)), 200);
    EXPECT_LT(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 80);
    writeScreenshot(view, QStringLiteral("setup-scan-test"));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
}

TEST_F(ScanTestPageScreenTest, WithoutAManagerAScanErrorShowsInTheErrorFields) {
    script.readError = Error::make(ScannerErrorDomain, ScannerStatus::Jammed, QStringLiteral("Document feeder jammed"));
    backend->addDevice({QStringLiteral("airscan:e0:") + kServiceName, QStringLiteral("QZ"),
                        QStringLiteral("QZ Model 400"), QStringLiteral("eSCL network scanner")});
    auto screen = TVKNavigationChildController::make<TVKScanTestPageController>(
        context, device, TVKNavigationChildControllerPtr());
    QWidget *view = screen->view();
    view->resize(720, 560);
    view->show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(waitFor([&] { return screen->scanHelper() != nullptr; }, LongWaitLimitMs));
    QTest::mouseClick(screen->scanTestPageButton(), Qt::LeftButton);
    auto *error = view->findChild<QLabel *>(QStringLiteral("scanningErrorTextField"));
    auto *advice = view->findChild<QLabel *>(QStringLiteral("scanningErrorAdditionalInfoTextField"));
    ASSERT_TRUE(error && advice);
    ASSERT_TRUE(waitFor([&] { return error->isVisible(); }, LongWaitLimitMs));
    EXPECT_EQ(error->text(), QStringLiteral("The scanner reported an error"));
    EXPECT_TRUE(advice->text().contains(QStringLiteral("jammed"))) << advice->text().toStdString();
    EXPECT_TRUE(screen->scanTestPageButton()->isEnabled());
    EXPECT_FALSE(screen->advancedSettingsButton()->isVisible());
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
}

// The scanner takes the scan, sends the page's top part and then nothing more: at the scan's
// stall limit the spinner stops, the user is told that the scanner cannot be reached, and Scan
// can be pressed again (from the keyboard too); once the scanner answers, it scans the page.
TEST_F(ScanTestPageScreenTest, AScanThatStopsMidPageIsToldAtItsStallLimit) {
    // A session's first band (the rows its band size holds) is sent, then the scanner stops.
    script.readGateAfterBytes = 300 * 3 * 300;
    script.readGate = [released = readsReleased] {
        const QDeadlineTimer deadline(LongWaitLimitMs);
        while (!released->load() && !deadline.hasExpired())
            QThread::msleep(20);
    };
    backend->addDevice({QStringLiteral("airscan:e0:") + kServiceName, QStringLiteral("QZ"),
                        QStringLiteral("QZ Model 400"), QStringLiteral("eSCL network scanner")});
    auto screen = TVKNavigationChildController::make<TVKScanTestPageController>(
        context, device, TVKNavigationChildControllerPtr());
    // The screen's limit, shortened.
    TVKScanTestRun::Timing timing = screen->model().scanRun().timing();
    EXPECT_EQ(timing.stallTimeoutMs, TVKScanTestRun::kDefaultStallTimeoutMs);
    timing.stallTimeoutMs = 1500;
    screen->model().scanRun().setDevice(device, timing);
    QWidget *view = screen->view();
    view->resize(720, 560);
    view->show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(waitFor([&] { return screen->scanHelper() != nullptr; }, LongWaitLimitMs));
    QTest::mouseClick(screen->scanTestPageButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->model().isScanning(); }, LongWaitLimitMs));
    EXPECT_FALSE(screen->scanTestPageButton()->isEnabled());
    auto *status = view->findChild<QLabel *>(QStringLiteral("scanStatusTextField"));
    auto *error = view->findChild<QLabel *>(QStringLiteral("scanningErrorTextField"));
    auto *advice = view->findChild<QLabel *>(QStringLiteral("scanningErrorAdditionalInfoTextField"));
    ASSERT_TRUE(status && error && advice);
    EXPECT_EQ(status->text(), TVKScanTestPageModel::scanningMessage());
    ASSERT_TRUE(waitFor([&] { return error->isVisible(); }, LongWaitLimitMs))
        << "the scan was never given up";
    EXPECT_EQ(error->text(), TVKScanTestPageModel::communicationErrorMessage());
    EXPECT_EQ(advice->text(), screen->model().communicationAdviceNow().description);
    EXPECT_FALSE(status->isVisible()) << "the spinner's words stay beside the error";
    EXPECT_TRUE(screen->scanTestPageButton()->isEnabled());
    EXPECT_FALSE(screen->model().isPageScanned());
    EXPECT_FALSE(screen->scanImageView()->pixmap().isNull()) << "the page's top never showed";
    writeScreenshot(view, QStringLiteral("setup-scan-test-stalled"));

    // The scanner answers again; once its stalled session is closed, Scan (by keyboard) scans.
    readsReleased->store(true);
    ASSERT_TRUE(
        waitFor([] { return TVKScanHelper::sessionCloser().pendingDevices().empty(); }, LongWaitLimitMs));
    screen->scanTestPageButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(screen->scanTestPageButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return screen->model().isPageScanned(); }, LongWaitLimitMs));
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(screen->scanTestPageButton()->isEnabled());
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
}

} // namespace pravon::test
