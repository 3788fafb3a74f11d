// Road 3, the USB device, end to end: Pravon's whole application (its delegate, window, screens
// and workers, as main() makes them) walked through its window by input events, inside an
// isolated network of its own (tests/road/road-net with the peer usb-printer), with the world
// checked afterwards.
//
// The device is one of the maker's multifunction devices on a simulated USB bus: its Vesk
// interface answered by a simulated Vesk device on loopback, its IPP-over-USB service the test
// device announced on this computer's host name with the device's serial number (as the
// IPP-over-USB daemon announces a device), served by ippeveprinter. The walk: the welcome screen
// with its consents, prepare-printer, the device selection (the USB device's tile), the wireless
// setup proposal (asked over USB; declined: "Continue with USB connection"), then the USB route
// (the software screen, download and install, the connect screen with the queue over IPP-over-USB
// on the private print server and the test page, the reminders, the finish screen, Done). A
// screen the walk finds missing (the window's "not available" alert) fails the road, naming it.
//
// Test seams, each for a reason the real program has no equivalent of:
// - the environment variable PRAVON_SIMULATED_USB_DEVICE names the device of the development
//   builds' simulated USB bus (VKUSBSimulatedBus), which the application takes in place of the
//   machine's real bus at launch: a test cannot plug a device into the real bus, and must never
//   touch one that is there; the device's Vesk interface reaches the simulated Vesk device's
//   loopback port;
// - the program's state and caches, and Pakrun's settings, live in the test output
//   (road-3/<case>/), and Pakrun installs into a throw-away package root (dpkg --root) with the
//   simulated elevation, so that the walk starts as a first start and changes nothing of the
//   machine or of the user running the tests;
// - the test program lies in <build>/road, where the application finds Pakrun as from its own
//   folder, and it is signed like Pravon, since Pakrun serves only a signed parent;
// - the quit handler records instead of ending the process.
#include "app/shell/TVKAppDelegatePlus.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "devicekit/usb/VKUSBSimulatedBus.h"
#include "discovery/printer/ITVKPrinter.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKWirelessSetupProposalViewController.h"
#include "screens/software/TVKRemindersController.h"
#include "tests/road/LaunchedPravon.h"
#include "tests/road/RoadFolders.h"
#include "tests/road/RoadWalker.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/TestPaths.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

using namespace pravon;
using namespace pravon::test;

namespace {

QString usbSerial() {
    return qEnvironmentVariable("USB_SIM_SERIAL", QStringLiteral("QZUSB0003"));
}
QString usbIPPPort() {
    return qEnvironmentVariable("USB_SIM_IPP_PORT", QStringLiteral("8504"));
}

// The folders of the walk (road-3/<case>/).
RoadFolders folders(QStringLiteral("road-3"));

// The documents the IPP-over-USB service's printer has kept.
qsizetype spooledJobs() {
    return testPrinterDocuments(usbIPPPort());
}

// The paths of the Vesk requests the simulated device received.
QStringList veskRequests(const VeskSimDevice &device) {
    QStringList paths;
    for (const QJsonValue &record : device.recordedRequests())
        paths << record.toObject().value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                     record.toObject().value(QStringLiteral("path")).toString();
    return paths;
}

// A step's buttons slide into place as the step expands: a click lands on the button only once
// its place in the window has stayed the same between two looks a tenth of a second apart.
bool clickWhenInPlace(QPushButton *button) {
    QPoint last = button->mapTo(button->window(), QPoint());
    for (int look = 0; look < 100; ++look) {
        QTest::qWait(100);
        if (!button->isVisible() || !button->isEnabled())
            return false;
        const QPoint now = button->mapTo(button->window(), QPoint());
        if (now == last) {
            RoadWalker::click(button);
            return true;
        }
        last = now;
    }
    return false;
}

#define WALK_TO(walker, view, what)                                                                          \
    do {                                                                                                     \
        const auto outcome_ = (walker).walkTo(QStringLiteral(view), LongWaitLimitMs * 2);                    \
        if (outcome_.arrival == RoadWalker::Arrival::Missing) {                                              \
            (walker).shot(QStringLiteral("missing-step"));                                                   \
            FAIL() << "the road stops before " what " (screen " view "), which the walk found missing: "     \
                   << outcome_.detail.toStdString();                                                         \
        }                                                                                                    \
        ASSERT_EQ(outcome_.arrival, RoadWalker::Arrival::Arrived)                                            \
            << "waiting for " what " (" view "): " << outcome_.detail.toStdString();                         \
    } while (false)

} // namespace

TEST(Road, USBDeviceDeclinesTheWirelessSetupAndPrintsOverUSB) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    // The device's Vesk side, on a loopback port of its own; the device on the simulated bus.
    VeskSimDevice vesk(veskSimDeviceDir());
    ASSERT_TRUE(vesk.start(QHostAddress(QHostAddress::LocalHost), 0)) << vesk.errorString().toStdString();
    // The Vesk device is the USB device: a QZ Model 400, as its IPP-over-USB service says, with a
    // Bonjour name of its own (the next screens name the device by it).
    vesk.amendDocument(
        QStringLiteral("/DevMgmt/ProductConfigDyn.xml"),
        "<prdcfgdyn:ProductConfigDyn xmlns:prdcfgdyn=\"http://schemas.qz.example/prdcfgdyn/2009/03/16\" "
        "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><prdcfgdyn:ProductInformation>"
        "<dd:MakeAndModel>QZ Model 400</dd:MakeAndModel></prdcfgdyn:ProductInformation>"
        "<prdcfgdyn:ProductSettings><dd:DeviceName>QZ Model 400</dd:DeviceName>"
        "</prdcfgdyn:ProductSettings></prdcfgdyn:ProductConfigDyn>");
    const QString bonjourName = QStringLiteral("QZ Model 400 [%1]").arg(usbSerial().right(6));
    vesk.amendDocument(
        QStringLiteral("/DevMgmt/NetAppsDyn.xml"),
        (QStringLiteral("<nadyn:NetAppsDyn xmlns:nadyn=\"http://schemas.qz.example/nadyn/2009/06/24\">"
                        "<nadyn:DNSSDConfig><nadyn:ServiceName>%1</nadyn:ServiceName></nadyn:DNSSDConfig>"
                        "</nadyn:NetAppsDyn>")
             .arg(bonjourName))
            .toUtf8());
    qputenv(VKUSBSimulatedBus::EnvironmentVariable,
            QStringLiteral("serial=%1&vesk-port=%2").arg(usbSerial()).arg(vesk.baseURL().port()).toLatin1());
    const qsizetype jobsBefore = spooledJobs();

    LaunchedPravon pravon(true);
    ASSERT_TRUE(pravon.shown()) << "the window did not show (the program's signature?)";
    TVKSetupSession &session = pravon.delegate->setupSession();
    RoadWalker walk(*pravon.delegate, 3);
    pravon.delegate->mainWindow()->resize(900, 640);

    // Welcome: the consents sheet through its link, both consents given, the agreements ticked,
    // Set up.
    WALK_TO(walk, "SmartSetupViewPlus", "the welcome screen");
    walk.shot(QStringLiteral("welcome"));
    QAbstractButton *consentsLink =
        walk.waitForWidget<QAbstractButton>(QStringLiteral("userSettingsLinkButton"));
    ASSERT_NE(consentsLink, nullptr);
    RoadWalker::click(consentsLink);
    QAbstractButton *usage = walk.waitForWidget<QAbstractButton>(QStringLiteral("usageButton"));
    QAbstractButton *appUsage = walk.waitForWidget<QAbstractButton>(QStringLiteral("GAButton"));
    ASSERT_TRUE(usage && appUsage) << "the consents sheet did not open";
    for (QAbstractButton *consent : {usage, appUsage})
        if (!consent->isChecked())
            RoadWalker::click(consent);
    RoadWalker::click(walk.find<QAbstractButton>(QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return !usage->isVisible(); }));
    QAbstractButton *agreements = walk.find<QAbstractButton>(QStringLiteral("agreementsAcceptedButton"));
    ASSERT_NE(agreements, nullptr);
    RoadWalker::click(agreements);
    ASSERT_TRUE(waitFor([&] { return session.isLicenseAccepted(); }));
    QAbstractButton *setUp = walk.find<QAbstractButton>(QStringLiteral("setUpNewPrinterButton"));
    ASSERT_TRUE(setUp && waitFor([&] { return setUp->isEnabled(); }));
    RoadWalker::click(setUp);

    WALK_TO(walk, "PreparePrinterViewPlus", "the prepare-printer screen");
    walk.shot(QStringLiteral("prepare-printer"));
    ASSERT_TRUE(walk.pressContinue());

    // The device selection: the USB device's tile (its IPP-over-USB service resolved first).
    WALK_TO(walk, "SelectPrinterViewPlus", "the device selection");
    if (!waitFor([&] { return walk.clickDeviceTile(QStringLiteral("USB")); }, LongWaitLimitMs * 2)) {
        walk.shot(QStringLiteral("select-printer-without-the-usb-device"));
        FAIL() << "no tile of the USB device; tiles: "
               << walk.deviceTiles().join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return session.selectedDevice() != nullptr; }))
        << "clicking the tile chose no device";
    EXPECT_EQ(session.selectedDevice()->serialNumber(), usbSerial());
    walk.shot(QStringLiteral("select-printer"));
    ASSERT_TRUE(walk.pressContinue());

    // The wireless setup proposal, its questions asked over USB: declined (the USB choice
    // clicked on its label: a radio button takes clicks on its circle and text only, and its
    // widget spans the screen), then Continue.
    WALK_TO(walk, "TVKWirelessSetupProposalView", "the wireless setup proposal");
    QRadioButton *usb = walk.waitForWidget<QRadioButton>(QStringLiteral("USBChoice"), LongWaitLimitMs * 2);
    QRadioButton *wireless = walk.find<QRadioButton>(QStringLiteral("wirelessChoice"));
    if (!usb || !wireless) {
        walk.shot(QStringLiteral("wireless-setup-proposal-not-shown"));
        FAIL() << "the proposal was not offered; Vesk requests: "
               << veskRequests(vesk).join(QStringLiteral(", ")).toStdString();
    }
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 2));
    EXPECT_TRUE(wireless->isChecked()) << "Wi-Fi is the proposal's first choice";
    // The name the Wi-Fi configuration would carry on: this device's own.
    auto *proposal = dynamic_cast<TVKWirelessSetupProposalViewController *>(walk.nav().topController().get());
    ASSERT_NE(proposal, nullptr) << "the top screen is not the wireless setup proposal";
    EXPECT_EQ(proposal->model().deviceBonjourName().toStdString(), bonjourName.toStdString());
    walk.shot(QStringLiteral("wireless-setup-proposal"));
    RoadWalker::click(usb, QPoint(usb->height() / 2, usb->height() / 2));
    ASSERT_TRUE(waitFor([&] { return usb->isChecked() && !wireless->isChecked(); }))
        << "the click did not choose USB";
    walk.shot(QStringLiteral("wireless-setup-proposal-usb"));
    // The device was asked over its USB Vesk interface whether it takes Wi-Fi setup.
    const QStringList asked = veskRequests(vesk);
    EXPECT_TRUE(asked.contains(QStringLiteral("GET /DevMgmt/ProductConfigDyn.xml")))
        << asked.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(asked.filter(QStringLiteral("/IoMgmt/")).size() > 0)
        << asked.join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(walk.pressContinue());

    // The USB route: the software screen (no web setup serves a device on USB here).
    WALK_TO(walk, "SoftwareManagementViewPlus", "the software screen");
    EXPECT_FALSE(session.selectedDevice() == nullptr);
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 2)) << "Install stayed disabled";
    walk.shot(QStringLiteral("software"));
    ASSERT_TRUE(walk.pressContinue());

    WALK_TO(walk, "TVKDownloadAndInstallSoftwareViewController", "the download-and-install screen");
    walk.shot(QStringLiteral("download-and-install"));
    // The walk waits for Pakrun to have installed the maker's driver package into the throw-away
    // package root, then for Continue, which stays disabled while the screen downloads and
    // installs.
    const QString ppd = folders.packageRoot + QStringLiteral("/usr/share/ppd/qz-demo/qz-model-400.ppd");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(ppd); }, LongWaitLimitMs * 3))
        << "the maker's driver package was not installed into the package root";
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 3)) << "the installation did not end";
    walk.shot(QStringLiteral("download-and-install-done"));
    ASSERT_TRUE(walk.pressContinue(LongWaitLimitMs * 2));

    // Connect: Add Device makes the queue over IPP-over-USB; the queue has the print server's
    // driverless driver (the maker's driver went into the throw-away package root, which the
    // print server does not see), so the screen offers the maker's driver: Use the Current
    // Driver keeps it; then the test page; each by its button as it appears. A user who does not administer
    // the print server (the test runs as root, who is not in its administrators' group) is asked for
    // credentials in a sheet first: the private print server takes any, and the password is typed there.
    WALK_TO(walk, "ConnectToDeviceController", "the connect screen");
    walk.shot(QStringLiteral("connect"));
    QStringList pressed;
    const bool done = waitFor(
        [&] {
            if (QWidget *sheet = walk.findWindow(QStringLiteral("UserCredentialsSheet"));
                sheet && !pressed.contains(QStringLiteral("OKButton"))) {
                auto *login = sheet->findChild<QLineEdit *>(QStringLiteral("loginTextField"));
                auto *password = sheet->findChild<QLineEdit *>(QStringLiteral("passwordTextField"));
                auto *ok = sheet->findChild<QPushButton *>(QStringLiteral("OKButton"));
                if (login && password && ok) {
                    // The sheet goes on only with an account name.
                    if (login->text().trimmed().isEmpty())
                        QTest::keyClicks(login, QStringLiteral("road-3-administrator"));
                    QTest::keyClicks(password, QStringLiteral("road-3-password"));
                    walk.shot(QStringLiteral("connect-credentials"), sheet);
                    pressed << QStringLiteral("OKButton");
                    RoadWalker::click(ok);
                }
            }
            for (const QString &name :
                 {QStringLiteral("addDeviceButton"), QStringLiteral("useCurrentDriverButton"),
                  QStringLiteral("printTestPageButton"), QStringLiteral("scanTestPageButton")}) {
                QPushButton *button = walk.find<QPushButton>(name);
                if (button && button->isEnabled() && !pressed.contains(name) && clickWhenInPlace(button)) {
                    pressed << name;
                    walk.shot(QStringLiteral("connect-") + name);
                }
            }
            // The test page is optional, so Continue comes with its step: the walk prints it first.
            QPushButton *next = walk.window()->findChild<QPushButton *>(QStringLiteral("continueButton"));
            return next && next->isVisible() && next->isEnabled() &&
                   pressed.contains(QStringLiteral("printTestPageButton"));
        },
        LongWaitLimitMs * 3);
    walk.shot(QStringLiteral("connect-done"));
    ASSERT_TRUE(done) << "the connect screen did not finish; pressed: "
                      << pressed.join(QStringLiteral(", ")).toStdString() << "; "
                      << walk.walkTo(QStringLiteral("-"), 0).detail.toStdString();

    // The world: the queue the walk made (the one the connect screen's test page went to) on the
    // private print server, its device the IPP-over-USB service on loopback, its driver the
    // driverless one made from the device (its make and model); the test page in its printer's
    // spool.
    auto *connectScreen = dynamic_cast<TVKConnectToDeviceController *>(walk.nav().topController().get());
    ASSERT_NE(connectScreen, nullptr);
    const QString queue = connectScreen->testPageController()->printer();
    ASSERT_FALSE(queue.isEmpty()) << "the connect screen names no queue";
    EXPECT_EQ(
        runToEnd(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue}).trimmed().toStdString(),
        QStringLiteral("device for %1: ipp://localhost:%2/ipp/print").arg(queue, usbIPPPort()).toStdString());
    const QString driver = runToEnd(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue});
    EXPECT_TRUE(driver.contains(QStringLiteral("printer-make-and-model='QZ Model 400")))
        << driver.toStdString();
    EXPECT_TRUE(waitFor([&] { return spooledJobs() > jobsBefore; }, LongWaitLimitMs * 2))
        << "no page reached the device";

    ASSERT_TRUE(walk.pressContinue());
    // The reminders the listing offers for the model, once they have loaded (the progress gone):
    // none set, Continue.
    WALK_TO(walk, "RemindersView", "the reminders screen");
    auto *reminders = dynamic_cast<TVKRemindersController *>(walk.nav().topController().get());
    ASSERT_NE(reminders, nullptr);
    ASSERT_TRUE(waitFor(
        [&] {
            return !reminders->model().isLoading() && reminders->progressView() &&
                   !reminders->progressView()->isVisible() && !reminders->itemControllers().isEmpty();
        },
        LongWaitLimitMs * 2))
        << "the reminders did not load";
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 2));
    walk.shot(QStringLiteral("reminders"));
    ASSERT_TRUE(walk.pressContinue());

    // The finish screen knows the walk's queue; it thanks (the maker's software is not known to
    // be installed on this road, so it offers no hand-over), and Done ends Pravon.
    WALK_TO(walk, "FinishConfigurationView", "the finish screen");
    QPushButton *doneButton = walk.waitForWidget<QPushButton>(QStringLiteral("doneToolbarDoneButton"));
    ASSERT_NE(doneButton, nullptr) << "the finish screen shows no Done";
    walk.shot(QStringLiteral("finish"));
    auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(walk.nav().topController().get());
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->model().printerQueueName().toStdString(), queue.toStdString());
    ASSERT_NE(finish->state(), TVKFinishConfigurationModel::UtilityHandOver)
        << "the finish screen offered the hand-over to the utility";
    RoadWalker::click(doneButton);
    EXPECT_TRUE(waitFor([&] { return pravon.quits > 0; }, LongWaitLimitMs)) << "Pravon did not quit";
    qunsetenv(VKUSBSimulatedBus::EnvironmentVariable);
}
