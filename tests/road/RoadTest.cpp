// The roads end to end: Pravon's whole application (its delegate, window, screens and workers,
// as main() makes them) walked through its window by input events against the real peers of an
// isolated network of its own (tests/road/road-net), with the world checked afterwards.
//
// Road 1, the network printer: the welcome screen with its consents, prepare-printer, the device
// selection (the road's printer found over DNS-SD), the flow decision, the software screen (the
// listing service's packages for the printer's model), download and install (the signed demo
// packages through Pakrun, into a throw-away package root), connect (the queue on the private
// print server), the test page (the job reaches ippeveprinter), the scan test (the eSCL
// simulator through the AirScan module) and the finish screen. Road 2, a device in Wi-Fi setup
// mode, below; road 3, a USB device, in UsbRoadTest.cpp. A screen the walk finds missing (the
// window's "not available" alert) fails the road, naming the screen and the alert's text.
//
// Test seams, each for a reason the real program has no equivalent of:
// - the program's state and caches, and Pakrun's settings, live in the test output (road/), so
//   that the walk starts as a first start and changes nothing of the user running the tests;
//   Pravon's own settings are those of the test process (a temporary folder);
// - Pakrun's settings name dpkg with a throw-away package root (dpkg --root) and the simulated
//   elevation, so that the installation changes nothing of the machine;
// - the test program lies in <build>/road, where the application finds Pakrun as it does from its
//   own folder (../installer-tool/pakrun), and it is signed like Pravon, since Pakrun serves only
//   a signed parent;
// - road 2 names the simulated device behind the setup network with the setting
//   SetupModeVeskURL, since the device's fixed setup address cannot be reached in a test;
// - the quit handler records instead of ending the process;
// - the driver switch's walk makes the package root's PPD folder the road print server's model
//   folder, so that the print server finds the maker's driver the walk installed, as the system's
//   print server finds a package's PPD in the system's PPD folder.
// The usage events go to the local usage collector of the road's peers, the collection host of
// the test tree (tests/road/RoadUsageEvents.h checks road 1's).
#include "app/shell/TVKAppDelegatePlus.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKPopover.h"
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "platform/desktop/ProcProcessLister.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/wifi/NetworkManagerClient.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConfigurationStepsContainer.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"
#include "tests/road/LaunchedPravon.h"
#include "tests/road/RoadFolders.h"
#include "tests/road/RoadUsageEvents.h"
#include "tests/road/RoadWalker.h"
#include "tests/road/SetupModeRoad.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/TestPaths.h"
#include "tests/support/tasks/PrivateTaskServer.h"
#include "buildpaths/FakeUtilityPaths.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include <csignal>

#undef signals
#include <libecal/libecal.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// The folders of the walk (road/<case>/), with, beside the common ones, the scanner library's
// configuration of the eSCL peer and the maker's fake utility.
struct NetworkRoadFolders : RoadFolders {
    QString utilityRecord = home + QStringLiteral("/utility-record.txt");

    NetworkRoadFolders() : RoadFolders(QStringLiteral("road")) {
        if (const QString peers = peersDir(); !peers.isEmpty())
            qputenv("SANE_CONFIG_DIR", (peers + QStringLiteral("/escl-sim/sane")).toLocal8Bit());
        // The maker's utility, as the finish screen finds it: the fake one registered for its
        // URL scheme in the walk's own desktop folders; it records the URL it was opened with.
        QDir().mkpath(home + QStringLiteral("/data/applications"));
        QFile utility(home + QStringLiteral("/data/applications/com.example.fake-utility.desktop"));
        if (utility.open(QIODevice::WriteOnly))
            utility.write(
                QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake Utility\nExec=\"%1\" %u\n"
                               "MimeType=x-scheme-handler/qzutility;\n")
                    .arg(QString::fromUtf8(pravon::buildpaths::fakeUtilityProgram()))
                    .toUtf8());
        qputenv("FAKE_UTILITY_RECORD", utilityRecord.toLocal8Bit());
        // The fake utility's X keyboard set-up trips the sanitizer's strict string checks.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":strict_string_checks=0");
    }
} folders;

// The road's printer (tests/peers/peer road-printer): the test device announced as a host of its
// own, since Pravon leaves the queues this computer shares out of the devices it offers.
QString roadPrinterName() {
    return qEnvironmentVariable("IPPEVE_ROAD_NAME", QStringLiteral("QZ Road Printer"));
}
QString roadPrinterPort() {
    return qEnvironmentVariable("IPPEVE_ROAD_PORT", QStringLiteral("8503"));
}

// The documents the road's printer, or the test printer on `port`, has kept.
qsizetype spooledJobs(const QString &port = roadPrinterPort()) {
    return testPrinterDocuments(port);
}

// dpkg's word on a package in the throw-away root: "<status> <version>", empty when unknown.
QString packageState(const QString &package) {
    int status = 0;
    const QString out = runToEnd(
        QStringLiteral("dpkg-query"),
        {QStringLiteral("--admindir=") + folders.packageRoot + QStringLiteral("/var/lib/dpkg"),
         QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("${Status} ${Version}"), package},
        &status);
    return status == 0 ? out.trimmed() : QString();
}

// The URLs the fake utility was opened with, one a line.
QStringList utilityOpenings() {
    QFile record(folders.utilityRecord);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The size of each page the eSCL scanner served, from its log ("page <n>: <w>x<h>").
QList<QSize> scannerPages() {
    QFile log(qEnvironmentVariable("PRAVON_PEER_LOGS") + QStringLiteral("/escl-sim.log"));
    QList<QSize> pages;
    if (!log.open(QIODevice::ReadOnly))
        return pages;
    static const QRegularExpression line(QStringLiteral("^page \\d+: (\\d+)x(\\d+)$"),
                                         QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromUtf8(log.readAll())); match.hasNext();) {
        const QRegularExpressionMatch page = match.next();
        pages << QSize(page.captured(1).toInt(), page.captured(2).toInt());
    }
    return pages;
}

// Every to-do of the default task list of the data server on the session bus (the road's peer),
// as iCalendar text; read with the data server's client library, not through Pravon.
QStringList storedToDos(QString *why) {
    QStringList todos;
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    ESource *source = registry ? e_source_registry_ref_default_task_list(registry) : nullptr;
    EClient *client =
        source ? e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, 30, nullptr, &error)
               : nullptr;
    GSList *components = nullptr;
    if (client &&
        e_cal_client_get_object_list_sync(E_CAL_CLIENT(client), "#t", &components, nullptr, &error)) {
        for (GSList *entry = components; entry; entry = entry->next) {
            gchar *text = i_cal_component_as_ical_string(static_cast<ICalComponent *>(entry->data));
            todos << QString::fromUtf8(text);
            g_free(text);
        }
        g_slist_free_full(components, g_object_unref);
    }
    if (error) {
        if (why)
            *why = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    if (client)
        g_object_unref(client);
    if (source)
        g_object_unref(source);
    if (registry)
        g_object_unref(registry);
    return todos;
}

// The welcome screen: the consents sheet through its link, both consents given (their boxes
// ticked where they are not), the agreements ticked, Set up (Continue) pressed.
void walkWelcome(RoadWalker &walk, TVKSetupSession &session) {
    const auto outcome = walk.walkTo(QStringLiteral("SmartSetupViewPlus"));
    ASSERT_EQ(outcome.arrival, RoadWalker::Arrival::Arrived) << outcome.detail.toStdString();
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
    walk.shot(QStringLiteral("welcome-consents"), usage->window());
    RoadWalker::click(walk.find<QAbstractButton>(QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return !usage->isVisible(); }));
    EXPECT_TRUE(session.isDeviceUsageTrackingEnabled());
    EXPECT_TRUE(session.isAppUsageTrackingEnabled());
    QAbstractButton *agreements = walk.find<QAbstractButton>(QStringLiteral("agreementsAcceptedButton"));
    ASSERT_NE(agreements, nullptr);
    RoadWalker::click(agreements);
    ASSERT_TRUE(waitFor([&] { return session.isLicenseAccepted(); }))
        << "ticking the agreements did not accept them";
    QAbstractButton *setUp = walk.find<QAbstractButton>(QStringLiteral("setUpNewPrinterButton"));
    ASSERT_TRUE(setUp && waitFor([&] { return setUp->isEnabled(); }));
    walk.shot(QStringLiteral("welcome-accepted"));
    RoadWalker::click(setUp);
}

#define WALK_TO(walker, view, what)                                                                          \
    do {                                                                                                     \
        const auto outcome_ = (walker).walkTo(QStringLiteral(view));                                         \
        if (outcome_.arrival == RoadWalker::Arrival::Missing) {                                              \
            (walker).shot(QStringLiteral("missing-step"));                                                   \
            FAIL() << "the road stops before " what " (screen " view "), which the walk found missing: "     \
                   << outcome_.detail.toStdString();                                                         \
        }                                                                                                    \
        ASSERT_EQ(outcome_.arrival, RoadWalker::Arrival::Arrived)                                            \
            << "waiting for " what " (" view "): " << outcome_.detail.toStdString();                         \
    } while (false)

// What the walk saw on its way, for the checks of the world afterwards.
struct RoadSeen {
    QString queue;                // the queue the connect screen found, as step 2 prints to it
    bool scanOffered = false;     // step 2 offered the scan test
    QSize scannedImage;           // the scan test's preview, as scanned
    QString reminderChoice;       // the time of the reminder kept
    QDateTime savingReminder;     // as Continue on the reminders screen was pressed (it saves)
    QDateTime reminderSaved;      // as the finish screen followed (the save done)
    bool handOver = false;        // the finish screen offered the hand-over to the utility
    QString finishQueue;          // the queue the finish screen was handed
    bool takeSwitch = false;      // the walk takes "Switch to the QZ Driver" rather than keeping
    bool switched = false;        // it did
    bool switchTold = false;      // the switch failed (no driver of the maker), and said so
    bool stopPrintServer = false; // the walk stops the print server while the connect screen is up
    bool printServerTold = false; // step 1 said the print queues could not be read, with Retry
};

// The road's print server (the peer cupsd), stopped and started again in the middle of a walk.
// The peers' script refuses to act once the road's link is up, so the test ends the peer by the
// process id the script recorded and starts the same program line again in its place (the pid
// file then names the new process, which the script's stop-all ends with the road).
class RoadPrintServer {
public:
    // Ends the running print server; false (with the reason as a failure) when it cannot.
    bool stop() {
        QFile pidFile(pidPath());
        if (!pidFile.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no pid file " << pidPath().toStdString();
            return false;
        }
        const pid_t pid = pid_t(QString::fromLatin1(pidFile.readAll()).trimmed().toLongLong());
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid <= 0 || !cmdline.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "the print server " << pid << " does not run";
            return false;
        }
        arguments_.clear();
        for (const QByteArray &part : cmdline.readAll().split('\0'))
            if (!part.isEmpty())
                arguments_ << QString::fromLocal8Bit(part);
        if (arguments_.value(0) != QLatin1String("cupsd")) {
            ADD_FAILURE() << "pid " << pid << " is " << arguments_.join(QLatin1Char(' ')).toStdString();
            return false;
        }
        ::kill(pid, SIGTERM);
        if (!waitFor([&] { return ::kill(pid, 0) != 0; }, LongWaitLimitMs)) {
            ADD_FAILURE() << "the print server did not end";
            return false;
        }
        return true;
    }
    // Starts the print server stopped before, as the peers' script did (its own session, as lp),
    // and waits until it answers.
    bool start() {
        qint64 pid = 0;
        QStringList arguments{QStringLiteral("setpriv"), QStringLiteral("--reuid=lp"),
                              QStringLiteral("--regid=lp"), QStringLiteral("--init-groups")};
        arguments << arguments_;
        const QString logs = qEnvironmentVariable("PRAVON_PEER_LOGS");
        QProcess cupsd;
        cupsd.setProgram(QStringLiteral("setsid"));
        cupsd.setArguments(arguments);
        cupsd.setStandardOutputFile(logs.isEmpty() ? QProcess::nullDevice()
                                                   : logs + QStringLiteral("/cupsd-again.log"));
        cupsd.setStandardErrorFile(logs.isEmpty() ? QProcess::nullDevice()
                                                  : logs + QStringLiteral("/cupsd-again.log"));
        if (!cupsd.startDetached(&pid)) {
            ADD_FAILURE() << "the print server did not start again";
            return false;
        }
        QFile pidFile(pidPath());
        if (pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            pidFile.write(QByteArray::number(pid) + '\n');
        const bool answers = waitFor(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port());
                return socket.waitForConnected(1000);
            },
            LongWaitLimitMs);
        if (!answers)
            ADD_FAILURE() << "the print server does not answer on port " << port();
        return answers;
    }

private:
    static QString pidPath() {
        return qEnvironmentVariable("PRAVON_PEERS_DIR") + QStringLiteral("/cupsd/pid");
    }
    static quint16 port() {
        const QString server = qEnvironmentVariable("CUPS_SERVER");
        const quint16 given = quint16(server.section(QLatin1Char(':'), -1).toUInt());
        return given ? given : quint16(8631);
    }
    QStringList arguments_;
};

// Answers the credentials sheet of the print server's administration: the login as offered (an
// account name typed where none is, since the sheet goes on only with one), a password typed, OK.
bool answerCredentialsSheet(RoadWalker &walk) {
    QWidget *sheet = walk.findWindow(QStringLiteral("UserCredentialsSheet"));
    if (!sheet)
        return false;
    auto *login = sheet->findChild<QLineEdit *>(QStringLiteral("loginTextField"));
    auto *password = sheet->findChild<QLineEdit *>(QStringLiteral("passwordTextField"));
    auto *ok = sheet->findChild<QPushButton *>(QStringLiteral("OKButton"));
    if (!login || !password || !ok)
        return false;
    if (login->text().trimmed().isEmpty()) {
        RoadWalker::click(login);
        QTest::keyClicks(login, QStringLiteral("road-administrator"));
    }
    walk.shot(QStringLiteral("connect-credentials"), sheet);
    RoadWalker::click(password);
    QTest::keyClicks(password, QStringLiteral("road-administrator-password"));
    waitFor([&] { return ok->isEnabled(); });
    RoadWalker::click(ok);
    return true;
}

// A screenshot of the connect screen once its steps have stopped moving (a step expands and
// collapses in an animation of the steps container's), so that no frame of the movement is taken.
void connectShot(RoadWalker &walk, TVKConnectToDeviceController &screen, const QString &name) {
    waitFor([&] {
        const auto animations = screen.stepsContainer()->findChildren<QAbstractAnimation *>();
        return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation *animation) {
            return animation->state() == QAbstractAnimation::Running;
        });
    });
    walk.shot(name);
}

// The connect screen walked to its end: step 1 until a queue is accepted, then step 2's test
// page and scan test; true once Continue is enabled and both tests are done.
void walkConnect(RoadWalker &walk, RoadSeen &seen) {
    auto *screen = dynamic_cast<TVKConnectToDeviceController *>(walk.nav().topController().get());
    ASSERT_NE(screen, nullptr);
    connectShot(walk, *screen, QStringLiteral("connect"));
    QStringList done;
    auto once = [&](const QString &what, const std::function<bool()> &act) {
        if (!done.contains(what) && act()) {
            done << what;
            // The credentials are photographed with their sheet, the driver choice before it is made.
            if (!what.startsWith(QLatin1String("credentials")) && what != QLatin1String("keep-driver"))
                connectShot(walk, *screen, QStringLiteral("connect-") + what);
        }
    };
    auto visibleButton = [&](const QString &name) {
        QPushButton *button = walk.find<QPushButton>(name);
        return button && button->isEnabled() ? button : nullptr;
    };
    // The current driver kept: the choice photographed as the user meets it, both its buttons on
    // and the keyboard on Use the Current Driver (its default button), then the click.
    auto keepDriver = [&] {
        QPushButton *keep = visibleButton(QStringLiteral("useCurrentDriverButton"));
        if (!keep)
            return false;
        EXPECT_TRUE(waitFor([&] {
            RoadWalker::keyboardToWindowLeft(walk.window());
            return keep->hasFocus();
        }, LongWaitLimitMs))
            << "the driver choice came without the keyboard on Use the Current Driver: it is on "
            << (QApplication::focusWidget() ? RoadWalker::describe(QApplication::focusWidget()).toStdString()
                                            : std::string("nothing"));
        QPushButton *change = visibleButton(QStringLiteral("switchToQZDriverButton"));
        EXPECT_TRUE(change && keep->isEnabled()) << "the driver choice shows with a button off";
        connectShot(walk, *screen, QStringLiteral("connect-keep-driver"));
        RoadWalker::click(keep);
        return true;
    };
    TVKDeviceTestPageStepController *step2 = screen->testPageController();
    // The print server stops while the screen is up: step 1 tells the user so and offers Retry,
    // Continue stays off; with the server back, Retry reads the queues again and the walk goes on.
    if (seen.stopPrintServer) {
        TVKDeviceQueueSetupStepController *step1 = screen->queueSetupController();
        ASSERT_NE(step1, nullptr);
        RoadPrintServer printServer;
        ASSERT_TRUE(printServer.stop());
        const bool told = waitFor(
            [&] {
                QPushButton *retry = step1->addDeviceButton();
                return retry->isVisible() && retry->isEnabled() && retry->text() == QLatin1String("&Retry") &&
                       step1->addDeviceLabel()->text().startsWith(
                           QLatin1String("Unable to read the print queues of this computer."));
            },
            LongWaitLimitMs * 2);
        ASSERT_TRUE(told) << "step 1 says: " << step1->addDeviceLabel()->text().toStdString();
        seen.printServerTold = true;
        EXPECT_FALSE(screen->canContinue());
        connectShot(walk, *screen, QStringLiteral("connect-print-server-stopped"));
        ASSERT_TRUE(printServer.start());
        RoadWalker::click(step1->addDeviceButton());
        done << QStringLiteral("retry");
    }
    const bool finished = waitFor(
        [&] {
            once(QStringLiteral("credentials"), [&] { return answerCredentialsSheet(walk); });
            // The switch makes the queue again: the print server asks once more.
            if (done.contains(QStringLiteral("switch-driver")))
                once(QStringLiteral("credentials-again"), [&] { return answerCredentialsSheet(walk); });
            once(QStringLiteral("add-device"), [&] {
                QPushButton *add = visibleButton(QStringLiteral("addDeviceButton"));
                if (add && add->text() == QLatin1String("&Retry"))
                    return false; // the queues are being read again
                if (add)
                    RoadWalker::click(add);
                return add != nullptr;
            });
            // A driverless queue for a device of the maker: switched to the maker's driver where the
            // walk wants it (the new queue is then accepted), else kept.
            if (seen.takeSwitch) {
                once(QStringLiteral("switch-driver"), [&] {
                    QPushButton *change = visibleButton(QStringLiteral("switchToQZDriverButton"));
                    if (change)
                        RoadWalker::click(change);
                    return change != nullptr;
                });
                seen.switched = done.contains(QStringLiteral("switch-driver"));
                // Where the print server offers no driver of the maker for the device, the user is
                // told so, the step's buttons come back, and keeping the driver leads on.
                if (seen.switched) {
                    once(QStringLiteral("switch-told"), [&] {
                        QMessageBox *alert = walk.visibleAlert();
                        if (!alert || alert->text() != QLatin1String("Cannot configure the device software."))
                            return false;
                        seen.switchTold = true;
                        RoadWalker::click(alert->buttons().front());
                        return true;
                    });
                    if (done.contains(QStringLiteral("switch-told")))
                        once(QStringLiteral("keep-driver"), keepDriver);
                }
            } else {
                once(QStringLiteral("keep-driver"), keepDriver);
            }
            // Step 2 once it has opened (its buttons move while it does).
            if (!screen->canContinue() || !step2->isContentVisible())
                return false;
            once(QStringLiteral("test-page"), [&] {
                QPushButton *print = visibleButton(QStringLiteral("printTestPageButton"));
                if (print)
                    RoadWalker::click(print);
                return print != nullptr;
            });
            if (!done.contains(QStringLiteral("test-page")) || !step2->printTestPageButton()->isEnabled())
                return false;
            // The scan test, where step 2 offers it: the scan tab by its segment, then Scan.
            QTabBar *tabs = step2->selectTabControl();
            if (!tabs->isVisible() || tabs->count() < 2)
                return step2->progressState() == 2;
            once(QStringLiteral("scan-tab"), [&] {
                RoadWalker::click(tabs, tabs->tabRect(1).center());
                return tabs->currentIndex() == 1;
            });
            once(QStringLiteral("scan"), [&] {
                QPushButton *scan = done.contains(QStringLiteral("scan-tab"))
                                        ? visibleButton(QStringLiteral("scanTestPageButton"))
                                        : nullptr;
                if (scan)
                    RoadWalker::click(scan);
                return scan != nullptr;
            });
            return done.contains(QStringLiteral("scan")) && !step2->scanImage().isNull() &&
                   step2->progressState() == 2;
        },
        LongWaitLimitMs * 4);
    connectShot(walk, *screen, QStringLiteral("connect-done"));
    QStringList windows;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            windows << top->objectName();
    ASSERT_TRUE(finished) << "the connect screen did not finish; done: "
                          << done.join(QStringLiteral(", ")).toStdString()
                          << "; visible windows: " << windows.join(QStringLiteral(", ")).toStdString() << "; "
                          << walk.walkTo(QStringLiteral("-"), 0).detail.toStdString()
                          << peerReport(QStringLiteral("cupsd"));
    seen.queue = step2->printer();
    seen.scanOffered = step2->selectTabControl()->isVisible();
    seen.scannedImage = step2->scanImage().size();
}

// From the software screen to the finish screen: the listing's packages (the demo packages
// among them) ticked, Install; the download and installation into the package root; the connect
// screen (queue, test page, scan test); the finish screen.
void walkSoftwareToFinish(RoadWalker &walk, RoadSeen &seen) {
    WALK_TO(walk, "SoftwareManagementViewPlus", "the software screen");
    // The listing service's packages for the model, the demo packages among them, ticked;
    // Continue installs them.
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 2)) << "Install stayed disabled";
    QStringList rows;
    if (auto *list = walk.find<QListView>(QStringLiteral("tableView")); list && list->model())
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            rows << index.data().toString().section(QLatin1Char('\n'), 0, 0) +
                        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral(" [x]")
                                                                               : QStringLiteral(" [ ]"));
        }
    EXPECT_TRUE(rows.contains(QStringLiteral("QZ Printer Essentials [x]")))
        << rows.join(QStringLiteral(" | ")).toStdString();
    walk.shot(QStringLiteral("software"));
    ASSERT_TRUE(walk.pressContinue());

    // Download and install: the signed demo packages through Pakrun into the package root.
    WALK_TO(walk, "TVKDownloadAndInstallSoftwareViewController", "the download-and-install screen");
    walk.shot(QStringLiteral("download-and-install"));
    ASSERT_TRUE(waitFor(
        [&] {
            return packageState(QStringLiteral("qz-printer-essentials"))
                .startsWith(QStringLiteral("install ok installed"));
        },
        LongWaitLimitMs * 3))
        << "qz-printer-essentials: \"" << packageState(QStringLiteral("qz-printer-essentials")).toStdString()
        << "\"";
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 3)) << "the installation did not end";
    walk.shot(QStringLiteral("download-and-install-done"));
    EXPECT_EQ(packageState(QStringLiteral("qz-scan-driver")), QStringLiteral("install ok installed 1.4.2"));
    EXPECT_EQ(packageState(QStringLiteral("qz-printer-essentials")),
              QStringLiteral("install ok installed 3.2.0"));
    EXPECT_TRUE(
        QFile::exists(folders.packageRoot + QStringLiteral("/usr/share/ppd/qz-demo/qz-model-400.ppd")));
    ASSERT_TRUE(walk.pressContinue(LongWaitLimitMs * 2));

    // Connect: Add Device makes the queue on the private print server (the credentials sheet
    // answered when it asks: this user is no print administrator), the driverless queue kept,
    // then the test page printed and a page scanned in step 2, each by its button.
    WALK_TO(walk, "ConnectToDeviceController", "the connect screen");
    walkConnect(walk, seen);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(walk.pressContinue());

    // The reminders the listing's extra-tier component offers, once its content has loaded: the
    // reminder kept, in a day (chosen in its time list by keyboard).
    WALK_TO(walk, "RemindersView", "the reminders screen");
    auto *when =
        walk.waitForWidget<TVKQZStylePopUpButton>(QStringLiteral("reminderTimePopup"), LongWaitLimitMs * 2);
    ASSERT_NE(when, nullptr) << "the reminders screen shows no reminder";
    ASSERT_TRUE(waitFor(
        [&] {
            QWidget *loading = walk.window()->findChild<QWidget *>(QStringLiteral("progressView"));
            return (!loading || !loading->isVisible()) && when->isEnabled();
        },
        LongWaitLimitMs * 2))
        << "the reminders did not load";
    walk.shot(QStringLiteral("reminders"));
    // The time list opened with Space, the choice moved to with Down, taken with Return.
    const int downs = RoadWalker::downsToListItem(when, QStringLiteral("1 day"));
    ASSERT_GT(downs, 0) << "the reminder's time list has no \"1 day\"";
    when->setFocus(Qt::TabFocusReason);
    QTest::keyClick(when, Qt::Key_Space);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(when, Qt::Key_Down);
    QTest::keyClick(when, Qt::Key_Return);
    waitFor([&] { return when->currentText() == QLatin1String("1 day"); }, LongWaitLimitMs);
    seen.reminderChoice = when->currentText();
    walk.shot(QStringLiteral("reminders-kept"));
    seen.savingReminder = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(walk.pressContinue(LongWaitLimitMs * 2));

    // The finish screen: Done hands over to the utility (the fake one of the road's desktop) where
    // the screen offers it, which is opened with the launch URL naming the queue, else closes the
    // window; then Pravon quits.
    WALK_TO(walk, "FinishConfigurationView", "the finish screen");
    seen.reminderSaved = QDateTime::currentDateTimeUtc();
    QPushButton *done = walk.waitForWidget<QPushButton>(QStringLiteral("doneToolbarDoneButton"));
    ASSERT_NE(done, nullptr) << "the finish screen shows no Done";
    walk.shot(QStringLiteral("finish"));
    auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(walk.nav().topController().get());
    ASSERT_NE(finish, nullptr);
    seen.handOver = finish->state() == TVKFinishConfigurationModel::UtilityHandOver;
    seen.finishQueue = finish->model().printerQueueName();
    // The finish screen's usage event is dispatched as the screen shows; Done then ends Pravon,
    // and a hit still on its way at the quit is not sent, so Done waits until the road's
    // collector has it (on a busy machine the hit can take seconds).
    if (const UsageCollectorRecord record; record.exists())
        waitFor(
            [&] {
                const std::vector<UsageEvent> events = record.events();
                return std::any_of(events.begin(), events.end(),
                                   [](const UsageEvent &e) { return e.category == QLatin1String("Finish"); });
            },
            LongWaitLimitMs * 2);
    RoadWalker::click(done);
    if (seen.handOver) {
        waitFor([&] { return !utilityOpenings().isEmpty(); }, LongWaitLimitMs);
        walk.shot(QStringLiteral("finish-hand-over"));
    }
}

// The printer a road's queue is for: its DNS-SD service name, the port its test printer listens
// on, the UUID its announcement carries.
struct RoadPrinter {
    QString name = roadPrinterName();
    QString port = roadPrinterPort();
    QString uuid = QStringLiteral("5d7c1a0e-40f3-4e55-9a1b-7a0d2f5c8e03");
};

// The world after a walk to the finish screen: the queue on the private print server for the
// road's printer (its DNS-SD device URI, a PPD of the printer's make and model); the
// test page in the printer's spool; the page the scanner served the size of the scan shown; the
// reminder kept in the data server's task list; the fake utility opened with the launch URL of
// the queue where the finish screen handed over to it (not opened otherwise), and Pravon quitting.
void checkRoadWorld(LaunchedPravon &pravon, const RoadSeen &seen, qsizetype jobsBefore,
                    const RoadPrinter &printer = RoadPrinter()) {
    ASSERT_FALSE(seen.queue.isEmpty()) << peerReport(QStringLiteral("cupsd"));
    const QString device = runToEnd(QStringLiteral("lpstat"), {QStringLiteral("-v"), seen.queue}).trimmed();
    EXPECT_EQ(device.toStdString(),
              QStringLiteral("device for %1: dnssd://%2._ipp._tcp.local./?uuid=%3")
                  .arg(seen.queue, QString::fromLatin1(QUrl::toPercentEncoding(printer.name)), printer.uuid)
                  .toStdString());
    const QString driver = runToEnd(QStringLiteral("lpoptions"), {QStringLiteral("-p"), seen.queue});
    EXPECT_TRUE(driver.contains(QStringLiteral("printer-make-and-model='QZ Model 400")))
        << driver.toStdString();
    // The printer keeps the page once its job has come through the print server: waited for.
    EXPECT_TRUE(waitFor([&] { return spooledJobs(printer.port) > jobsBefore; }, LongWaitLimitMs * 2))
        << "no page reached the test printer";

    if (seen.scanOffered) {
        const QList<QSize> pages = scannerPages();
        ASSERT_FALSE(pages.isEmpty()) << "the scanner served no page";
        // The preview shows the page the scanner served: its whole glass as its capabilities
        // give it (8.5 x 11.69 inches, tests/sim/escl/device) at its one resolution, 300 dpi.
        EXPECT_EQ(pages.size(), 1) << "the scan test scanned more than once";
        EXPECT_EQ(pages.last(), QSize(2550, 3508));
        EXPECT_EQ(seen.scannedImage, pages.last());
    }

    EXPECT_EQ(seen.reminderChoice.toStdString(), "1 day");
    QString why;
    QStringList reminders;
    for (const QString &todo : storedToDos(&why))
        if (todo.contains(QStringLiteral("SUMMARY:Try QZ Photo Prints")))
            reminders << todo;
    ASSERT_EQ(reminders.size(), 1) << why.toStdString();
    EXPECT_EQ(reminders.front().count(QStringLiteral("BEGIN:VALARM")), 1) << reminders.front().toStdString();
    // Its one alarm is a day after the save, which happened between Continue on the reminders
    // screen and the finish screen's arrival (a second's slack for the stored time's rounding).
    const QDateTime alarm = PrivateTaskServer::alarmOf(reminders.front());
    ASSERT_TRUE(alarm.isValid()) << reminders.front().toStdString();
    constexpr qint64 Day = 24 * 60 * 60;
    EXPECT_GE(alarm.toSecsSinceEpoch(), seen.savingReminder.toSecsSinceEpoch() + Day - 1)
        << alarm.toString(Qt::ISODate).toStdString();
    EXPECT_LE(alarm.toSecsSinceEpoch(), seen.reminderSaved.toSecsSinceEpoch() + Day + 1)
        << alarm.toString(Qt::ISODate).toStdString();

    // The finish screen knows the queue, and Done ends Pravon: through the hand-over to the
    // utility where the screen offers it (the maker's software known to be installed), else
    // by closing the window.
    EXPECT_EQ(seen.finishQueue.toStdString(), seen.queue.toStdString());
    EXPECT_TRUE(waitFor([&] { return pravon.quits > 0; }, LongWaitLimitMs)) << "Pravon did not quit";
    const QStringList opened = utilityOpenings();
    if (seen.handOver) {
        ASSERT_EQ(opened.size(), 1) << "the utility was not opened";
        EXPECT_TRUE(opened.front().startsWith(
            QStringLiteral("qzutility://?qid=%1&droppedTask=PrintQueueSetupAssistant")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(seen.queue)))))
            << opened.front().toStdString();
    } else {
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QStringLiteral(" | ")).toStdString();
    }
    for (qint64 pid : ProcProcessLister().processesRunning(QString::fromUtf8(pravon::buildpaths::fakeUtilityProgram())))
        ::kill(pid_t(pid), SIGTERM);
}

} // namespace

namespace {

// Road 1's first screens for the cases that turn off it later: the welcome screen, the
// prepare-printer screen, the road printer's tile chosen on the device selection and Continue
// pressed there.
void walkToTheRoadPrintersDecision(RoadWalker &walk, TVKSetupSession &session) {
    walkWelcome(walk, session);
    if (::testing::Test::HasFatalFailure())
        return;
    WALK_TO(walk, "PreparePrinterViewPlus", "the prepare-printer screen");
    ASSERT_TRUE(walk.pressContinue());
    WALK_TO(walk, "SelectPrinterViewPlus", "the device selection");
    ASSERT_TRUE(waitFor([&] { return walk.clickDeviceTile(roadPrinterName()); }, LongWaitLimitMs * 2))
        << walk.deviceTiles().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(waitFor([&] { return session.selectedDevice() != nullptr; }));
    ASSERT_TRUE(walk.pressContinue());
}

// Road 1 from the launch to the finish screen, taking the turn `seen` asks for on the connect
// screen (and recording what the walk saw there); the world is checked at the end. The
// screenshots go to road-1-<turn>/.
void walkRoadOneWithItsTurn(RoadSeen &seen, const QString &turn) {
    LaunchedPravon pravon;
    ASSERT_TRUE(pravon.shown()) << "the window did not show (the program's signature?)";
    TVKSetupSession &session = pravon.delegate->setupSession();
    RoadWalker walk(*pravon.delegate, 1, turn);
    const qsizetype jobsBefore = spooledJobs();
    pravon.delegate->mainWindow()->resize(900, 640);
    walkToTheRoadPrintersDecision(walk, session);
    if (::testing::Test::HasFatalFailure())
        return;
    walkSoftwareToFinish(walk, seen);
    if (::testing::Test::HasFatalFailure())
        return;
    checkRoadWorld(pravon, seen, jobsBefore);
}

} // namespace

// Road 1 again, taking "Switch to the QZ Driver" on the connect screen. The road's software puts
// the maker's driver (the demo package's PPD) where the road's print server looks for drivers, as
// a package does on a real system: its package root's PPD folder is the print server's model
// folder. The switch removes the driverless queue and makes the device's queue with the maker's
// driver, which the screen accepts; the test page prints on it; a queue of another device of the
// same model on the same print server is left in place.
TEST(Road, SwitchingToTheMakersDriverReachesTheFinishScreen) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    const QString models = peersDir() + QStringLiteral("/cupsd/data/model");
    ASSERT_TRUE(QFileInfo(models).isDir()) << "the road's print server has no model folder of its own";
    QDir().mkpath(folders.packageRoot + QStringLiteral("/usr/share"));
    ASSERT_TRUE(QFile::link(models, folders.packageRoot + QStringLiteral("/usr/share/ppd")));
    const QString otherQueue = QStringLiteral("QZ_Model_400_Upstairs");
    const QString otherDevice = QStringLiteral("ipp://qz-upstairs.local/ipp/print");
    const QString added = runToEnd(
        QStringLiteral("lpadmin"), {QStringLiteral("-p"), otherQueue, QStringLiteral("-E"), QStringLiteral("-v"),
                                    otherDevice, QStringLiteral("-P"),
                                    fixture(QStringLiteral("printqueues/fixtures/driverless.ppd"))});
    const QString otherQueueListed = QStringLiteral("device for %1: %2").arg(otherQueue, otherDevice);
    ASSERT_EQ(runToEnd(QStringLiteral("lpstat"), {QStringLiteral("-v"), otherQueue}).trimmed().toStdString(),
              otherQueueListed.toStdString())
        << added.toStdString();

    RoadSeen seen;
    seen.takeSwitch = true;
    walkRoadOneWithItsTurn(seen, QStringLiteral("makers-driver"));
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(seen.switched) << "the connect screen offered no switch to the maker's driver";
    EXPECT_FALSE(seen.switchTold) << "the switch failed for want of the maker's driver";
    // The queue the test page went to uses the maker's driver.
    const QString driver = runToEnd(QStringLiteral("lpoptions"), {QStringLiteral("-p"), seen.queue});
    EXPECT_TRUE(driver.contains(QStringLiteral("QZ demo driver"))) << driver.toStdString();
    // The other device's queue is still there, as it was.
    EXPECT_EQ(runToEnd(QStringLiteral("lpstat"), {QStringLiteral("-v"), otherQueue}).trimmed().toStdString(),
              otherQueueListed.toStdString());
}

// Road 1 again, the print server stopped while the connect screen is up: step 1 says the print
// queues cannot be read, with Retry; once the server runs again, Retry reads them and the walk
// goes on through the test page to the finish screen.
TEST(Road, APrintServerStoppedOnTheConnectScreenIsToldAndRetryGoesOn) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    RoadSeen seen;
    seen.stopPrintServer = true;
    walkRoadOneWithItsTurn(seen, QStringLiteral("print-server-stopped"));
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(seen.printServerTold);
}

// Road 1: the network printer, from the first screen to the last.
TEST(Road, NetworkPrinterFromWelcomeToFinish) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    LaunchedPravon pravon;
    ASSERT_TRUE(pravon.shown()) << "the window did not show (the program's signature?)";
    TVKSetupSession &session = pravon.delegate->setupSession();
    RoadWalker walk(*pravon.delegate, 1);
    const qsizetype jobsBefore = spooledJobs();
    pravon.delegate->mainWindow()->resize(900, 640);

    walkWelcome(walk, session);
    if (HasFatalFailure())
        return;

    // Prepare the printer, then the device selection: the road printer's tile, found over DNS-SD.
    WALK_TO(walk, "PreparePrinterViewPlus", "the prepare-printer screen");
    walk.shot(QStringLiteral("prepare-printer"));
    ASSERT_TRUE(walk.pressContinue());
    WALK_TO(walk, "SelectPrinterViewPlus", "the device selection");
    if (!waitFor([&] { return walk.clickDeviceTile(roadPrinterName()); }, LongWaitLimitMs * 2)) {
        walk.shot(QStringLiteral("select-printer-without-the-road-printer"));
        FAIL() << "no tile of the road printer; tiles: "
               << walk.deviceTiles().join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return session.selectedDevice() != nullptr; }))
        << "clicking the tile chose no device";
    walk.shot(QStringLiteral("select-printer"));

    // The flow decision: the test printer speaks no Vesk, so the software step follows.
    ASSERT_TRUE(walk.pressContinue());
    RoadSeen seen;
    walkSoftwareToFinish(walk, seen);
    if (HasFatalFailure())
        return;

    // The road's printer has a scanner (its DNS-SD record says so): step 2 offered the scan test,
    // and the walk scanned a page.
    EXPECT_TRUE(seen.scanOffered) << "the connect screen offered no scan test";
    // This road reaches the software screen from the flow decision, without a web-setup manager:
    // the maker's software is then not known to be installed, so the finish screen thanks and
    // closes rather than handing over to the utility, which the walk's desktop has registered
    // (checkRoadWorld checks that it was not opened).
    EXPECT_FALSE(seen.handOver) << "the finish screen offered the hand-over to the utility";
    checkRoadWorld(pravon, seen, jobsBefore);
    expectRoadOneUsageEvents(roadPrinterName(), 2, seen.scanOffered);
}

// Road 2: a device in Wi-Fi setup mode. Its setup network is in range of the computer's Wi-Fi
// (the mocked NetworkManager and wpa_supplicant, its beacon carrying the maker's element), and
// behind it a simulated Vesk device on loopback (the setting SetupModeVeskURL, as the tests of the
// setup-mode road give it) that joins the network written to it and then announces itself over
// DNS-SD: its IPP service, served by the test printer of the peer wifi-printer (the device's
// printing once it is on the home network; the Vesk device itself serves no IPP). The device is a
// QZ Model 400, as the road's printer is, its documents saying so. The user chooses the device,
// then the home network in the Wi-Fi configuration screen, types its pass phrase; the device is
// found again on the home network, and the road goes on as road 1 does: software, installation,
// the queue for the device's service, the test page reaching its printer, the scan test (its
// scanner the road's eSCL scanner), reminders, finish.
// Afterwards the setup network's profile is gone and the user's own is back.
TEST(Road, DeviceInWiFiSetupModeJoinsTheUsersNetwork) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    SetupModeRoadWorld world;
    world.prepare();
    if (HasFatalFailure())
        return;
    const QString &home = world.home;
    const RoadPrinter printer{world.printerName, world.printerPort, world.printerUuid};
    const QString &profile = world.profile;
    const QString &radio = world.radio;
    const QStringList &profilesBefore = world.profilesBefore;
    const qsizetype jobsBefore = spooledJobs(printer.port);

    LaunchedPravon pravon;
    ASSERT_TRUE(pravon.shown()) << "the window did not show (the program's signature?)";
    TVKSetupSession &session = pravon.delegate->setupSession();
    RoadWalker walk(*pravon.delegate, 2);
    pravon.delegate->mainWindow()->resize(900, 640);
    walkWelcome(walk, session);
    if (HasFatalFailure())
        return;
    WALK_TO(walk, "PreparePrinterViewPlus", "the prepare-printer screen");
    walk.shot(QStringLiteral("prepare-printer"));
    ASSERT_TRUE(walk.pressContinue());
    WALK_TO(walk, "SelectPrinterViewPlus", "the device selection");
    if (!waitFor([&] { return walk.clickDeviceTile(QStringLiteral("Model 700")); }, LongWaitLimitMs * 2)) {
        walk.shot(QStringLiteral("select-printer-without-the-device"));
        FAIL() << "no tile of the device in setup mode; tiles: "
               << walk.deviceTiles().join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return session.selectedDevice() != nullptr; }))
        << "clicking the tile chose no device";
    walk.shot(QStringLiteral("select-printer"));
    ASSERT_TRUE(walk.pressContinue());

    // The Wi-Fi configuration: the home network chosen in the list by keyboard, Join, the pass
    // phrase typed in its sheet.
    WALK_TO(walk, "PrinterConfigurationViewPlus", "the Wi-Fi configuration screen");
    QPushButton *networks = walk.waitForWidget<QPushButton>(QStringLiteral("WiFiNetworksButton"));
    ASSERT_NE(networks, nullptr);
    walk.shot(QStringLiteral("wifi-configuration"));
    auto *configuration =
        dynamic_cast<TVKPrinterConfigurationViewControllerPlus *>(walk.nav().topController().get());
    ASSERT_NE(configuration, nullptr);
    // The list opened with Space (the keys go to it once it shows), the choice moved to with
    // Down, taken with Return (which closes the list); each step waited for, then the button
    // shows the network taken.
    for (int downs = 1; downs <= 6 && networks->text() != home; ++downs) {
        ASSERT_TRUE(waitFor([&] { return networks->isEnabled(); }, LongWaitLimitMs));
        networks->setFocus();
        QTest::keyClick(networks, Qt::Key_Space);
        ASSERT_TRUE(waitFor(
            [&] {
                return configuration->selectNetworkPopover() &&
                       configuration->selectNetworkPopover()->isShown();
            },
            LongWaitLimitMs))
            << "Space did not open the list of networks";
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(networks, Qt::Key_Down);
        QTest::keyClick(networks, Qt::Key_Return);
        ASSERT_TRUE(
            waitFor([&] { return configuration->selectNetworkPopover() == nullptr; }, LongWaitLimitMs))
            << "Return did not close the list of networks";
        const TVKWirelessNetworkPtr taken = configuration->model().selectedNetwork();
        if (taken && taken->networkName() == home) {
            EXPECT_TRUE(waitFor([&] { return networks->text() == home; }, LongWaitLimitMs))
                << "the button shows " << networks->text().toStdString();
        }
    }
    ASSERT_EQ(networks->text(), home) << "the home network was not in the list";
    RoadWalker::click(walk.find<QPushButton>(QStringLiteral("joinButton")));
    QLineEdit *passPhrase = walk.waitForInWindow<QLineEdit>(QStringLiteral("WiFiNetworkPasswordWindow"));
    ASSERT_TRUE(passPhrase) << "the pass phrase sheet did not open";
    QTest::keyClicks(passPhrase, QStringLiteral("home-pass-phrase-7"));
    walk.shot(QStringLiteral("wifi-pass-phrase"), passPhrase->window());
    QTest::keyClick(passPhrase, Qt::Key_Return);
    if (!walk.continueEnabled(180000)) {
        walk.shot(QStringLiteral("wifi-configuration-not-done"));
        FAIL() << "the configuration did not end; "
               << walk.walkTo(QStringLiteral("-"), 0).detail.toStdString();
    }
    walk.shot(QStringLiteral("wifi-configuration-done"));

    // The computer is back on the user's network: the setup network's profile is gone, the
    // user's own is the one left, and it is the radio's active connection again, activated
    // (state 2).
    EXPECT_TRUE(waitFor([&] { return profileNames() == profilesBefore; }, LongWaitLimitMs))
        << profileNames().join(QStringLiteral(" | ")).toStdString();
    const QString backOnHome = profile + QStringLiteral(" state 2");
    EXPECT_TRUE(waitFor([&] { return deviceConnection(radio) == backOnHome; }, LongWaitLimitMs))
        << "the radio is on \"" << deviceConnection(radio).toStdString() << "\", not on the user's profile "
        << profile.toStdString();

    // The device found again on the home network: the road goes on as road 1 does.
    ASSERT_TRUE(walk.pressContinue());
    RoadSeen seen;
    walkSoftwareToFinish(walk, seen);
    UserDefaults::standard().removeObject(TVKWirelessPrinterConfigurationProcessor::VeskURLKey);
    UserDefaults::standard().removeObject(TVKWirelessPrinterConfigurationProcessor::FoundDeviceVeskAttemptsKey);
    if (HasFatalFailure())
        return;
    // The device has a scanner (its announcement says so): step 2 offered the scan test, and the
    // walk scanned a page.
    EXPECT_TRUE(seen.scanOffered) << "the connect screen offered no scan test";
    // As on road 1, the software screen came without a web-setup manager (none was started for
    // the device after its configuration): the finish screen thanks and closes, no hand-over.
    EXPECT_FALSE(seen.handOver) << "the finish screen offered the hand-over to the utility";
    checkRoadWorld(pravon, seen, jobsBefore, printer);
    // Usage events: the model the setup network names while the device is chosen and configured.
    expectRoadTwoUsageEvents(QStringLiteral("QZ Model 700"), 2, seen.scanOffered);
}
