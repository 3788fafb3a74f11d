// The download-and-install screen on a real screen stack (offscreen), over the simulated
// listing service's packages, real downloads, the real Pakrun in user mode (its test settings:
// a throw-away dpkg root, or the stand-in package tool) and the mocked logind on the private
// system bus: two ticked packages download and install in order with their rows checked off,
// the idle-sleep lock is taken once and held until the last package is in; a package whose
// signature is not its own is refused by Pakrun and ends in the error alert; a Pakrun killed in
// the middle of an installation, or while the packages still download, ends in the error alert
// and a quit that is allowed again. The packages come with their detached signatures
// ("<file>.sig") from the listing service, as the installer downloads them. The download-only
// road's rows: their "Show in Files" link reaches the file manager over a private session bus (a
// python3-dbusmock file manager), else the desktop's opener, and a package gone from its folder is
// told in an alert. And the whole road: the software management screen lists a package from the
// listing service, Continue leads through this screen (the real maker's) to the connect screen.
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
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareLocales.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/installer-tool/PakrunTestbed.h"
#include "tests/screens/software/ProgramInstallationParts.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/support/PrivateSessionBus.h"

#include "buildpaths/DownloadCacheTestPaths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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

// logind's locks, counting the holds asked for and naming each under this test's program name
// (the names the program asked with are kept).
struct CountingInhibitor : IIdleSleepInhibitor {
    int begun = 0;
    QStringList askedNames;
    std::unique_ptr<Hold> begin(const QString &who, const QString &why) override {
        ++begun;
        askedNames << who;
        return LogindIdleSleepInhibitor().begin(Who, why);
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
        // The program's download cache and free-space probe; the test's inhibitor and its
        // installation's runner: real Pakrun in user mode, the test's signer trusted.
        screens_.downloadCache = [] { return &TVKSoftwareDownloadCache::defaultCache(); };
        screens_.idleSleepInhibitor = [this] { return inhibitor_; };
        screens_.freeSpaceProbe = [] { return StatvfsFreeSpaceProbe::shared(); };
        screens_.makePackageRunner = [this](QObject *parent) {
            TVKInstallationPackageRunner::Configuration c;
            c.pakrunPath = PakrunTestbed::pakrunPath();
            c.signingOrigin = PakrunTestbed::origin();
            c.trust = bed_.trust();
            c.elevation =
                std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Grant);
            c.readyTimeLimit = std::chrono::seconds(90);
            return new TVKInstallationPackageRunner(std::move(c), parent);
        };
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

    // The screen, prepared (Pakrun started) above a stand-in of the software management screen;
    // the test pushes it.
    TVKDownloadAndInstallSoftwareViewController::Ptr
    prepareScreen(const QList<TVKSoftwareComponentRef> &components) {
        screens_.nav.pushChildController(
            TVKNavigationChildController::make<RecordingScreen>("software management"), false);
        auto screen = TVKDownloadAndInstallSoftwareViewController::make(
            screens_.context, std::shared_ptr<ITVKPrinter>(), components, nullptr);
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

    // dpkg refuses the package `broken` of `names` (a dependency nobody has): the run ends at
    // it. The rows before it are checked off, its own row and the later ones are failed, never
    // checked and say "Not Installed", the later packages never reach dpkg's database, and the
    // alert tells dpkg's reason, which the log has too, with the step the run ended in.
    void expectTheRunToEndAtTheRefusedPackage(const QStringList &names, int broken, const QString &shot) {
        ScopedProgramLogger log;
        bed_.useDpkgRoot();
        QStringList paths;
        for (int i = 0; i < names.size(); ++i)
            paths << bed_.makeDeb(names.at(i), i == broken ? QStringLiteral("qz-test-missing") : QString());
        const QList<TVKSoftwareComponentRef> components = serve(paths);
        ASSERT_EQ(components.size(), names.size());
        auto screen = prepareScreen(components);
        screen->setInstallationStallTimeout(std::chrono::minutes(10));
        TVKSoftwareInstallationModel *installation = screen->installationController();
        ASSERT_NE(installation, nullptr);
        const auto installers = installation->installers();
        screens_.nav.pushChildController(screen, false);
        ASSERT_TRUE(
            waitFor([&] { return screen->errorAlert() && screen->errorAlert()->isVisible(); }, 240000));

        EXPECT_EQ(screen->errorAlert()->messageText(), "Cannot install software.");
        const QString reason = screen->errorAlert()->informativeText();
        EXPECT_TRUE(reason.startsWith("The software cannot be installed.\n\n")) << reason.toStdString();
        EXPECT_TRUE(reason.contains("qz-test-missing")) << "dpkg's own reason: " << reason.toStdString();
        EXPECT_FALSE(reason.contains("[---- installer error ----]")) << reason.toStdString();
        const QString failure = QStringLiteral("[TVKDownloadAndInstallSoftwareViewController] - Installation failed "
                                               "while installing: ");
        EXPECT_EQ(log->count(3, failure), 1) << "the failure's log line";
        for (const auto &entry : log->lines()) {
            if (entry.second.startsWith(failure)) {
                EXPECT_TRUE(entry.second.contains(QStringLiteral("qz-test-missing")))
                    << "dpkg's reason: " << entry.second.toStdString();
            }
        }
        EXPECT_EQ(bed_.installedPackages(), names.mid(0, broken)) << "dpkg's database";
        // Not left unpacked (or half-configured) in dpkg's database, where apt would refuse all
        // other work until it is mended.
        const QString left = bed_.packageState(names.at(broken));
        EXPECT_TRUE(left != "unpacked" && left != "half-configured" && left != "half-installed")
            << names.at(broken).toStdString() << " is left " << left.toStdString();
        const auto &rows = screen->installationView()->rowViews();
        ASSERT_EQ(rows.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names.at(i).toStdString());
            const unsigned state = installers.at(i)->state();
            if (i < broken) {
                EXPECT_EQ(state, TVKSoftwareComponentInstaller::Installed);
                EXPECT_EQ(rows.at(i)->progressIndicator()->state(), 2u) << "check mark";
            } else {
                EXPECT_NE(state, TVKSoftwareComponentInstaller::Installed);
                EXPECT_NE(rows.at(i)->progressIndicator()->state(), 2u) << "no check mark";
                EXPECT_FALSE(rows.at(i)->installedSuccessfullyTextField()->isVisible());
            }
            if (i >= broken) {
                EXPECT_EQ(state, TVKSoftwareComponentInstaller::Failed);
                EXPECT_EQ(rows.at(i)->statusLabel()->text(), "Not Installed") << "not left waiting";
                EXPECT_FALSE(rows.at(i)->progressBar()->isVisibleTo(rows.at(i))) << "no bar behind the alert";
            }
        }
        EXPECT_TRUE(screens_.termination.canTerminate());
        writeScreenshot(screen->errorAlert(), shot);
        // The rows behind the alert.
        writeScreenshot(screen->installationView()->view(), shot + QStringLiteral("-rows"));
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
    // Prepared and about to be shown, nothing installed yet: Continue would skip the installation
    // (the push runs its start only once the screen has appeared, after any transition).
    EXPECT_FALSE(screen->canContinue()) << "Continue waits for the prepared run";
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
    for (TVKPackageInstallationCellView *row : screen->installationView()->rowViews())
        EXPECT_TRUE(row->progressIndicator()->accessibleName().isEmpty()) << "no check mark to name yet";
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
    EXPECT_EQ(inhibitor_->askedNames, QStringList{QStringLiteral("com.qz.pravon")});
    EXPECT_TRUE(waitFor([] { return heldLocks() == 0; }, 30000)) << "released after the last package";

    const auto &rows = screen->installationView()->rowViews();
    ASSERT_EQ(rows.size(), 2);
    for (TVKPackageInstallationCellView *row : rows) {
        EXPECT_EQ(row->progressIndicator()->state(), 2u) << "check mark";
        EXPECT_TRUE(row->installedSuccessfullyTextField()->isVisible());
        EXPECT_EQ(row->installedSuccessfullyTextField()->text(), "Installed successfully");
        EXPECT_EQ(row->progressIndicator()->accessibleName(), "Installed successfully");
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

// Another run of the program over the same temporary folder, in a process namespace of its own
// where its process id is this one's (as runs of the program in the run script's and the tests'
// isolated networks, or in containers, count their ids from 1 each), quits between the package's
// download and its hand-over to Pakrun: the package is still there, and is installed.
TEST_F(DownloadAndInstall, AnotherRunWithThisProcessIdQuittingMidRunLeavesThePackageToInstall) {
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "needs unshare";
    ScopedProgramLogger log;
    bed_.useDpkgRoot();
    const QList<TVKSoftwareComponentRef> components = serve({bed_.makeDeb(QStringLiteral("qz-test-kept"))});
    ASSERT_EQ(components.size(), 1);
    auto screen = prepareScreen(components);
    screen->setInstallationStallTimeout(std::chrono::minutes(10));
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
    TVKSoftwareDownloadCache &cache = TVKSoftwareDownloadCache::defaultCache();
    ASSERT_TRUE(cache.isAppFolderUsed());
    const QString applicationFolder = QFileInfo(QFileInfo(cache.tempFolderPath()).absolutePath()).fileName();

    // The other run: download-cache-process, made the process with this one's id in a new
    // process namespace (the namespace's last id set one below it), quitting at once. It runs
    // while the package waits for its hand-over: its report of the download is that moment.
    QString otherRun;
    const std::shared_ptr<TVKSoftwareComponentInstaller> installer = installation->installers().constFirst();
    QObject::connect(installer.get(), &TVKSoftwareComponentInstaller::stateChanged, &screens_.nav,
                     [&](unsigned state) {
                         if (state != TVKSoftwareComponentInstaller::Downloaded || !otherRun.isEmpty())
                             return;
                         QProcess other;
                         other.start(QStringLiteral("unshare"),
                                     {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                                      QStringLiteral("--kill-child"), QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("echo $(($1 - 1)) >/proc/sys/kernel/ns_last_pid && \"$2\" quit \"$3\"; "
                                                     "exit $?"),
                                      QStringLiteral("sh"), QString::number(::getpid()),
                                      QString::fromUtf8(buildpaths::downloadCacheProcessProgram()), applicationFolder});
                         if (!other.waitForFinished(120000))
                             other.kill();
                         otherRun = QString::fromUtf8(other.readAllStandardOutput() + other.readAllStandardError())
                                        .trimmed();
                         if (otherRun.isEmpty())
                             otherRun = QStringLiteral("(no output, status %1)").arg(other.exitCode());
                     });
    screens_.nav.pushChildController(screen, false);
    ASSERT_TRUE(waitFor([&] { return screen->model().state() == TVKDownloadAndInstallSoftwareModel::Ended; },
                        240000));
    // The fixture's point: the other run had this process's id.
    ASSERT_TRUE(otherRun.startsWith(QStringLiteral("ready %1 ").arg(::getpid()))) << otherRun.toStdString();

    EXPECT_FALSE(screen->errorAlert()) << screen->errorAlert()->informativeText().toStdString();
    EXPECT_EQ(installation->state(), TVKSoftwareInstallationModel::Finished);
    EXPECT_EQ(bed_.installedPackages().join(' ').toStdString(), "qz-test-kept") << "dpkg's database";
    EXPECT_EQ(log->count(3, QStringLiteral("[TVKDownloadAndInstallSoftwareViewController] - Installation failed")), 0);
}

// On the application's own window: while the package downloads, quitting is allowed (the
// download is cancelled); once it installs, the Quit command (Ctrl+Q) and the window's close
// button are each refused with the busy alert giving the screen's reason, the window stays, and
// the installation goes on to its end, when the alert goes by itself.
TEST_F(DownloadAndInstall, QuitAndTheCloseButtonAreRefusedWithTheReasonWhileThePackageInstalls) {
    bed_.useDpkgRoot();
    const QList<TVKSoftwareComponentRef> components = serve({bed_.makeDeb(QStringLiteral("qz-test-quit"))});
    ASSERT_EQ(components.size(), 1);
    LaunchedShell shell;
    ASSERT_TRUE(waitFor([&] { return !shell.nav().isTransitionInProgress(); }));
    QAction *quit = shell.window()->findChild<QAction *>(QStringLiteral("actionQuit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    auto screen = prepareScreen(components);
    screen->setInstallationStallTimeout(std::chrono::minutes(10));
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
    ASSERT_EQ(installation->installers().size(), 1);

    // Each way of quitting is tried the moment the package starts to install.
    struct Refusal {
        QString message;
        QString reason;
        bool windowStays = false;
    };
    const auto refusal = [&] {
        Refusal r;
        if (TVKAlert *alert = shell.delegate->busyAlert()) {
            r.message = alert->messageText();
            r.reason = alert->informativeText();
        }
        r.windowStays = shell.window()->isVisible() && !shell.delegate->isTerminationInProgress();
        return r;
    };
    std::optional<bool> canQuitWhileDownloading;
    std::optional<Refusal> byQuit, byClose;
    TVKSoftwareComponentInstaller *installer = installation->installers().front().get();
    QObject::connect(
        installer, &TVKSoftwareComponentInstaller::stateChanged, &shell.nav(), [&](unsigned state) {
            if (state == TVKSoftwareComponentInstaller::Connecting && !canQuitWhileDownloading)
                canQuitWhileDownloading = shell.manager.canTerminate();
            if (state != TVKSoftwareComponentInstaller::Installing || byQuit)
                return;
            quit->trigger();
            byQuit = refusal();
            shell.delegate->dismissBusyAlert();
            shell.window()->close();
            byClose = refusal();
            if (TVKAlert *alert = shell.delegate->busyAlert())
            writeScreenshot(alert, QStringLiteral("software-installation-quit-refused-alert"));
        });
    shell.nav().pushChildController(screen, false);
    ASSERT_TRUE(waitFor([&] { return screen->model().state() == TVKDownloadAndInstallSoftwareModel::Ended; },
                        240000));

    EXPECT_EQ(canQuitWhileDownloading, true) << "a download may be quit";
    const QString reason = QStringLiteral(
        "You cannot quit the application during installation. Wait until the installation is completed.");
    for (const auto &[way, r] : {std::pair{"Quit", byQuit}, std::pair{"close button", byClose}}) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(r) << "the package was installed";
        EXPECT_EQ(r->message, QStringLiteral("Pravon is busy"));
        EXPECT_EQ(r->reason, reason);
        EXPECT_TRUE(r->windowStays);
    }
    EXPECT_EQ(shell.quits, 0);
    EXPECT_EQ(bed_.installedPackages(), QStringList{QStringLiteral("qz-test-quit")})
        << "the installation went on";
    EXPECT_TRUE(waitFor([&] { return shell.delegate->busyAlert() == nullptr; }, 30000))
        << "the alert goes once the installation has ended";
    EXPECT_TRUE(shell.window()->isVisible());
}

// On the application's own window, the moment Install has started the download: the window's
// close button and the Quit command each quit at once (a download may be quit: it is cancelled as
// the application ends), with no busy alert.
TEST_F(DownloadAndInstall, TheCloseButtonAndQuitQuitWhileThePackageDownloads) {
    bed_.useDpkgRoot();
    const QList<TVKSoftwareComponentRef> components =
        serve({bed_.makeDeb(QStringLiteral("qz-test-quit-download"))});
    ASSERT_EQ(components.size(), 1);
    for (const char *way : {"close button", "Quit"}) {
        SCOPED_TRACE(way);
        LaunchedShell shell;
        ASSERT_TRUE(waitFor([&] { return !shell.nav().isTransitionInProgress(); }));
        QAction *quit = shell.window()->findChild<QAction *>(QStringLiteral("actionQuit"));
        ASSERT_NE(quit, nullptr);
        auto screen = prepareScreen(components);
        TVKSoftwareInstallationModel *installation = screen->installationController();
        ASSERT_NE(installation, nullptr);
        ASSERT_EQ(installation->installers().size(), 1);
        TVKSoftwareComponentInstaller *installer = installation->installers().front().get();
        bool asked = false;
        bool alerted = false;
        QObject::connect(installer, &TVKSoftwareComponentInstaller::stateChanged, &shell.nav(),
                         [&](unsigned state) {
                             if (state != TVKSoftwareComponentInstaller::Connecting || asked)
                                 return;
                             asked = true;
                             if (QByteArray(way) == "Quit")
                                 quit->trigger();
                             else
                                 shell.window()->close();
                             alerted = shell.delegate->busyAlert() != nullptr;
                         });
        shell.nav().pushChildController(screen, false);
        ASSERT_TRUE(waitFor([&] { return asked; }, 60000)) << "the download never started";
        EXPECT_TRUE(waitFor([&] { return shell.quits == 1; }, 60000)) << "the application did not quit";
        EXPECT_FALSE(alerted) << "a download was refused a quit";
        EXPECT_EQ(shell.delegate->busyAlert(), nullptr);
    }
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

TEST_F(DownloadAndInstall, TheFirstOfTwoPackagesRefusedEndsTheRun) {
    expectTheRunToEndAtTheRefusedPackage({QStringLiteral("qz-test-broken"), QStringLiteral("qz-test-two")}, 0,
                                         QStringLiteral("software-installation-refused-by-dpkg-alert"));
}

TEST_F(DownloadAndInstall, TheMiddleOfThreePackagesRefusedEndsTheRun) {
    expectTheRunToEndAtTheRefusedPackage(
        {QStringLiteral("qz-test-one"), QStringLiteral("qz-test-broken"), QStringLiteral("qz-test-three")}, 1,
        QStringLiteral("software-installation-refused-in-the-middle-alert"));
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
    EXPECT_EQ(screen->errorAlert()->informativeText(),
              "The software cannot be installed.\n\nThe installer tool ended unexpectedly");
    EXPECT_TRUE(screens_.termination.canTerminate()) << "quitting is allowed again";
    EXPECT_TRUE(waitFor([] { return heldLocks() == 0; }, 30000)) << "the idle-sleep lock went with the run";
    EXPECT_TRUE(screens_.tracker.events.contains("SoftwareInstallation|InstallationError|"));
    writeScreenshot(screen->errorAlert(), QStringLiteral("software-installation-pakrun-ended-alert"));

    bool quit = false;
    screens_.termination.terminateWithCompletion([&] { quit = true; });
    EXPECT_TRUE(waitFor([&] { return quit; }, 30000)) << "the quit goes through";
}

namespace {

// The Pakrun processes this test started (direct children running the tool).
QList<pid_t> pakrunChildren() {
    QList<pid_t> found;
    const QString tool = QFileInfo(PakrunTestbed::pakrunPath()).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toLongLong() != ::getpid())
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == tool)
            found << pid;
    }
    return found;
}

} // namespace

// Pakrun ends while the first package is still downloading (it waits for its list then): the run
// ends in the alert, the lock goes, quitting is allowed again.
TEST_F(DownloadAndInstall, PakrunEndedDuringTheDownloadsEndsInTheAlert) {
    ScopedProgramLogger log;
    bed_.useDpkgRoot();
    const QString one = bed_.makeDeb(QStringLiteral("qz-probe-one"));
    const QString two = bed_.makeDeb(QStringLiteral("qz-probe-two"));
    const QList<TVKSoftwareComponentRef> components = serve({one, two});
    ASSERT_EQ(components.size(), 2);
    // The first download hangs at its first request.
    sim_.setHeadSilent(QFileInfo(one).fileName(), true);
    sim_.setRequestDelayMs(60000);

    auto screen = prepareScreen(components);
    TVKSoftwareInstallationModel *installation = screen->installationController();
    ASSERT_NE(installation, nullptr);
    screens_.nav.pushChildController(screen, false);
    ASSERT_TRUE(
        waitFor([&] { return installation->state() == TVKSoftwareInstallationModel::Downloading; }, 30000));
    EXPECT_EQ(heldLocks(), 1);
    const QList<pid_t> pakrun = pakrunChildren();
    ASSERT_EQ(pakrun.size(), 1);
    ::kill(pakrun.first(), SIGKILL);

    ASSERT_TRUE(waitFor([&] { return screen->errorAlert() && screen->errorAlert()->isVisible(); }, 45000))
        << "installation state "
        << (screen->installationController() ? screen->installationController()->state() : -1);
    EXPECT_EQ(screen->errorAlert()->informativeText(),
              "The software cannot be installed.\n\nThe installer tool ended unexpectedly");
    // The log says why, and in which step.
    EXPECT_EQ(log->count(3, QStringLiteral("[TVKDownloadAndInstallSoftwareViewController] - Installation failed "
                                           "while downloading: ")),
              1);
    EXPECT_EQ(log->count(3, QStringLiteral("{installer: The installer tool ended unexpectedly}")), 1);
    EXPECT_TRUE(screens_.termination.canTerminate());
    EXPECT_TRUE(waitFor([] { return heldLocks() == 0; }, 30000));
    EXPECT_TRUE(bed_.installedPackages().isEmpty());
    sim_.setRequestDelayMs(0);
}

namespace {

// A session bus of the test's own, made before anything in the process uses the session bus. It
// activates no service: only what the test starts owns a name on it. On it, on request, a file
// manager (python3-dbusmock) that answers ShowItems and logs each call.
class PrivateSessionBus {
public:
    static inline const QString FileManager = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

    ~PrivateSessionBus() {
        stopFileManager();
        end(bus_);
    }

    bool start() {
        if (!dir_.isValid())
            return false;
        const QString socket = dir_.filePath(QStringLiteral("bus"));
        QFile config(dir_.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:path=" +
                     socket.toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        if (startPrivateSessionBus(bus_, {QStringLiteral("--config-file=") + config.fileName(),
                                          QStringLiteral("--nofork"), QStringLiteral("--nopidfile")})
                .isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.toUtf8());
        return QDBusConnection::sessionBus().isConnected();
    }

    QString fileManagerLog() const { return dir_.filePath(QStringLiteral("file-manager.log")); }
    QString fileManagerCalls() const {
        QFile log(fileManagerLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    bool startFileManager() {
        fileManager_.setProcessChannelMode(QProcess::ForwardedChannels);
        fileManager_.start(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                            QStringLiteral("-l"), fileManagerLog(), FileManager, FileManagerPath,
                            FileManager});
        if (!fileManager_.waitForStarted() || !waitFor([] { return fileManagerOnBus(); }, 30000))
            return false;
        QDBusMessage add = QDBusMessage::createMethodCall(FileManager, FileManagerPath,
                                                          QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("AddMethod"));
        add << FileManager << QStringLiteral("ShowItems") << QStringLiteral("ass") << QString() << QString();
        return QDBusConnection::sessionBus().call(add, QDBus::Block, 30000).type() ==
               QDBusMessage::ReplyMessage;
    }

    void stopFileManager() {
        end(fileManager_);
        waitFor([] { return !fileManagerOnBus(); }, 30000);
    }

    static bool fileManagerOnBus() {
        const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(FileManager).value();
    }

private:
    static void end(QProcess &process) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // Short: the socket's path must fit a socket address.
    QTemporaryDir dir_{QStringLiteral("/tmp/pravon-bus-XXXXXX")};
    QProcess bus_;
    QProcess fileManager_;
};

// A stand-in for the desktop's opener on PATH for the test's time: it records its arguments.
class RecordingOpener {
public:
    RecordingOpener() : oldPath_(qgetenv("PATH")) {
        QFile opener(dir_.filePath(QStringLiteral("xdg-open")));
        if (!dir_.isValid() || !opener.open(QIODevice::WriteOnly))
            return;
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record().toUtf8() + "'\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", dir_.path().toLocal8Bit() + ':' + oldPath_);
        valid_ = true;
    }
    ~RecordingOpener() { qputenv("PATH", oldPath_); }
    bool isValid() const { return valid_; }
    QString record() const { return dir_.filePath(QStringLiteral("opened")); }
    QStringList opened() const {
        QFile file(record());
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
    bool valid_ = false;
};

} // namespace

// A package downloaded into a folder of the user's: its row offers "Show in Files", which asks
// the file manager to show the package; without a file manager the package's folder goes to the
// desktop's opener; and once the package is gone, following the link shows an alert that says so.
TEST_F(DownloadAndInstall, TheDownloadOnlyLinkShowsThePackageAndAMissingOneIsAnAlert) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start());
    RecordingOpener opener;
    ASSERT_TRUE(opener.isValid());
    const QString package = bed_.makeDeb(QStringLiteral("qz-saved"));
    const QList<TVKSoftwareComponentRef> components = serve({package});
    ASSERT_EQ(components.size(), 1);
    const QString folder = bed_.path(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(folder));

    auto model = TVKSoftwareInstallationModel::downloadingControllerForComponents(components, {},
                                                                                 withProgramDefaults({}));
    TVKSoftwareInstallationViewController list(*model);
    QWidget *view = list.view();
    view->resize(700, 160);
    view->show();
    model->startDownloadingToFolder(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(waitFor([&] { return model->state() == TVKSoftwareInstallationModel::Finished; }, 120000));
    ASSERT_EQ(list.rowViews().size(), 1);
    TVKPackageInstallationCellView *row = list.rowViews().constFirst();
    QLabel *link = row->showInFinderTextView();
    ASSERT_TRUE(waitFor([&] { return link->isVisible(); }, 30000));
    const QUrl file = row->objectValue()->showInFinderLinkURL();
    ASSERT_TRUE(QFileInfo(file.toLocalFile()).isFile());
    EXPECT_EQ(QFileInfo(file.toLocalFile()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(link->text().contains(QStringLiteral("Show in Files")));
    EXPECT_TRUE(row->progressIndicator()->accessibleName().isEmpty()) << "no check mark in this mode";
    writeScreenshot(view, QStringLiteral("software-installation-view-download-only"));

    // The file manager shows the package.
    ASSERT_TRUE(bus.startFileManager());
    emit link->linkActivated(file.toString(QUrl::FullyEncoded));
    const QString shown = QStringLiteral("ShowItems [\"%1\"] \"\"").arg(file.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(waitFor([&] { return bus.fileManagerCalls().contains(shown); }, 30000))
        << bus.fileManagerCalls().toStdString();
    // The file manager's answer is in before it leaves the bus (a call sent after ShowItems on the
    // same connection is answered after it); an answer lost to its leaving would count as a
    // failure, and the folder would open too.
    QDBusMessage ping = QDBusMessage::createMethodCall(PrivateSessionBus::FileManager, PrivateSessionBus::FileManagerPath,
                                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    EXPECT_EQ(QDBusConnection::sessionBus().call(ping, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(opener.opened().isEmpty());
    EXPECT_EQ(row->unreachableFileAlert(), nullptr);

    // Without a file manager on the bus, the package's folder goes to the desktop's opener.
    bus.stopFileManager();
    ASSERT_FALSE(PrivateSessionBus::fileManagerOnBus());
    emit link->linkActivated(file.toString(QUrl::FullyEncoded));
    const QString folderURL =
        QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(waitFor([&] { return opener.opened() == QStringList{folderURL}; }, 30000))
        << opener.opened().join(' ').toStdString();
    EXPECT_EQ(row->unreachableFileAlert(), nullptr);

    // The package gone from its folder: the alert names it and the reason.
    ASSERT_TRUE(QFile::remove(file.toLocalFile()));
    emit link->linkActivated(file.toString(QUrl::FullyEncoded));
    ASSERT_TRUE(waitFor(
        [&] { return row->unreachableFileAlert() && row->unreachableFileAlert()->isVisible(); }, 30000));
    TVKAlert *alert = row->unreachableFileAlert();
    EXPECT_EQ(alert->messageText(), QStringLiteral("The file \u201C%1\u201D cannot be reached.")
                                        .arg(QFileInfo(file.toLocalFile()).fileName()));
    EXPECT_EQ(alert->informativeText(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    writeScreenshot(alert, QStringLiteral("software-installation-missing-download-alert"));
}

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
    auto maker = std::make_shared<TVKSoftwareManagementScreenMaker>();
    TVKSoftwareManagementViewControllerPlus::Options options;
    options.maker = maker;
    options.makeLoader = [](const QString &model, const QStringList &, const std::shared_ptr<ITVKPrinter> &) {
        // The simulated service's files over plain HTTP only.
        auto loader = TVKDorskComponentsInfoLoader::make(model, QStringList{QStringLiteral("HTTP")});
        loader->setLocales(TVKSoftwareLocales(
            QVariantMap{{QStringLiteral("SupportedLocales"),
                         QVariantMap{{QStringLiteral("en"), QVariantList{QStringLiteral("us")}}}}}));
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
