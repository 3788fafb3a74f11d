// The scan test screen's logic: the queue line for each state of the scanner-queue manager (and
// without one), the advice by the device's connection, the unit of a test scan, and the
// credentials typed last, the password forgotten once the queue exists; the course of a test
// scan that both the scan test and the test page step follow, as a table of event sequences:
// every one, lost scanner and search time-out included, ends with a message or the scan and with
// Scan enabled, never with a spinner.
#include "screens/setup/model/TVKScanTestPageModel.h"
#include "screens/setup/model/TVKScanTestRun.h"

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

} // namespace pravon::test
