// The scan test screen of a scan-only device against the private print server that wants an
// administrator for queue work: the screen finds no scanner-only queue for the device's scanner,
// the user adds one and answers the credentials sheet by typing, the queue is made on the print
// server for the scanner and the screen's line says so (with no info button, having no more to
// tell); the password reaches no log line and is forgotten once the queue exists.
#include "base/core/TVKPlatformProfile.h"
#include "base/core/TVKUserManagement.h"
#include "controls/TVKTextViewWithInfoButton.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scan/ScannerBackend.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "printqueues/scannerqueue/TVKAdvancedSettingsManager.h"
#include "printqueues/sessions/TVKPrintQueueRemovalIPPSession.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/SettablePrinter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

constexpr int kPeerWaitMs = 180000;

// Queue name to device URI, as the print server lists them.
QMap<QString, QString> queueDevices() {
    QMap<QString, QString> devices;
    for (const QString &line : runCupsCommand("lpstat", {"-v"}).split('\n'))
        if (line.startsWith("device for ") && line.contains(": "))
            devices.insert(line.mid(11, line.indexOf(": ", 11) - 11),
                           line.mid(line.indexOf(": ", 11) + 2).trimmed());
    return devices;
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

void removeQueue(const QString &name) {
    auto session = std::make_shared<TVKPrintQueueRemovalIPPSession>(QStringList{name});
    AdminRemoval removal;
    session->setDelegate(&removal);
    session->start();
    waitFor([&] { return removal.finished; }, kPeerWaitMs);
    session->setDelegate(nullptr);
}

} // namespace

TEST(ScanTestQueuePeer, AScanOnlyDeviceGetsItsScannerOnlyQueueWithAdministratorCredentials) {
    const QString admin = qEnvironmentVariable("PRAVON_CREATOR_ADMIN_USER");
    const QString password = qEnvironmentVariable("PRAVON_CREATOR_ADMIN_PASSWORD");
    ASSERT_FALSE(admin.isEmpty());
    ASSERT_FALSE(password.isEmpty());
    // The user is no administrator: the print server's own credentials are asked for.
    UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey,
                                      QString("no-such-group-pravon"));
    TVKPlatformProfile::setOverride(QStringLiteral("10.11"));
    ScopedProgramLogger log;

    // A device that scans and does not print, whose AirScan scanner the scanner list shows.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const QString service = "QZ Scan Queue " + suffix;
    const QString scannerName = "airscan:e0:" + service;
    auto backend = SimulatedScannerBackend::make();
    ScannerBackend::setShared(backend);
    ScannerSessionDevice::setDriverFactory(
        [](const ScannerDevice &) { return SimulatedScannerSessionDriver::make(); });
    backend->addDevice({scannerName, QStringLiteral("QZ"), QStringLiteral("QZ Model 400"),
                        QStringLiteral("eSCL network scanner")});
    auto device = std::make_shared<SettablePrinter>();
    device->name = "QZ Scanner " + suffix;
    device->ident = "QZ Scanner " + suffix + " [5C0A11]";
    device->place = TVKPrinterLocationTypeBonjour;
    device->prints = false;
    device->scans = true;
    device->airScan = true;
    device->airPrintName = service;
    const QString scannerURI = "pravon-scanner://" + QString::fromUtf8(QUrl::toPercentEncoding(scannerName));
    ASSERT_FALSE(queueDevices().values().contains(scannerURI))
        << "a queue for the scanner is left from an earlier run";

    TVKSetupSession session;
    // The print server's scanner-queue manager, as the program makes it.
    TVKModelContext::Parts parts;
    parts.makeScannerQueueManager = [](std::shared_ptr<ITVKPrinter> d) { return TVKAdvancedSettingsManager::make(std::move(d)); };
    TVKModelContext models(session, std::move(parts));
    TVKScreenContext context(models, {});
    QString made;
    {
        auto screen = TVKNavigationChildController::make<TVKScanTestPageController>(context, device, nullptr);
        QWidget *view = screen->view();
        view->resize(720, 560);
        view->show();
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        ASSERT_NE(screen->model().manager(), nullptr);

        // No queue for the scanner: the line offers to add it.
        QToolButton *add = screen->advancedSettingsButton();
        ASSERT_TRUE(waitFor(
            [&] {
                return screen->model().manager()->managerState() ==
                           TVKAdvancedSettingsManagerStateNoQueue &&
                       add->isVisible() && add->isEnabled();
            },
            kPeerWaitMs));
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->userCredentialsController() != nullptr; }, kPeerWaitMs));
        TVKUserCredentialsSheetController *sheet = screen->userCredentialsController();
        sheet->loginTextField()->clear();
        QTest::keyClicks(sheet->loginTextField(), admin);
        QTest::keyClicks(sheet->passwordTextField(), password);
        QTest::mouseClick(sheet->OKButton(), Qt::LeftButton);
        EXPECT_EQ(screen->userCredentialsController(), nullptr);

        // The queue is made for the scanner, and the manager and the line report it.
        ASSERT_TRUE(waitFor(
            [&] {
                return screen->model().manager()->managerState() ==
                       TVKAdvancedSettingsManagerStateQueueExists;
            },
            kPeerWaitMs))
            << runCupsCommand("lpstat", {"-v"}).toStdString();
        const QMap<QString, QString> devices = queueDevices();
        for (auto it = devices.cbegin(); it != devices.cend(); ++it)
            if (it.value() == scannerURI)
                made = it.key();
        ASSERT_FALSE(made.isEmpty()) << runCupsCommand("lpstat", {"-v"}).toStdString();
        EXPECT_TRUE(runCupsCommand("lpstat", {"-l", "-p", made}).contains(device->name))
            << runCupsCommand("lpstat", {"-l", "-p", made}).toStdString();
        EXPECT_TRUE(waitFor(
            [&] {
                return screen->connectionStatusTextView()->isVisible() &&
                       screen->connectionStatusTextView()->toPlainText() ==
                           QStringLiteral("The scanner was added successfully.");
            },
            kPeerWaitMs))
            << screen->connectionStatusTextView()->toPlainText().toStdString();
        EXPECT_TRUE(screen->model().lastPassword().isEmpty());
        // The line of an added scanner has no more to tell: no info button beside it.
        for (QAbstractButton *button :
             screen->connectionStatusTextView()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
            EXPECT_FALSE(button->isVisible()) << "an info button shows beside a line without more info";
        writeScreenshot(view, QStringLiteral("setup-scan-test-queue-added"));

        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
    }
    // The log is read before the queue's removal, which gives the password itself.

    // The password was never written to the log (the user name may be).
    bool logged = false;
    for (const auto &[level, line] : log->lines())
        logged = logged || line.contains(password);
    EXPECT_FALSE(logged);
    EXPECT_GT(log->lines().size(), 0u);
    removeQueue(made);
    EXPECT_FALSE(queueDevices().values().contains(scannerURI));
    ScannerSessionDevice::setDriverFactory(nullptr);
    ScannerBackend::setShared(nullptr);
    TVKPlatformProfile::setOverride(QString());
}

} // namespace pravon::test
