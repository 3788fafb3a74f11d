// The download-and-install screen on a real screen stack (offscreen), over the simulated
// listing service's packages, real downloads, the real Pakrun in user mode (its test settings:
// a throw-away dpkg root, or the stand-in package tool) and the mocked logind on the private
// system bus: two ticked packages download and install in order with their rows checked off,
// the idle-sleep lock is taken once and held until the last package is in; and a Pakrun killed
// in the middle of an installation ends in the error alert and a quit that is allowed again.
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "platform/elevation/SimulatedElevationBackend.h"
#include "platform/power/LogindIdleSleepInhibitor.h"
#include "platform/power/LogindSleepWakeSource.h"
#include "screens/software/TVKDownloadAndInstallSoftwareViewController.h"
#include "screens/software/TVKPackageInstallationCellView.h"
#include "screens/software/TVKSoftwareInstallationViewController.h"
#include "software/components/TVKSoftwareComponent.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "tests/installer-tool/PakrunTestbed.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>
#include <signal.h>

namespace pravon::test {

namespace {

// The program name in this test's locks: its own, since the tests of this file may run side by
// side against the one mocked logind.
QString Who = QStringLiteral("com.qz.pravon.test");

QDBusMessage callLogind(const QString &interface, const QString &method, const QVariantList &arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(LogindSleepWakeSource::Service,
                                                       LogindSleepWakeSource::Path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call, QDBus::Block, 30000);
}

// The locks the mocked logind holds for this test's program name.
int heldLocks() {
    const QDBusMessage reply = callLogind(LogindSleepWakeSource::Interface, QStringLiteral("ListInhibitors"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    // a(ssssuu): read through the argument stream.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    int held = 0;
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        held +=
            who == Who && what == LogindIdleSleepInhibitor::What && mode == LogindIdleSleepInhibitor::Mode;
    }
    list.endArray();
    return held;
}

// logind's locks, counting the holds asked for.
struct CountingInhibitor : IIdleSleepInhibitor {
    int begun = 0;
    std::unique_ptr<Hold> begin(const QString &who, const QString &why) override {
        ++begun;
        return LogindIdleSleepInhibitor().begin(who, why);
    }
};

class DownloadAndInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        Who = QStringLiteral("com.qz.pravon.test.") +
              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(bed_.isValid());
        ASSERT_TRUE(sim_.start()) << sim_.errorString().toStdString();
    }

    // Serves the packages and lists them; the components as the listing names them.
    QList<TVKSoftwareComponentRef> serve(const QStringList &packagePaths) {
        QList<ListingSimService::Component> listed;
        for (const QString &path : packagePaths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            const QString name = QFileInfo(path).fileName();
            sim_.addFile(name, file.readAll());
            listed.append({QFileInfo(path).completeBaseName(), QStringLiteral("1.0"), name});
        }
        QList<TVKSoftwareComponentRef> components;
        for (const TVKSoftwareComponent &c :
             TVKSoftwareComponent::softwareComponentsWithDorskJSONPayload(sim_.listingJSON(listed))
                 .components)
            components.append(std::make_shared<TVKSoftwareComponent>(c));
        return components;
    }

    // The screen, prepared (Pakrun started) above a stand-in of the software management screen;
    // the test pushes it.
    TVKDownloadAndInstallSoftwareViewController::Ptr
    prepareScreen(const QList<TVKSoftwareComponentRef> &components) {
        screens_.nav.pushChildController(
            TVKNavigationChildController::make<RecordingScreen>("software management"), false);
        auto screen = TVKDownloadAndInstallSoftwareViewController::make(
            screens_.context, std::shared_ptr<ITVKPrinter>(), components, nullptr);
        TVKSoftwareInstallationDependencies dependencies;
        dependencies.bundleIdentifier = Who;
        dependencies.inhibitor = inhibitor_;
        dependencies.makePackageRunner = [this](QObject *parent) {
            TVKInstallationPackageRunner::Configuration c;
            c.pakrunPath = PakrunTestbed::pakrunPath();
            c.signingOrigin = PakrunTestbed::origin();
            c.trust = bed_.trust();
            c.elevation =
                std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Grant);
            c.readyTimeLimit = std::chrono::seconds(90);
            return new TVKInstallationPackageRunner(std::move(c), parent);
        };
        screen->model().setInstallationDependencies(std::move(dependencies));
        bool prepared = false;
        std::optional<Error> error;
        screen->performInitialInstallationActivityWithCompletion([&](const std::optional<Error> &e) {
            prepared = true;
            error = e;
        });
        EXPECT_TRUE(waitFor([&] { return prepared; }, 120000));
        EXPECT_FALSE(error) << (error ? error->toString().toStdString() : std::string());
        screens_.settle();
        return screen;
    }

    // Downloads bring no signature of their own: the test signs each package when its installer
    // turns to downloaded, which it announces before it tells the installation, so the package
    // is signed before anything hands it to the runner.
    void signDownloads(TVKSoftwareInstallationModel &installation) {
        for (const auto &installer : installation.installers()) {
            TVKSoftwareComponentInstaller *raw = installer.get();
            QObject::connect(raw, &TVKSoftwareComponentInstaller::stateChanged, &screens_.nav,
                             [this, raw](unsigned state) {
                                 if (state == TVKSoftwareComponentInstaller::Downloaded) {
                                     EXPECT_TRUE(bed_.signFile(raw->packagePath()));
                                 }
                             });
        }
    }

    PakrunTestbed bed_;
    ListingSimService sim_;
    std::shared_ptr<CountingInhibitor> inhibitor_ = std::make_shared<CountingInhibitor>();
    ScreenFixture screens_;
};

} // namespace

TEST_F(DownloadAndInstall, TwoTickedPackagesInstallInOrderWhileIdleSleepIsHeld) {
    bed_.useDpkgRoot();
    const QString one = bed_.makeDeb(QStringLiteral("qz-test-one"), {}, false);
    const QString two = bed_.makeDeb(QStringLiteral("qz-test-two"), {}, false);
    const QList<TVKSoftwareComponentRef> components = serve({one, two});
    ASSERT_EQ(components.size(), 2);
    ASSERT_EQ(heldLocks(), 0) << "the mocked logind answers, and holds nothing of ours";

    auto screen = prepareScreen(components);
    screen->setInstallationStallTimeout(std::chrono::minutes(10));
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
    signDownloads(*installation);
    const auto installers = installation->installers();
    ASSERT_EQ(installers.size(), 2);

    // What the world looks like when each package starts and ends.
    QStringList order;
    // Read as each package is in, before the installation hears of it: the last package's
    // installation takes long enough for a lock given up at the first to be gone at logind.
    QList<int> heldAtInstalled;
    std::optional<bool> canQuitWhileInstalling;
    for (const auto &installer : installers) {
        TVKSoftwareComponentInstaller *raw = installer.get();
        QObject::connect(raw, &TVKSoftwareComponentInstaller::stateChanged, &screens_.nav,
                         [&, raw](unsigned state) {
                             const QString id = raw->softwareComponent().packageIdentifier();
                             if (state == TVKSoftwareComponentInstaller::Connecting)
                                 order << id + QStringLiteral(" download");
                             if (state == TVKSoftwareComponentInstaller::Installing) {
                                 order << id + QStringLiteral(" install");
                                 if (!canQuitWhileInstalling)
                                     canQuitWhileInstalling = screens_.termination.canTerminate();
                             }
                             if (state == TVKSoftwareComponentInstaller::Installed)
                                 heldAtInstalled << heldLocks();
                         });
    }
    screens_.nav.pushChildController(screen, false);
    EXPECT_EQ(heldLocks(), 1) << "the lock is held from the first download";
    EXPECT_TRUE(screen->canGoBack()) << "Back stays possible while a download runs";

    // Mid-run: the list as it installs.
    ASSERT_TRUE(waitFor([&] { return order.size() >= 3; }, 180000)) << order.join(", ").toStdString();
    {
        // The rows repaint once the event loop has run.
        QElapsedTimer painting;
        painting.start();
        waitFor([&] { return painting.elapsed() > 300; }, 30000);
    }
    screens_.shot(QStringLiteral("software-installation-view-mid-run"));

    ASSERT_TRUE(waitFor([&] { return screen->model().state() == TVKDownloadAndInstallSoftwareModel::Ended; },
                        240000));
    EXPECT_EQ(installation->state(), TVKSoftwareInstallationModel::Finished);
    EXPECT_EQ(order, (QStringList{"qz-test-one download", "qz-test-two download", "qz-test-one install",
                                  "qz-test-two install"}));
    EXPECT_EQ(bed_.installedPackages(), (QStringList{"qz-test-one", "qz-test-two"}));
    EXPECT_EQ(heldAtInstalled, (QList<int>{1, 1})) << "the lock outlives the first package";
    EXPECT_EQ(canQuitWhileInstalling, false) << "quitting is refused while packages are installed";
    EXPECT_EQ(inhibitor_->begun, 1) << "one lock for the whole run";
    EXPECT_TRUE(waitFor([] { return heldLocks() == 0; }, 30000)) << "released after the last package";

    const auto &rows = screen->installationView()->rowViews();
    ASSERT_EQ(rows.size(), 2);
    for (TVKPackageInstallationCellView *row : rows) {
        EXPECT_EQ(row->progressIndicator()->state(), 2u) << "check mark";
        EXPECT_TRUE(row->installedSuccessfullyTextField()->isVisible());
        EXPECT_EQ(row->installedSuccessfullyTextField()->text(), "Installed successfully");
    }
    EXPECT_TRUE(screen->canContinue());
    EXPECT_TRUE(screens_.termination.canTerminate());
    ASSERT_FALSE(screens_.tracker.events.isEmpty());
    EXPECT_TRUE(
        screens_.tracker.events.last().startsWith("SoftwareInstallation|InstallationDidComplete|Model: ; "
                                                  "Components: qz-test-one v1.0, qz-test-two v1.0|"))
        << screens_.tracker.events.last().toStdString();
    // The last check mark draws itself stroke by stroke: the picture waits for it.
    QElapsedTimer drawing;
    drawing.start();
    waitFor([&] { return drawing.elapsed() > 1500; }, 30000);
    screens_.shot(QStringLiteral("software-installation-view-finished"));
}

TEST_F(DownloadAndInstall, PakrunKilledMidInstallEndsInTheAlertAndAQuitThatWorks) {
    const QString pids = bed_.path(QStringLiteral("pids"));
    const QString first =
        bed_.makeFakePackage(QStringLiteral("qz-fast"), {QStringLiteral("out done")}, false);
    const QString slow = bed_.makeFakePackage(
        QStringLiteral("qz-slow"),
        {QStringLiteral("pids ") + pids, QStringLiteral("out started"), QStringLiteral("sleep 300")}, false);
    const QList<TVKSoftwareComponentRef> components = serve({first, slow});
    ASSERT_EQ(components.size(), 2);

    auto screen = prepareScreen(components);
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
    signDownloads(*installation);
    screens_.nav.pushChildController(screen, false);
    TVKSoftwareComponentInstaller &slowInstaller = *installation->installers().at(1);
    ASSERT_TRUE(waitFor(
        [&] {
            return slowInstaller.state() == TVKSoftwareComponentInstaller::Installing &&
                   QFileInfo(pids).size() > 0;
        },
        180000));
    EXPECT_FALSE(screens_.termination.canTerminate());
    EXPECT_FALSE(screen->canGoBack()) << "no Back while packages are installed";

    QFile file(pids);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> ids = file.readAll().trimmed().split(' ');
    ASSERT_EQ(ids.size(), 2);
    ::kill(pid_t(ids.at(0).toLongLong()), SIGKILL); // Pakrun
    ::kill(pid_t(ids.at(1).toLongLong()), SIGKILL); // the package tool it left behind

    ASSERT_TRUE(waitFor([&] { return screen->errorAlert() && screen->errorAlert()->isVisible(); }, 60000));
    EXPECT_EQ(screen->errorAlert()->messageText(), "Cannot install software.");
    EXPECT_EQ(screen->errorAlert()->informativeText(), "The software cannot be installed. Try again later.");
    EXPECT_TRUE(screens_.termination.canTerminate()) << "quitting is allowed again";
    EXPECT_TRUE(waitFor([] { return heldLocks() == 0; }, 30000)) << "the idle-sleep lock went with the run";
    EXPECT_TRUE(screens_.tracker.events.contains("SoftwareInstallation|InstallationError|"));
    writeScreenshot(screen->errorAlert(), QStringLiteral("software-installation-pakrun-ended-alert"));

    bool quit = false;
    screens_.termination.terminateWithCompletion([&] { quit = true; });
    EXPECT_TRUE(waitFor([&] { return quit; }, 30000)) << "the quit goes through";
}

} // namespace pravon::test
