// The scan test screen's logic: the queue line for each state of the scanner-queue manager (and
// without one), the advice by the device's connection, the unit of a test scan, and the
// credentials typed last, the password forgotten once the queue exists; the course of a test
// scan that both the scan test and the test page step follow, as a table of event sequences:
// every one, lost scanner, search time-out, a scanner whose open never returns and a scan that
// stalls included, ends with a message or the scan and with Scan enabled, never with a spinner.
#include "base/core/TVKPlatformProfile.h"
#include "platform/scan/ScannerBackend.h"
#include "platform/scan/ScannerSessionDevice.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "screens/setup/model/TVKScanTestPageModel.h"
#include "screens/setup/model/TVKScanTestRun.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/SettablePrinter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace pravon::test {

using Model = TVKScanTestPageModel;

TEST(ScanTestRun, EveryCourseEndsWithAWordAndScanEnabled) {
    using Run = TVKScanTestRun;
    using N = Run::Notice;
    constexpr int kNoDocument = 5;
    struct Case {
        const char *name;
        std::function<void(Run &)> events;
        N notice;
        bool completed;
    };
    const auto searchThenOpen = [](Run &run) {
        EXPECT_EQ(run.requestScan(false, false, false), Run::Action::SearchScanner);
        EXPECT_EQ(run.notice(), N::Connecting);
        EXPECT_FALSE(run.isScanEnabled());
    };
    const auto scanning = [](Run &run) {
        EXPECT_EQ(run.requestScan(true, true, false), Run::Action::StartScan);
        run.scanStarted();
        EXPECT_TRUE(run.isSpinning());
        EXPECT_FALSE(run.isScanEnabled());
        // Pressing Scan while it runs changes nothing.
        EXPECT_EQ(run.requestScan(true, true, true), Run::Action::None);
    };
    const Case cases[] = {
        {"found, opened, scanned",
         [&](Run &run) {
             searchThenOpen(run);
             EXPECT_EQ(run.scannerOpened(true), Run::Action::StartScan);
             run.scanStarted();
             run.statusChanged(true);
             EXPECT_EQ(run.notice(), N::WarmingUp);
             run.scanFinished();
         },
         N::None, true},
        {"search timed out",
         [&](Run &run) {
             searchThenOpen(run);
             run.searchTimedOut();
         },
         N::ScannerNotReachable, false},
        {"lost before the scan, while opening",
         [&](Run &run) {
             EXPECT_EQ(run.requestScan(true, false, false), Run::Action::OpenScanner);
             run.scannerLost();
         },
         N::ScannerNotReachable, false},
        {"lost while searching",
         [&](Run &run) {
             searchThenOpen(run);
             run.scannerLost();
         },
         N::ScannerNotReachable, false},
        {"lost during the scan",
         [&](Run &run) {
             scanning(run);
             run.scannerLost();
         },
         N::ScannerNotReachable, false},
        {"lost while idle says nothing", [&](Run &run) { run.scannerLost(); }, N::None, false},
        {"no document",
         [&](Run &run) {
             scanning(run);
             run.scanFailed(kNoDocument, kNoDocument, "empty");
         },
         N::NoDocument, false},
        {"scanner error",
         [&](Run &run) {
             scanning(run);
             run.scanFailed(9, kNoDocument, "Jammed");
         },
         N::ScannerError, false},
        {"opened without a document, not asked",
         [&](Run &run) { EXPECT_EQ(run.scannerOpened(false), Run::Action::None); }, N::NoDocument, false},
        {"closed while scanning",
         [&](Run &run) {
             scanning(run);
             run.closed();
         },
         N::None, false},
        {"the scan stalled",
         [&](Run &run) {
             scanning(run);
             run.scanStalled();
         },
         N::ScannerNotReachable, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run run;
        c.events(run);
        EXPECT_EQ(run.notice(), c.notice);
        EXPECT_EQ(run.phase(), Run::Phase::Idle);
        EXPECT_TRUE(run.isScanEnabled());
        EXPECT_FALSE(run.isSpinning());
        EXPECT_EQ(run.isScanCompleted(), c.completed);
    }
    // The scanner error's description is kept for the info button.
    Run run;
    scanning(run);
    run.scanFailed(9, kNoDocument, "Jammed");
    EXPECT_EQ(run.errorDescription(), "Jammed");
}

namespace {

const QString kScannerName = QStringLiteral("airscan:e0:QZ Run Test");

// A run over the simulated scanning system: the device's AirScan scanner is listed when the case
// says so, and its session plays the case's script.
struct ScanWorld {
    std::shared_ptr<SimulatedScannerBackend> backend = SimulatedScannerBackend::make();
    SimulatedScannerSessionDriver::Script script;
    std::shared_ptr<SettablePrinter> device = std::make_shared<SettablePrinter>();
    ScanWorld() {
        ScannerBackend::setShared(backend);
        ScannerSessionDevice::setDriverFactory(
            [this](const ScannerDevice &) { return SimulatedScannerSessionDriver::make(script); });
        device->place = TVKPrinterLocationTypeBonjour;
        device->scans = true;
        device->airScan = true;
        device->airPrintName = QStringLiteral("QZ Run Test");
    }
    ~ScanWorld() {
        releaseOpen();
        releaseReads();
        ScannerSessionDevice::setDriverFactory(nullptr);
        ScannerBackend::setShared(nullptr);
    }
    // The scanner's open does not return until releaseOpen() (or the world ends; a minute at the
    // most, so that a failed case cannot hold the test program for ever).
    void hangOpen() {
        script.openGate = [released = openReleased] {
            const QDeadlineTimer deadline(LongWaitLimitMs);
            while (!released->load() && !deadline.hasExpired())
                QThread::msleep(20);
        };
    }
    void releaseOpen() { openReleased->store(true); }
    std::shared_ptr<std::atomic<bool>> openReleased = std::make_shared<std::atomic<bool>>(false);
    // The scanner stops sending once a scan has sent this many bytes, until releaseReads() (a
    // minute at the most); it heeds no cancel meanwhile, as a scanner that hangs.
    void stallReads(qint64 afterBytes) {
        script.readGateAfterBytes = afterBytes;
        script.readGate = [released = readsReleased] {
            const QDeadlineTimer deadline(LongWaitLimitMs);
            while (!released->load() && !deadline.hasExpired())
                QThread::msleep(20);
        };
    }
    void releaseReads() { readsReleased->store(true); }
    std::shared_ptr<std::atomic<bool>> readsReleased = std::make_shared<std::atomic<bool>>(false);
    void listScanner() {
        backend->addDevice({kScannerName, QStringLiteral("QZ"), QStringLiteral("QZ Model 400"),
                            QStringLiteral("eSCL network scanner")});
    }
};

// Short waits, so that the time-out cases end soon; the scans wait generously.
TVKScanTestRun::Timing shortTiming() {
    TVKScanTestRun::Timing timing;
    timing.searchTimeoutMs = 3000;
    timing.airScanGraceMs = 300;
    timing.relistMs = 100;
    timing.listIntervalMs = 200;
    // Only the cases of a scanner that never opens wait out a shorter open.
    timing.openTimeoutMs = LongWaitLimitMs;
    return timing;
}

} // namespace

// The run with its workers, over the simulated scanning system: each course ends in what the
// user is told and with Scan enabled, never with a spinner, and a scan that ends fires the
// screen's completion once.
TEST(ScanTestRun, TheWorkersCoursesEndWithAWordAndScanEnabled) {
    using Run = TVKScanTestRun;
    using N = Run::Notice;
    struct Case {
        const char *name;
        std::function<void(ScanWorld &)> prepare;    // before Scan is pressed
        std::function<void(ScanWorld &, Run &)> act; // presses Scan and what follows
        N notice;
        bool completed;
        // Short where the case ends with the search timing out, after the scanner was found or
        // never listed (a scanner listed later is still taken); elsewhere the search must find
        // the scanner before it ends, however slowly the machine runs.
        int searchTimeoutMs = 3000;
        int openTimeoutMs = LongWaitLimitMs;
    };
    const auto pressScanOnceFound = [](ScanWorld &, Run &run) {
        run.start();
        ASSERT_TRUE(waitFor([&] { return run.scanHelper() != nullptr; }, LongWaitLimitMs));
        run.scan();
    };
    const Case cases[] = {
        {"found after the AirScan grace, scanned", [](ScanWorld &w) { w.listScanner(); },
         [](ScanWorld &, Run &run) { run.scan(); }, N::None, true},
        {"scanner never found: the search times out", [](ScanWorld &) {},
         [](ScanWorld &, Run &run) { run.scan(); }, N::ScannerNotReachable, false, 500},
        {"lost before the scan: found, removed, then Scan", [](ScanWorld &w) { w.listScanner(); },
         [](ScanWorld &w, Run &run) {
             run.start();
             ASSERT_TRUE(waitFor([&] { return run.scanHelper() != nullptr; }, LongWaitLimitMs));
             w.backend->removeDevice(kScannerName);
             ASSERT_TRUE(waitFor([&] { return run.scanHelper() == nullptr; }, LongWaitLimitMs))
                 << "the removed scanner was kept";
             run.scan();
             EXPECT_EQ(run.phase(), Run::Phase::Searching);
         },
         N::ScannerNotReachable, false, 500},
        {"lost during the scan",
         [](ScanWorld &w) {
             w.listScanner();
             // A long scan: the removal is seen while it runs.
             w.script.frames = {ScanFrameParameters{ScanFrameFormat::RGB, true, 100 * 3, 100, 4000, 8}};
             w.script.readDelayMs = 300;
         },
         [&](ScanWorld &w, Run &run) {
             pressScanOnceFound(w, run);
             ASSERT_TRUE(waitFor([&] { return run.isScanning(); }, LongWaitLimitMs));
             w.backend->removeDevice(kScannerName);
         },
         N::ScannerNotReachable, false},
        {"no document in the feeder",
         [](ScanWorld &w) {
             w.listScanner();
             ScanFunctionalUnit feeder;
             feeder.type = ScanFunctionalUnitType::DocumentFeeder;
             feeder.sourceName = QStringLiteral("ADF");
             feeder.supportedResolutions.values = {100, 200};
             feeder.physicalWidthMM = 216;
             feeder.physicalHeightMM = 356;
             w.script.units = {feeder};
             w.script.feederEmpty = true;
         },
         pressScanOnceFound, N::NoDocument, false},
        {"the scanner fails",
         [](ScanWorld &w) {
             w.listScanner();
             w.script.readError = Error::make(ScannerErrorDomain, ScannerStatus::Jammed,
                                              QStringLiteral("Document feeder jammed"));
         },
         pressScanOnceFound, N::ScannerError, false},
        {"the scanner's open never returns",
         [](ScanWorld &w) {
             w.listScanner();
             w.hangOpen();
         },
         pressScanOnceFound, N::ScannerNotReachable, false, 3000, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScanWorld world;
        c.prepare(world);
        Run run;
        TVKScanTestRun::Timing timing = shortTiming();
        timing.searchTimeoutMs = c.searchTimeoutMs;
        timing.openTimeoutMs = c.openTimeoutMs;
        run.setDevice(world.device, timing);
        QSignalSpy completions(&run, &Run::scanCompleted);
        c.act(world, run);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_FALSE(run.isScanEnabled() && run.isSpinning());
        ASSERT_TRUE(
            waitFor([&] { return run.isScanEnabled() && !run.isSpinning() && run.notice() == c.notice; },
                    LongWaitLimitMs))
            << "notice " << int(run.notice()) << ", phase " << int(run.phase());
        EXPECT_EQ(run.isScanCompleted(), c.completed);
        EXPECT_EQ(completions.size(), c.completed ? 1 : 0);
        EXPECT_EQ(!run.previewImage().isNull(), c.completed);
        if (c.notice == N::ScannerError) {
            EXPECT_TRUE(run.errorDescription().contains(QStringLiteral("jammed")))
                << run.errorDescription().toStdString();
        }
        run.close();
        run.dropScanner();
    }
}

// The AirScan scanner waits for the maker's through the grace: it is not taken at once, and once
// taken, a scan asked for goes on with it. A scanner that comes back after a search timed out is
// taken again, and the "not reachable" message goes with it.
TEST(ScanTestRun, AirScanWaitsOutItsGraceAndAFoundScannerEndsTheNotReachableMessage) {
    ScanWorld world;
    TVKScanTestRun run;
    TVKScanTestRun::Timing timing = shortTiming();
    timing.airScanGraceMs = 1500;
    run.setDevice(world.device, timing);
    run.scan();
    EXPECT_EQ(run.notice(), TVKScanTestRun::Notice::Connecting);
    ASSERT_TRUE(waitFor([&] { return run.notice() == TVKScanTestRun::Notice::ScannerNotReachable; },
                        LongWaitLimitMs));
    EXPECT_TRUE(run.isScanEnabled());
    // The browser still runs: the scanner appears, waits out its grace, then is taken.
    world.listScanner();
    ASSERT_TRUE(waitFor([&] { return run.isSearchTimerRunning(); }, LongWaitLimitMs))
        << "the grace never began";
    EXPECT_EQ(run.scanHelper(), nullptr);
    ASSERT_TRUE(waitFor([&] { return run.scanHelper() != nullptr; }, LongWaitLimitMs));
    EXPECT_EQ(run.notice(), TVKScanTestRun::Notice::None);
    run.scan();
    ASSERT_TRUE(waitFor([&] { return run.isScanCompleted(); }, LongWaitLimitMs));
    EXPECT_TRUE(run.isScanEnabled());
    run.close();
}

// A scanner whose open hangs: at the open's limit the user is told and Scan is enabled; once the
// scanner answers again, Scan tries again and the page is scanned.
TEST(ScanTestRun, AScannerWhoseOpenHangsIsToldAndTriedAgain) {
    ScanWorld world;
    world.listScanner();
    world.hangOpen();
    MainLoopStallMeter stalls;
    TVKScanTestRun run;
    TVKScanTestRun::Timing timing = shortTiming();
    timing.openTimeoutMs = 1500;
    run.setDevice(world.device, timing);
    run.start();
    ASSERT_TRUE(waitFor([&] { return run.scanHelper() != nullptr; }, LongWaitLimitMs));
    run.scan();
    EXPECT_EQ(run.notice(), TVKScanTestRun::Notice::Connecting);
    EXPECT_FALSE(run.isScanEnabled());
    EXPECT_TRUE(run.isOpenTimerRunning());
    ASSERT_TRUE(waitFor(
        [&] { return run.isScanEnabled() && run.notice() == TVKScanTestRun::Notice::ScannerNotReachable; },
        LongWaitLimitMs))
        << "notice " << int(run.notice()) << ", phase " << int(run.phase());
    EXPECT_FALSE(run.isSpinning());
    EXPECT_FALSE(run.isScannerBusy()) << "a retry would be refused";
    ASSERT_NE(run.scanHelper(), nullptr) << "the scanner found was forgotten";
    // The scanner answers again; the hung session is closed, and Scan scans.
    world.releaseOpen();
    ASSERT_TRUE(
        waitFor([] { return TVKScanHelper::sessionCloser().pendingDevices().empty(); }, LongWaitLimitMs));
    run.scan();
    ASSERT_TRUE(waitFor([&] { return run.isScanCompleted(); }, LongWaitLimitMs))
        << "notice " << int(run.notice()) << ", phase " << int(run.phase());
    EXPECT_TRUE(run.isScanEnabled());
    EXPECT_FALSE(run.previewImage().isNull());
    run.close();
    run.dropScanner();
    EXPECT_LE(stalls.longestStall().count(), 250);
}

// A scan is bounded between the scanner's reports, not as a whole: a scanner that takes the scan
// and then sends nothing, or stops in the middle of the page, is told at the stall limit with
// Scan enabled, and once it answers again Scan scans; a slow scanner whose page takes three
// limits, with a preview every eighth of it, scans to the end. The main loop never stalls.
TEST(ScanTestRun, AScanIsBoundedBetweenTheScannersReports) {
    using N = TVKScanTestRun::Notice;
    // The helper's pause between the scanner's end and its own report is no report: without it
    // the short limit below holds only the scanner's reports.
    TVKPlatformProfile::setOverride(QStringLiteral("10.11"));
    constexpr int kStallMs = 2000;
    // Eight bands of a session's band size, each an eighth of the page and so a preview.
    constexpr int kBytesPerLine = 100 * 3;
    constexpr int kRowsPerBand = ScannerSessionDevice::kBandBytes / kBytesPerLine;
    constexpr qint64 kBandBytes = qint64(kRowsPerBand) * kBytesPerLine;
    struct Case {
        const char *name;
        qint64 stallAfterBytes; // -1: never stalls
        int readDelayMs;
        N notice;
        bool completed;
    };
    const Case cases[] = {
        {"the scanner takes the scan and sends nothing", 0, 0, N::ScannerNotReachable, false},
        {"the scanner stops in the middle of the page", 4 * kBandBytes, 0, N::ScannerNotReachable, false},
        {"a slow scanner that keeps sending", -1, kStallMs * 3 / 8, N::None, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScanWorld world;
        world.listScanner();
        world.script.frames = {
            ScanFrameParameters{ScanFrameFormat::RGB, true, kBytesPerLine, 100, 8 * kRowsPerBand, 8}};
        world.script.readDelayMs = c.readDelayMs;
        if (c.stallAfterBytes >= 0)
            world.stallReads(c.stallAfterBytes);
        MainLoopStallMeter stalls;
        TVKScanTestRun run;
        TVKScanTestRun::Timing timing = shortTiming();
        timing.stallTimeoutMs = kStallMs;
        run.setDevice(world.device, timing);
        run.start();
        ASSERT_TRUE(waitFor([&] { return run.scanHelper() != nullptr; }, LongWaitLimitMs));
        QElapsedTimer scanned;
        scanned.start();
        run.scan();
        ASSERT_TRUE(waitFor([&] { return run.isScanning(); }, LongWaitLimitMs));
        EXPECT_TRUE(run.isStallTimerRunning());
        if (c.stallAfterBytes > 0) {
            // The page's first half shows before the scanner stops.
            ASSERT_TRUE(
                waitFor([&] { return !run.previewImage().isNull() || !run.isScanning(); }, LongWaitLimitMs));
            EXPECT_FALSE(run.previewImage().isNull()) << "the scan ended before its first half showed";
        }
        ASSERT_TRUE(waitFor([&] { return run.isScanEnabled() && !run.isSpinning(); }, LongWaitLimitMs))
            << "notice " << int(run.notice()) << ", phase " << int(run.phase());
        EXPECT_EQ(run.notice(), c.notice);
        EXPECT_EQ(run.isScanCompleted(), c.completed);
        EXPECT_FALSE(run.isStallTimerRunning());
        EXPECT_FALSE(run.isScannerBusy()) << "a retry would be refused";
        if (c.completed) {
            EXPECT_GT(scanned.elapsed(), 2 * kStallMs) << "the slow page took less than two limits";
            EXPECT_FALSE(run.previewImage().isNull());
        } else {
            // A coarse timer may fire up to a twentieth early.
            EXPECT_GE(scanned.elapsed(), kStallMs * 9 / 10) << "given up before the limit";
            ASSERT_NE(run.scanHelper(), nullptr) << "the scanner found was forgotten";
            // The scanner answers again; the stalled session is closed, and Scan scans.
            world.releaseReads();
            ASSERT_TRUE(waitFor([] { return TVKScanHelper::sessionCloser().pendingDevices().empty(); },
                                LongWaitLimitMs));
            run.scan();
            ASSERT_TRUE(waitFor([&] { return run.isScanCompleted(); }, LongWaitLimitMs))
                << "notice " << int(run.notice()) << ", phase " << int(run.phase());
            EXPECT_TRUE(run.isScanEnabled());
            EXPECT_EQ(run.notice(), N::None);
            EXPECT_FALSE(run.previewImage().isNull());
        }
        run.close();
        run.dropScanner();
        EXPECT_LE(stalls.longestStall().count(), 250);
    }
    TVKPlatformProfile::setOverride(QString());
}

// The user goes Back while the scanner's open hangs: the run closes and forgets the scanner (as
// the screens do when they go) without waiting on the hung open, and the main loop never stalls.
TEST(ScanTestRun, LeavingWhileTheScannersOpenHangsDoesNotWaitForIt) {
    ScanWorld world;
    world.listScanner();
    world.hangOpen();
    MainLoopStallMeter stalls;
    {
        TVKScanTestRun run;
        run.setDevice(world.device, shortTiming());
        run.start();
        ASSERT_TRUE(waitFor([&] { return run.scanHelper() != nullptr; }, LongWaitLimitMs));
        run.scan();
        ASSERT_EQ(run.notice(), TVKScanTestRun::Notice::Connecting);
        ASSERT_EQ(run.phase(), TVKScanTestRun::Phase::Opening);
        // The open is under way (and hangs).
        ASSERT_TRUE(waitFor([&] { return run.isScannerBusy(); }, LongWaitLimitMs));
        run.close();
        run.dropScanner();
        EXPECT_EQ(run.phase(), TVKScanTestRun::Phase::Idle);
        EXPECT_FALSE(run.isSpinning());
        EXPECT_EQ(run.scanHelper(), nullptr);
    }
    EXPECT_LE(stalls.longestStall().count(), 250);
    // The hung session is closed once its open returns.
    world.releaseOpen();
    EXPECT_TRUE(
        waitFor([] { return TVKScanHelper::sessionCloser().pendingDevices().empty(); }, LongWaitLimitMs));
}

TEST(ScanTestPageModel, TheQueueLineFollowsTheManagersState) {
    struct Case {
        const char *name;
        std::optional<qint64> state;
        bool busy;
        QString message;
        QString icon;
        bool clickable;
        bool spinner;
        bool scanEnabled;
        bool moreInfo;
    };
    const QString connecting = QStringLiteral("Connecting to the scanner. Please wait...");
    const Case cases[] = {
        {"no manager", std::nullopt, false, {}, {}, false, false, true, false},
        {"no manager, scanner busy", std::nullopt, true, {}, {}, false, false, false, false},
        {"idle", Model::Idle, false, connecting, {}, false, true, false, false},
        {"waiting for the scanner",
         Model::WaitingForScannerInfo,
         false,
         connecting,
         {},
         false,
         true,
         false,
         false},
        {"failed", Model::ScannerInfoUnavailable, false,
         QStringLiteral("Unable to communicate with the device."), QStringLiteral("WarningIcon"), false,
         false, false, true},
        {"queue exists", Model::QueueExists, false, QStringLiteral("The scanner was added successfully."),
         QStringLiteral("QueueExists"), false, false, true, false},
        {"queue exists, scanner busy", Model::QueueExists, true,
         QStringLiteral("The scanner was added successfully."), QStringLiteral("QueueExists"), false, false,
         false, false},
        {"no queue", Model::NoQueue, false,
         QStringLiteral("Add this scanner to the system's printer settings."), QStringLiteral("Add_Device"),
         true, false, true, false},
        {"creating the queue", Model::CreatingQueue, false, connecting, {}, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Model::ConnectionLine line = Model::connectionLine(c.state, c.busy, 4, false);
        EXPECT_EQ(line.message, c.message);
        EXPECT_EQ(line.iconImage, c.icon);
        EXPECT_EQ(line.iconClickable, c.clickable);
        EXPECT_EQ(line.spinnerShown, c.spinner);
        EXPECT_EQ(line.scanEnabled, c.scanEnabled);
        EXPECT_EQ(line.moreInfo.has_value(), c.moreInfo);
    }
}

TEST(ScanTestPageModel, TheAdviceFollowsHowTheDeviceIsConnected) {
    const Model::MoreInfo usbAirPrint = Model::communicationAdvice(1, true);
    const Model::MoreInfo usb = Model::communicationAdvice(1, false);
    const Model::MoreInfo network = Model::communicationAdvice(4, true);
    for (const Model::MoreInfo &info : {usbAirPrint, usb, network})
        EXPECT_EQ(info.title, QStringLiteral("Unable to communicate with the device."));
    EXPECT_TRUE(usbAirPrint.description.startsWith(QStringLiteral("Check that the USB cable")));
    EXPECT_FALSE(usbAirPrint.description.contains(QStringLiteral("re-connect")));
    EXPECT_TRUE(usb.description.endsWith(QStringLiteral("and then re-connect.")));
    // The cable runs to this computer.
    EXPECT_TRUE(
        usbAirPrint.description.endsWith(QStringLiteral("USB ports on the device and this computer.")));
    EXPECT_TRUE(usb.description.contains(QStringLiteral("USB ports on the device and this computer. If")));
    EXPECT_EQ(network.description,
              QStringLiteral(
                  "Make sure your device is powered on and connected to the network, and then try again."));
    // The failed manager's line carries the same advice.
    EXPECT_EQ(Model::connectionLine(Model::ScannerInfoUnavailable, false, 1, false).moreInfo, usb);
}

TEST(ScanTestPageModel, ATestScanPrefersTheFlatbedThenTheFeeder) {
    EXPECT_EQ(Model::unitForTestScan({3, 0}), 0u);
    EXPECT_EQ(Model::unitForTestScan({1, 3}), 3u);
    EXPECT_EQ(Model::unitForTestScan({2, 1}), 2u);
    EXPECT_EQ(Model::unitForTestScan({}), std::nullopt);
}

TEST(ScanTestPageModel, TheCredentialsTypedLastAreOfferedUntilTheQueueExists) {
    Model model;
    EXPECT_EQ(model.credentialsUserName(QStringLiteral("login")), QStringLiteral("login"));
    model.rememberCredentials(QStringLiteral("admin"), QStringLiteral("secret"));
    EXPECT_EQ(model.credentialsUserName(QStringLiteral("login")), QStringLiteral("admin"));
    EXPECT_EQ(model.lastPassword(), QStringLiteral("secret"));
    model.managerStateChanged(Model::CreatingQueue);
    EXPECT_EQ(model.lastPassword(), QStringLiteral("secret"));
    model.managerStateChanged(Model::QueueExists);
    EXPECT_TRUE(model.lastPassword().isEmpty());
    EXPECT_EQ(model.credentialsUserName(QStringLiteral("login")), QStringLiteral("admin"));
}

// The scan test screen offers an AirScan scanner only for a device that reports AirScan: with the
// screen's own rule, a listed AirScan scanner is taken for such a device, and for one that does
// not report it the scanner is never taken and the search ends with "not reachable".
TEST(ScanTestRun, AnAirScanScannerIsTakenOnlyForADeviceThatReportsAirScan) {
    for (const bool reports : {true, false}) {
        SCOPED_TRACE(reports ? "the device reports AirScan" : "the device does not report AirScan");
        ScanWorld world;
        world.device->airScan = reports;
        world.listScanner();
        Model model;
        model.setDevice(world.device, nullptr, nullptr);
        TVKScanTestRun &run = model.scanRun();
        TVKScanTestRun::Timing timing = run.timing();
        ASSERT_TRUE(timing.airScanOnlyWhenCapable) << "the screen takes AirScan for any device";
        // The screen's rule with quicker listing; the search that must end does so in seconds,
        // the one that must find the scanner waits however slowly the machine runs.
        timing.relistMs = 100;
        timing.listIntervalMs = 200;
        timing.searchTimeoutMs = reports ? LongWaitLimitMs : 5000;
        run.setDevice(world.device, timing);
        run.scan();
        ASSERT_TRUE(waitFor(
            [&] { return run.scanHelper() != nullptr || run.notice() == TVKScanTestRun::Notice::ScannerNotReachable; },
            LongWaitLimitMs));
        EXPECT_EQ(run.scanHelper() != nullptr, reports);
        EXPECT_EQ(run.notice() == TVKScanTestRun::Notice::ScannerNotReachable, !reports);
        run.close();
        run.dropScanner();
    }
}

} // namespace pravon::test
