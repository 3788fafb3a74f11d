// The test page step offscreen: its tabs and header by what the device offers (a table of the
// model), and, against the private print server and the test printer, the test page printed on
// the device's queue reaching the device, then a test scan over a scripted scanner; the header
// turns completed only once both were done, and each sent its usage event; the print test's
// outcome as a table (the job's state at the printer, read as the print server reports it, or a
// page that could not be sent) and, against the private print server, a queue whose device is gone:
// while the job is followed the pane says so (also once the step has folded and opened again),
// then the page is not counted as printed and the user is told. Screenshots in
// test-output/screenshots/.
#include "base/core/TVKPlatformProfile.h"
#include "controls/TVKTextViewWithInfoButton.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scan/ScannerBackend.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace pravon::test {

TEST(DeviceTestPageStepModel, TabsAndHeaderFollowTheTestsOffered) {
    struct Case {
        const char *name;
        bool print, scan, printed, scanned;
        bool segments;
        TVKDeviceTestPageStepModel::Tab tab;
        unsigned header;
    };
    using M = TVKDeviceTestPageStepModel;
    const Case cases[] = {
        {"both, nothing done", true, true, false, false, true, M::PrintTab, 0},
        {"both, printed only", true, true, true, false, true, M::PrintTab, 0},
        {"both, scanned only", true, true, false, true, true, M::PrintTab, 0},
        {"both done", true, true, true, true, true, M::PrintTab, 2},
        {"print only, printed", true, false, true, false, false, M::PrintTab, 2},
        {"scan only", false, true, false, false, false, M::ScanTab, 0},
        {"scan only, scanned", false, true, false, true, false, M::ScanTab, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M model;
        model.setSupportPrintTestPage(c.print);
        model.setSupportScanTestPage(c.scan);
        model.setPagePrinted(c.printed);
        model.setPageScanned(c.scanned);
        EXPECT_EQ(model.segmentsVisible(), c.segments);
        EXPECT_EQ(model.initialTab(), c.tab);
        EXPECT_EQ(model.headerProgressState(), c.header);
    }
    EXPECT_EQ(M::printExplanation(QStringLiteral("A4")),
              QStringLiteral(
                  "To perform this optional step, place a sheet of A4 paper in the printer's paper tray, "
                  "and then click <b>Print Test Page</b>."));
    EXPECT_TRUE(M::scannerNotReachable(1, false).description.endsWith(QStringLiteral("turn it on again.")));
    EXPECT_EQ(M::scannerNotReachable(1, true).description,
              QStringLiteral(
                  "Check that the USB cable is securely connected to the USB ports on the device and this "
                  "computer."));
}

// The paper's name is the print server's text (the device's strings or its driver's): in the
// explanation's rich text it shows as itself, markup and all, and loads nothing.
TEST(DeviceTestPageStepModel, ThePapersNameShowsAsItself) {
    for (const QString &name : {QStringLiteral("<img src=/dev/zero>"), QStringLiteral("<b>Letter</b>"),
                               QStringLiteral("<a href=\"https://example.invalid/\">Letter</a>"),
                               QStringLiteral("A4 & \"Plain\" <8.5x11>")}) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument shown;
        shown.setHtml(TVKDeviceTestPageStepModel::printExplanation(name));
        EXPECT_EQ(
            shown.toPlainText().toStdString(),
            QStringLiteral("To perform this optional step, place a sheet of %1 paper in the printer's paper "
                           "tray, and then click Print Test Page.")
                .arg(name)
                .toStdString());
    }
}

// Only a job the printer completed is a printed test page; a stopped, aborted, cancelled or held
// job is a failure with the server's reason, a job still waiting at the bound is "sent, not yet
// printed", and each tells the user; the header completes only for a printed page.
TEST(DeviceTestPageStepModel, ThePrintTestCountsOnlyWhatThePrinterCompleted) {
    using M = TVKDeviceTestPageStepModel;
    using P = M::PrintPane;
    struct Case {
        const char *name;
        Result<TVKTestPageJobReport> report;
        M::PrintState state;
        P::Kind pane;
        QString text;        // the pane's text
        QString description; // behind the info button
    };
    const auto job = [](int state, QStringList reasons, QString message) {
        return Result<TVKTestPageJobReport>(TVKTestPagePrinter::judgeJob(7, state, reasons, message));
    };
    const QString notPrinted = QStringLiteral("The test page was not printed.");
    const QString notYet = QStringLiteral("The page is not printed yet.");
    const Case cases[] = {
        {"completed",
         job(9, {"job-completed-successfully"}, {}),
         M::PrintState::Printed,
         P::Status,
         QStringLiteral("The test page was printed."),
         {}},
        {"stopped", job(6, {"printer-stopped"}, "The printer is out of paper."), M::PrintState::Failed,
         P::Warning, notPrinted, "The printer is out of paper."},
        {"aborted", job(8, {"aborted-by-system"}, {}), M::PrintState::Failed, P::Warning, notPrinted,
         "aborted-by-system"},
        {"cancelled", job(7, {"job-canceled-by-user"}, "Canceled by admin"), M::PrintState::Failed,
         P::Warning, notPrinted, "Canceled by admin"},
        {"held", job(4, {"job-hold-until-specified"}, {}), M::PrintState::Failed, P::Warning, notPrinted,
         "job-hold-until-specified"},
        {"pending at the bound",
         job(3, {"none"}, "The printer may not exist or is unavailable at this time."),
         M::PrintState::NotYetPrinted, P::Warning, notYet,
         "The test page was sent, but the printer has not printed it yet. The printer may not exist or is "
         "unavailable at this time."},
        {"processing at the bound, no words", job(5, {}, {}), M::PrintState::NotYetPrinted, P::Warning,
         notYet,
         "The test page was sent, but the printer has not printed it yet. Make sure the printer is turned on "
         "and connected, and that it has paper."},
        {"not sent",
         Result<TVKTestPageJobReport>(Error::make(TVKTestPagePrinter::ErrorDomain, 3,
                                                  "The print server refused the test page: Forbidden")),
         M::PrintState::Failed, P::Warning, notPrinted, "The print server refused the test page: Forbidden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M model;
        model.setSupportPrintTestPage(true);
        model.notePrintStarted();
        EXPECT_FALSE(model.isPrintButtonEnabled());
        EXPECT_EQ(model.printPane().kind, P::Progress);
        EXPECT_EQ(model.headerProgressState(), 0u);
        model.notePrintFinished(c.report);
        EXPECT_EQ(model.printState(), c.state);
        EXPECT_TRUE(model.isPrintButtonEnabled());
        const P pane = model.printPane();
        EXPECT_EQ(pane.kind, c.pane);
        EXPECT_EQ(pane.text, c.text);
        EXPECT_EQ(pane.info.description, c.description);
        EXPECT_EQ(model.isPagePrinted(), c.state == M::PrintState::Printed);
        EXPECT_EQ(model.headerProgressState(), c.state == M::PrintState::Printed ? 2u : 0u);
    }
    // Only a pending or processing job may still change.
    for (int state = 3; state <= 9; ++state) {
        bool final = true;
        TVKTestPagePrinter::judgeJob(1, state, {}, {}, &final);
        EXPECT_EQ(final, state != 3 && state != 5) << state;
    }
}

// A queue whose device is gone: the print server takes the job, but the printer never completes
// it. The step does not count the page as printed, says so with the server's reason, and the
// header stays as it was.
TEST(DeviceTestPageStep, APageTheServerOnlyAcceptedIsNotPrinted) {
    const QString queue = QStringLiteral("pravon_testpage_gone_device");
    // Nothing listens on port 1 of the loopback address.
    runCupsCommand(QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("ipp://127.0.0.1:1/ipp/print"), QStringLiteral("-m"),
                    QStringLiteral("raw")});
    auto printer = std::make_shared<SettablePrinter>();
    printer->place = TVKPrinterLocationTypeBonjour;
    {
        TVKDeviceTestPageStepController step(printer, QStringLiteral("Your QZ product setup is complete"),
                                             nullptr);
        step.setSupportPrintTestPage(true);
        step.setPrinter(queue);
        // The job is followed until this limit ends it (the device never completes it): long
        // enough for the print server to take the job on a loaded machine, far shorter than the
        // product's.
        step.setJobFollowLimit(Seconds(6.0));
        QWidget *view = step.contentView();
        view->resize(640, 300);
        view->show();
        step.stepContentWillExpand(false);
        step.stepContentDidExpand(false);
        QSignalSpy printed(&step, &TVKDeviceTestPageStepController::printFinished);
        QTest::mouseClick(step.printTestPageButton(), Qt::LeftButton);
        EXPECT_FALSE(step.printTestPageButton()->isEnabled());
        // The step folds and opens again while the job is still followed (the user went on and
        // came back): the Print button stays off, and the pane still says why.
        ASSERT_EQ(step.model().printState(), TVKDeviceTestPageStepModel::PrintState::Printing);
        step.stepContentWillCollapse(false);
        step.stepContentDidCollapse(false);
        step.stepContentWillExpand(false);
        step.stepContentDidExpand(false);
        EXPECT_FALSE(step.printTestPageButton()->isEnabled());
        EXPECT_TRUE(step.progressTextView()->isVisible()) << "the Print button is off without a word";
        EXPECT_EQ(step.progressTextView()->toPlainText(), TVKDeviceTestPageStepModel::printingMessage());
        ASSERT_TRUE(waitFor([&] { return !printed.isEmpty(); }, LongWaitLimitMs));
        EXPECT_FALSE(printed.front().front().toBool()) << test::peerReport(QStringLiteral("cupsd"));
        EXPECT_NE(step.model().printState(), TVKDeviceTestPageStepModel::PrintState::Printed);
        EXPECT_FALSE(step.model().isPagePrinted());
        EXPECT_EQ(step.progressState(), 0u);
        EXPECT_TRUE(step.printTestPageButton()->isEnabled());
        EXPECT_TRUE(step.progressTextView()->isVisible());
        const QString told = step.progressTextView()->toPlainText();
        EXPECT_TRUE(told == QStringLiteral("The page is not printed yet.") ||
                    told == QStringLiteral("The test page was not printed."))
            << told.toStdString();
        writeScreenshot(view, QStringLiteral("setup-test-page-not-printed"));
        step.stopAllActivities();
    }
    removeCupsQueueWhenIdle(queue);
}

TEST(DeviceTestPageStep, PrintsOnTheDevicesQueueAndScansAPage) {
    TVKPlatformProfile::setOverride(QStringLiteral("10.11"));
    const QString device =
        QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(QString::fromUtf8(qgetenv("IPPEVE_PORT")));
    const QString queue = QStringLiteral("pravon_testpage_step");
    QString made;
    ASSERT_TRUE(makeDriverlessQueue(queue, device, {}, &made)) << made.toStdString();
    auto backend = SimulatedScannerBackend::make();
    ScannerBackend::setShared(backend);
    SimulatedScannerSessionDriver::Script script;
    script.frames = {ScanFrameParameters{ScanFrameFormat::RGB, true, 200 * 3, 200, 280, 8}};
    script.rowValue = [](int, int row) { return std::uint8_t(row < 140 ? 230 : 60); };
    ScannerSessionDevice::setDriverFactory(
        [&](const ScannerDevice &) { return SimulatedScannerSessionDriver::make(script); });

    auto printer = std::make_shared<SettablePrinter>();
    printer->place = TVKPrinterLocationTypeBonjour;
    printer->scans = true;
    printer->airScan = true;
    printer->airPrintName = QStringLiteral("QZ Step Test");
    RecordingUsageTracker usage;
    // A short AirScan grace of the test's own (the step reads the setting when it is made).
    UserDefaults::standard().setValue(TVKDeviceTestPageStepController::AirScanGraceKey, 500);
    {
        TVKDeviceTestPageStepController step(printer, QStringLiteral("Your QZ product setup is complete"),
                                             &usage);
        step.setSupportPrintTestPage(true);
        step.setSupportScanTestPage(true);
        step.setPrinter(queue);
        QWidget *view = step.contentView();
        view->resize(640, 300);
        view->show();
        step.stepContentWillExpand(false);
        step.stepContentDidExpand(false);
        EXPECT_TRUE(step.selectTabControl()->isVisible());
        EXPECT_EQ(step.printTestPageButton()->width(), step.scanTestPageButton()->width());
        ASSERT_FALSE(step.previewImageView()->pixmap().isNull()); // the test page's preview

        QSignalSpy printed(&step, &TVKDeviceTestPageStepController::printFinished);
        QTest::mouseClick(step.printTestPageButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !printed.isEmpty(); }, LongWaitLimitMs));
        EXPECT_TRUE(printed.front().front().toBool()) << test::peerReport(QStringLiteral("cupsd"));
        EXPECT_EQ(step.progressTextView()->toPlainText(), QStringLiteral("The test page was printed."));
        EXPECT_TRUE(waitFor(
            [&] {
                return runCupsCommand(
                           QStringLiteral("lpstat"),
                           {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue})
                    .contains(queue);
            },
            LongWaitLimitMs))
            << "the print server never finished the job on the device";
        // Scanning is offered too: printing alone does not complete the step.
        EXPECT_EQ(step.progressState(), 0u);

        step.selectTabControl()->setCurrentIndex(TVKDeviceTestPageStepModel::ScanTab);
        backend->addDevice({QStringLiteral("airscan:e0:QZ Step Test"), QStringLiteral("QZ"),
                            QStringLiteral("QZ Model 400"), QStringLiteral("eSCL network scanner")});
        QTest::mouseClick(step.scanTestPageButton(), Qt::LeftButton);
        // The AirScan scanner is taken once its grace has passed, the maker's never coming.
        ASSERT_TRUE(waitFor([&] { return step.model().isPageScanned(); }, LongWaitLimitMs));
        EXPECT_EQ(step.progressState(), 2u);
        ASSERT_FALSE(step.scanImage().isNull());
        EXPECT_EQ(step.scanImage().size(), QSize(200, 280));
        // Each test's usage event under the model (a negative value: none).
        EXPECT_EQ(usage.events.join(QLatin1Char('\n')).toStdString(),
                  "PrintQueueSetup|TestPageDidPrint|QZ Model 400|-1\n"
                  "PrintQueueSetup|TestPageDidScan|QZ Model 400|1");
        writeScreenshot(view, QStringLiteral("setup-test-page-step"));
        step.stopAllActivities();
    }
    UserDefaults::standard().removeObject(TVKDeviceTestPageStepController::AirScanGraceKey);
    removeCupsQueueWhenIdle(queue);
    ScannerSessionDevice::setDriverFactory(nullptr);
    ScannerBackend::setShared(nullptr);
    TVKPlatformProfile::setOverride(QString());
}

} // namespace pravon::test
