// The download-and-install screen on a real screen stack (offscreen), over the simulated
// listing service's packages, real downloads, the real Pakrun in user mode (its test settings:
// a throw-away dpkg root, or the stand-in package tool) and the mocked logind on the private
// system bus: two ticked packages download and install in order with their rows checked off,
// the idle-sleep lock is taken once and held until the last package is in; a package whose
// signature is not its own is refused by Pakrun and ends in the error alert; and a Pakrun killed
// in the middle of an installation ends in the error alert and a quit that is allowed again. The
// packages come with their detached signatures ("<file>.sig") from the listing service, as the
// installer downloads them. And the whole road: the software management screen lists a package
// from the listing service, Continue leads through this screen (the real maker's) to the connect
// screen.
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "platform/elevation/SimulatedElevationBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/power/LogindIdleSleepInhibitor.h"
#include "platform/power/LogindSleepWakeSource.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/software/TVKDownloadAndInstallSoftwareViewController.h"
#include "screens/software/TVKPackageInstallationCellView.h"
#include "screens/software/TVKSoftwareInstallationViewController.h"
#include "screens/software/TVKSoftwareManagementScreenMaker.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"
#include "software/components/TVKSoftwareComponent.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareLocales.h"
#include "tests/installer-tool/PakrunTestbed.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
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

    // Serves the packages, each with its signature ("<file>.sig" beside it, or the one given
    // for it), and lists them; the components as the listing names them.
    QList<TVKSoftwareComponentRef> serve(const QStringList &packagePaths,
                                         const QHash<QString, QString> &signatureOf = {}) {
        QList<ListingSimService::Component> listed;
        for (const QString &path : packagePaths) {
            QFile file(path);
            QFile signature(signatureOf.value(path, path + QStringLiteral(".sig")));
            if (!file.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly))
                return {};
            const QString name = QFileInfo(path).fileName();
            sim_.addFile(name, file.readAll());
            sim_.addFile(name + QStringLiteral(".sig"), signature.readAll());
            listed.append({QFileInfo(path).completeBaseName(), QStringLiteral("1.0"), name});
        }
        listed_ = listed;
        QList<TVKSoftwareComponentRef> components;
        for (const TVKSoftwareComponent &c :
             TVKSoftwareComponent::softwareComponentsWithDorskJSONPayload(sim_.listingJSON(listed))
                 .components)
            components.append(std::make_shared<TVKSoftwareComponent>(c));
        return components;
    }

    // The installation's dependencies for this test: real Pakrun in user mode, the test's
    // signer trusted, the mocked logind.
    TVKSoftwareInstallationDependencies installationDependencies() {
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
        return dependencies;
    }

    // The screen, prepared (Pakrun started) above a stand-in of the software management screen;
    // the test pushes it.
    TVKDownloadAndInstallSoftwareViewController::Ptr
    prepareScreen(const QList<TVKSoftwareComponentRef> &components) {
        screens_.nav.pushChildController(
            TVKNavigationChildController::make<RecordingScreen>("software management"), false);
        auto screen = TVKDownloadAndInstallSoftwareViewController::make(
            screens_.context, std::shared_ptr<ITVKPrinter>(), components, nullptr);
        screen->model().setInstallationDependencies(installationDependencies());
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

    PakrunTestbed bed_;
    ListingSimService sim_;
    QList<ListingSimService::Component> listed_;
    std::shared_ptr<CountingInhibitor> inhibitor_ = std::make_shared<CountingInhibitor>();
    ScreenFixture screens_;
};

} // namespace

TEST_F(DownloadAndInstall, TwoTickedPackagesInstallInOrderWhileIdleSleepIsHeld) {
    bed_.useDpkgRoot();
    const QString one = bed_.makeDeb(QStringLiteral("qz-test-one"));
    const QString two = bed_.makeDeb(QStringLiteral("qz-test-two"));
    const QList<TVKSoftwareComponentRef> components = serve({one, two});
    ASSERT_EQ(components.size(), 2);
    ASSERT_EQ(heldLocks(), 0) << "the mocked logind answers, and holds nothing of ours";

    auto screen = prepareScreen(components);
    screen->setInstallationStallTimeout(std::chrono::minutes(10));
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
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

// The listing service serves another package's signature for the package: the download goes
// through, Pakrun refuses the package, nothing is installed and the screen shows the alert.
TEST_F(DownloadAndInstall, APackageWhoseSignatureIsNotItsOwnIsRefused) {
    bed_.useDpkgRoot();
    const QString package = bed_.makeDeb(QStringLiteral("qz-test-forged"));
    const QString other = bed_.makeDeb(QStringLiteral("qz-test-other"));
    const QList<TVKSoftwareComponentRef> components =
        serve({package}, {{package, other + QStringLiteral(".sig")}});
    ASSERT_EQ(components.size(), 1);

    auto screen = prepareScreen(components);
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
    ASSERT_EQ(installation->installers().size(), 1);
    TVKSoftwareComponentInstaller *installer = installation->installers().at(0).get();
    QList<unsigned> states;
    QObject::connect(installer, &TVKSoftwareComponentInstaller::stateChanged, &screens_.nav,
                     [&](unsigned state) { states << state; });
    screens_.nav.pushChildController(screen, false);
    ASSERT_TRUE(waitFor([&] { return screen->errorAlert() && screen->errorAlert()->isVisible(); }, 240000));
    EXPECT_EQ(screen->errorAlert()->messageText(), "Cannot install software.");
    // Downloaded with a signature, then refused at the installation.
    EXPECT_TRUE(states.contains(TVKSoftwareComponentInstaller::Downloaded)) << states.size();
    EXPECT_FALSE(states.contains(TVKSoftwareComponentInstaller::Installed));
    EXPECT_TRUE(bed_.installedPackages().isEmpty());
    writeScreenshot(screen->errorAlert(), QStringLiteral("software-installation-refused-signature-alert"));
}

TEST_F(DownloadAndInstall, PakrunKilledMidInstallEndsInTheAlertAndAQuitThatWorks) {
    const QString pids = bed_.path(QStringLiteral("pids"));
    const QString first = bed_.makeFakePackage(QStringLiteral("qz-fast"), {QStringLiteral("out done")});
    const QString slow = bed_.makeFakePackage(
        QStringLiteral("qz-slow"),
        {QStringLiteral("pids ") + pids, QStringLiteral("out started"), QStringLiteral("sleep 300")});
    const QList<TVKSoftwareComponentRef> components = serve({first, slow});
    ASSERT_EQ(components.size(), 2);

    auto screen = prepareScreen(components);
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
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

namespace {

// The real maker, with the installation's dependencies of the test.
struct TestbedMaker : TVKSoftwareManagementScreenMaker {
    std::function<TVKSoftwareInstallationDependencies()> dependencies;
    std::optional<TVKInstallationScreen>
    makeDownloadAndInstall(const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
                           const std::shared_ptr<TVKNimboSetupManager> &manager,
                           const QList<TVKSoftwareComponent> &selected, TVKNavigationChildControllerPtr next,
                           const QStringList &schemes) override {
        auto made = TVKSoftwareManagementScreenMaker::makeDownloadAndInstall(
            context, device, manager, selected, std::move(next), schemes);
        auto *screen =
            made ? dynamic_cast<TVKDownloadAndInstallSoftwareViewController *>(made->screen.get()) : nullptr;
        if (screen)
            screen->model().setInstallationDependencies(dependencies());
        return made;
    }
};

} // namespace

// The software management screen lists the service's package for the printer; Continue by
// keyboard prepares the installation (Pakrun starts), the download-and-install screen downloads
// the package and its signature and installs it, and its Continue leads to the connect screen
// for the printer, followed by the finish screen.
TEST_F(DownloadAndInstall, TheSoftwareScreenLeadsThroughTheInstallationToTheConnectScreen) {
    bed_.useDpkgRoot();
    const QString package = bed_.makeDeb(QStringLiteral("qz-test-road"));
    ASSERT_EQ(serve({package}).size(), 1);
    sim_.setDefaultAnswer(ListingSimService::Answer::listing(listed_));
    qunsetenv(TVKDorskComponentsInfoLoader::ServiceURLEnvironmentVariable.toLatin1().constData());
    UserDefaults::standard().setValue(TVKDorskComponentsInfoLoader::ServiceURLKey, sim_.baseURL().toString());
    // The connect screen asks a print server that is not there.
    qputenv("CUPS_SERVER", "127.0.0.1:9");

    auto printer = std::make_shared<SettablePrinter>();
    printer->name = QStringLiteral("QZ Office");
    auto maker = std::make_shared<TestbedMaker>();
    maker->dependencies = [this] { return installationDependencies(); };
    TVKSoftwareManagementViewControllerPlus::Options options;
    options.maker = maker;
    options.makeLoader = [](const QString &model, const QStringList &, const std::shared_ptr<ITVKPrinter> &) {
        // The simulated service's files over plain HTTP only.
        auto loader = TVKDorskComponentsInfoLoader::make(model, QStringList{QStringLiteral("HTTP")});
        loader->setLocales(TVKSoftwareLocales(
            QVariantMap{{QStringLiteral("SupportedLocales"),
                         QVariantMap{{QStringLiteral("en"), QVariantList{QStringLiteral("us")}}}}}));
        loader->setLoadingTimeout(30);
        loader->setOperationPreparation([](TVKDorskComponentsLoadingOperation &operation) {
            operation.setPackageDatabaseFolder(fixture(QStringLiteral("software/fixtures/dpkg")));
        });
        return loader;
    };
    screens_.nav.pushChildController(TVKNavigationChildController::make<RecordingScreen>("below"), false);
    auto software = TVKNavigationChildController::make<TVKSoftwareManagementViewControllerPlus>(
        screens_.context, printer, options);
    screens_.nav.pushChildController(software, false);
    ASSERT_TRUE(
        waitFor([&] { return software->state() == TVKSoftwareManagementModel::SelectionShown; }, 60000));
    QListView *list = software->container()->findChild<QListView *>(QStringLiteral("tableView"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(software->continueActionTitle(), QStringLiteral("Install"));
    QPushButton *continueButton = screens_.nav.defaultContinueButton();
    ASSERT_TRUE(waitFor([&] { return continueButton->isEnabled(); }, 30000));
    screens_.shot(QStringLiteral("software-management-selection-list"));

    // Continue by keyboard.
    continueButton->setFocus();
    QTest::keyClick(continueButton, Qt::Key_Space);
    EXPECT_EQ(screens_.nav.topController(), software) << "the screen stays on top while Pakrun starts";
    ASSERT_TRUE(waitFor([&] { return screens_.nav.topController() != software; }, 120000))
        << (software->errorAlert() ? software->errorAlert()->informativeText().toStdString() : std::string());
    auto install =
        std::dynamic_pointer_cast<TVKDownloadAndInstallSoftwareViewController>(screens_.nav.topController());
    ASSERT_NE(install, nullptr);
    install->setInstallationStallTimeout(std::chrono::minutes(10));
    ASSERT_TRUE(waitFor([&] { return install->model().state() == TVKDownloadAndInstallSoftwareModel::Ended; },
                        240000));
    // Pakrun installs only a package whose signature it verified: the one downloaded beside it.
    EXPECT_EQ(install->installationController()->state(), TVKSoftwareInstallationModel::Finished);
    EXPECT_EQ(bed_.installedPackages(), QStringList{QStringLiteral("qz-test-road")});

    ASSERT_TRUE(waitFor([&] { return continueButton->isEnabled(); }, 30000));
    continueButton->setFocus();
    QTest::keyClick(continueButton, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return screens_.nav.topController() != install; }, 30000));
    auto connect = std::dynamic_pointer_cast<TVKConnectToDeviceController>(screens_.nav.topController());
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->device(), printer);
    EXPECT_EQ(connect->NimboSetupManager(), nullptr);
    EXPECT_NE(dynamic_cast<TVKFinishConfigurationViewController *>(connect->nextController().get()), nullptr);
    screens_.settle();
    // Back from the connect screen returns to the software screen: the download screen left the stack.
    screens_.nav.defaultBackButton()->click();
    ASSERT_TRUE(waitFor([&] { return screens_.nav.topController() == software; }, 30000));
    qunsetenv("CUPS_SERVER");
}

} // namespace pravon::test
