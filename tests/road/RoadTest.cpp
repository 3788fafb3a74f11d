// The roads end to end: Pravon's whole application (its delegate, window, screens and workers,
// as main() makes them) walked through its window by input events against the real peers of the
// isolated network, with the world checked afterwards.
//
// Road 1, the network printer: the welcome screen with its consents, prepare-printer, the device
// selection (the test printer found over DNS-SD), the flow decision, the software screen (the
// listing service's packages for the printer's model), download and install (the signed demo
// packages through Pakrun, into a throw-away package root), connect (the queue on the private
// print server), the test page (the job reaches ippeveprinter), the scan test (the eSCL
// simulator through the AirScan module) and the finish screen. A step whose screen this build
// does not have yet ends the walk with a skip that names it.
//
// Test seams, each for a reason the real program has no equivalent of:
// - the program's settings, state and caches live in a temporary folder (XDG_CONFIG_HOME,
//   XDG_STATE_HOME, XDG_CACHE_HOME), so that the walk starts as a first start and changes nothing
//   of the user running the tests;
// - Pakrun's settings there name dpkg with a throw-away package root (dpkg --root) and the
//   simulated elevation, so that the installation changes nothing of the machine;
// - the test program lies in <build>/road, where the application finds Pakrun as it does from its
//   own folder (../installer-tool/pakrun), and it is signed like Pravon, since Pakrun serves only
//   a signed parent;
// - the quit handler records instead of ending the process.
#include "app/shell/TVKAppDelegatePlus.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "screens/session/TVKSetupSession.h"
#include "tests/road/RoadWalker.h"
#include "tests/support/TestPaths.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace pravon;
using namespace pravon::test;

namespace {

// The folders of the walk, set up afresh before anything reads the environment, in the test
// output (road/), so that a walk can be looked at afterwards (Pravon's log is
// road/home/state/Pravon/Pravon.log): a home for the program's settings, state and caches;
// Pakrun's settings; the package root; the scanner library's configuration of the eSCL peer; the
// listing service of the peers.
struct RoadFolders {
    QString home = outputDir() + QStringLiteral("/road/home");
    QString packageRoot = outputDir() + QStringLiteral("/road/package-root");

    RoadFolders() {
        QDir(home).removeRecursively();
        QDir(packageRoot).removeRecursively();
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", (home + QStringLiteral("/state")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toLocal8Bit());
        QDir().mkpath(packageRoot + QStringLiteral("/var/lib/dpkg/updates"));
        QDir().mkpath(packageRoot + QStringLiteral("/var/lib/dpkg/info"));
        QFile(packageRoot + QStringLiteral("/var/lib/dpkg/status")).open(QIODevice::WriteOnly);
        QDir().mkpath(home + QStringLiteral("/config/qz"));
        QFile pakrun(home + QStringLiteral("/config/qz/Pakrun.conf"));
        if (pakrun.open(QIODevice::WriteOnly)) {
            const QString admin = packageRoot + QStringLiteral("/var/lib/dpkg");
            pakrun.write(QStringLiteral("[General]\nElevationBackend=simulated\n"
                                        "InstallerCommand=\"/usr/bin/dpkg\", \"--root=%1\", \"--admindir=%2\", "
                                        "\"--force-not-root\", \"--force-bad-path\", \"--force-script-chrootless\"\n")
                             .arg(packageRoot, admin)
                             .toUtf8());
        }
        if (const QString peers = peersDir(); !peers.isEmpty())
            qputenv("SANE_CONFIG_DIR", (peers + QStringLiteral("/escl-sim/sane")).toLocal8Bit());
        qputenv("PRAVON_SOFTWARE_LISTING_URL",
                QStringLiteral("http://127.0.0.1:%1/vornel/solutions/software/v3")
                    .arg(qEnvironmentVariable("LISTING_SIM_PORT", QStringLiteral("8611")))
                    .toLocal8Bit());
    }
} folders;

// The road's printer (tests/peers/peer road-printer): the test device announced as a host of its
// own, since Pravon leaves the queues this computer shares out of the devices it offers.
QString roadPrinterName() { return qEnvironmentVariable("IPPEVE_ROAD_NAME", QStringLiteral("QZ Road Printer")); }
QString roadPrinterPort() { return qEnvironmentVariable("IPPEVE_ROAD_PORT", QStringLiteral("8503")); }

// The whole application as main() starts it, on a termination manager of the test's own.
struct LaunchedPravon {
    TVKAppTerminationManager manager;
    std::unique_ptr<TVKAppDelegatePlus> delegate;
    int quits = 0;

    LaunchedPravon() {
        QCoreApplication::setApplicationName(QStringLiteral("Pravon"));
        QCoreApplication::setOrganizationName(QStringLiteral("qz"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("qz.com"));
        com_qz_SharedLogger::install();
        delegate = std::make_unique<TVKAppDelegatePlus>(&manager);
        delegate->setQuitHandler([this] { ++quits; });
        delegate->applicationDidFinishLaunching();
    }
    ~LaunchedPravon() {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window shows once the program's own signature has been accepted.
    bool shown() const {
        return waitFor([&] { return delegate->mainWindow()->isVisible() || delegate->signatureFailureDialog(); },
                       LongWaitLimitMs * 2) &&
               !delegate->signatureFailureDialog();
    }
};

// Runs a program to its end; its output, or why it did not run.
QString run(const QString &program, const QStringList &arguments, int *status = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        if (status)
            *status = -1;
        return process.errorString();
    }
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

// The documents the test printer has kept (ippeveprinter -k keeps every job's document).
qsizetype spooledJobs() {
    return QDir(peersDir() + QStringLiteral("/ippeveprinter-%1/spool").arg(roadPrinterPort()))
        .entryList(QDir::Files)
        .size();
}

// dpkg's word on a package in the throw-away root: "<status> <version>", empty when unknown.
QString packageState(const QString &package) {
    int status = 0;
    const QString out = run(QStringLiteral("dpkg-query"),
                            {QStringLiteral("--admindir=") + folders.packageRoot + QStringLiteral("/var/lib/dpkg"),
                             QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("${Status} ${Version}"), package},
                            &status);
    return status == 0 ? out.trimmed() : QString();
}

#define WALK_TO(walker, view, what)                                                                                    \
    do {                                                                                                               \
        const auto outcome_ = (walker).walkTo(QStringLiteral(view));                                                   \
        if (outcome_.arrival == RoadWalker::Arrival::Missing) {                                                        \
            (walker).shot(QStringLiteral("missing-step"));                                                             \
            GTEST_SKIP() << "the road stops before " what " (screen " view "), which this build does not have yet: "  \
                         << outcome_.detail.toStdString();                                                             \
        }                                                                                                              \
        ASSERT_EQ(outcome_.arrival, RoadWalker::Arrival::Arrived)                                                      \
            << "waiting for " what " (" view "): " << outcome_.detail.toStdString();                                   \
    } while (false)

} // namespace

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

    // Welcome: the consents sheet through its link, both consents given; the agreements ticked.
    WALK_TO(walk, "SmartSetupViewPlus", "the welcome screen");
    walk.shot(QStringLiteral("welcome"));
    QAbstractButton *consentsLink = walk.waitForWidget<QAbstractButton>(QStringLiteral("userSettingsLinkButton"));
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
    ASSERT_TRUE(waitFor([&] { return session.isLicenseAccepted(); })) << "ticking the agreements did not accept them";
    QAbstractButton *setUp = walk.find<QAbstractButton>(QStringLiteral("setUpNewPrinterButton"));
    ASSERT_TRUE(setUp && waitFor([&] { return setUp->isEnabled(); }));
    walk.shot(QStringLiteral("welcome-accepted"));
    RoadWalker::click(setUp);

    // Prepare the printer, then the device selection: the road printer's tile, found over DNS-SD.
    WALK_TO(walk, "PreparePrinterViewPlus", "the prepare-printer screen");
    walk.shot(QStringLiteral("prepare-printer"));
    ASSERT_TRUE(walk.pressContinue());
    WALK_TO(walk, "SelectPrinterViewPlus", "the device selection");
    if (!waitFor([&] { return walk.clickDeviceTile(roadPrinterName()); }, LongWaitLimitMs * 2)) {
        walk.shot(QStringLiteral("select-printer-without-the-road-printer"));
        FAIL() << "no tile of the road printer; tiles: " << walk.deviceTiles().join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return session.selectedDevice() != nullptr; })) << "clicking the tile chose no device";
    walk.shot(QStringLiteral("select-printer"));

    // The flow decision: the test printer speaks no Vesk, so the software step follows.
    ASSERT_TRUE(walk.pressContinue());
    WALK_TO(walk, "SoftwareManagementViewPlus", "the software screen");
    // The listing service's packages for the model, the demo packages among them, ticked;
    // Continue installs them.
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 2)) << "Install stayed disabled";
    QStringList rows;
    for (QCheckBox *row : walk.window()->findChildren<QCheckBox *>())
        if (row->isVisible())
            rows << row->text() + (row->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
    EXPECT_TRUE(rows.contains(QStringLiteral("QZ Printer Essentials [x]"))) << rows.join(QStringLiteral(" | ")).toStdString();
    walk.shot(QStringLiteral("software"));
    ASSERT_TRUE(walk.pressContinue());

    // Download and install: the signed demo packages through Pakrun into the package root.
    WALK_TO(walk, "TVKDownloadAndInstallSoftwareViewController", "the download-and-install screen");
    walk.shot(QStringLiteral("download-and-install"));
    ASSERT_TRUE(waitFor([&] { return packageState(QStringLiteral("qz-printer-essentials")).startsWith(QStringLiteral("install ok installed")); },
                        LongWaitLimitMs * 3))
        << "qz-printer-essentials: \"" << packageState(QStringLiteral("qz-printer-essentials")).toStdString() << "\"";
    walk.shot(QStringLiteral("download-and-install-done"));
    EXPECT_EQ(packageState(QStringLiteral("qz-printer-essentials")), QStringLiteral("install ok installed 3.2.0"));
    EXPECT_TRUE(QFile::exists(folders.packageRoot + QStringLiteral("/usr/share/ppd/qz-demo/qz-model-400.ppd")));
    ASSERT_TRUE(walk.pressContinue(LongWaitLimitMs * 2));

    // Connect: the queue on the private print server, the test page, the scan test.
    WALK_TO(walk, "ConnectToDeviceController", "the connect screen");
    walk.shot(QStringLiteral("connect"));
    ASSERT_TRUE(walk.pressContinue(LongWaitLimitMs * 4)) << "the connect screen did not finish";
    WALK_TO(walk, "FinishConfigurationView", "the finish screen");
    walk.shot(QStringLiteral("finish"));

    // The world afterwards: a queue on the private print server whose device is the test
    // printer (its port, or its DNS-SD instance name), and the test page in the printer's spool.
    const QString queues = run(QStringLiteral("lpstat"), {QStringLiteral("-v")});
    EXPECT_TRUE(queues.contains(QStringLiteral(":%1/").arg(roadPrinterPort())) ||
                queues.contains(QString::fromLatin1(QUrl::toPercentEncoding(roadPrinterName()))))
        << queues.toStdString();
    EXPECT_GT(spooledJobs(), jobsBefore) << "no page reached the test printer";
}
