// The setup stage across a relaunch: what is saved (and where, and how), that the running copy
// quits only once the new copy started and otherwise stays with an alert and no archive left,
// which archive paths are read (and deleted), and the screens a restored stage stacks.
#include "app/shell/TVKSetupStageManager.h"
#include "discovery/manager/TVKDeviceDiscoveryManager.h"
#include "discovery/usb/TVKUSBDeviceManager.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <sys/stat.h>

using namespace pravon;
using namespace pravon::test;

namespace {

constexpr int StageDeadline = 60000;

std::shared_ptr<TVKNotPublishedPrinter> typedAddressPrinter() {
    auto printer = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{QStringLiteral("10.0.0.5")});
    printer->setBaseURL(QUrl(QStringLiteral("http://10.0.0.5/")));
    printer->setModelName(QStringLiteral("QZ Relaunch 400"));
    printer->setLocationDetails(QStringLiteral("10.0.0.5"));
    return printer;
}

// A manager over a session and a folder of the test's own, starting nothing real.
struct StageHarness {
    QTemporaryDir folder;
    TVKSetupSession session;
    std::atomic<int> starts{0};
    bool startSucceeds = true;
    QString startedProgram;
    QStringList startedArguments;
    int terminations = 0;
    QStringList alerts;
    QStringList arguments;
    std::unique_ptr<TVKSetupStageManager> manager;

    explicit StageHarness(TVKSetupStageManager::Hooks hooks = {}) {
        TVKSetupStageManager::registerArchivedClasses();
        if (!hooks.session)
            hooks.session = &session;
        hooks.program = QStringLiteral("/opt/pravon/bin/pravon");
        hooks.startDetached = [this](const QString &program, const QStringList &args) {
            ++starts;
            startedProgram = program;
            startedArguments = args;
            return startSucceeds;
        };
        hooks.terminate = [this] { ++terminations; };
        hooks.showAlert = [this](const QString &message, const QString &) { alerts.append(message); };
        if (!hooks.temporaryFolder)
            hooks.temporaryFolder = [this]() -> Result<QString> { return folder.path(); };
        hooks.arguments = [this] { return arguments; };
        manager = std::make_unique<TVKSetupStageManager>(std::move(hooks));
    }
    QStringList archives() const { return QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }
};

TEST(SetupStage, RestartSavesTheStagePrivatelyAndStartsTheNewCopyOnce) {
    StageHarness h;
    ASSERT_TRUE(h.folder.isValid());
    h.session.setLicenseAccepted(true);
    h.session.setAppUsageTrackingEnabled(true);
    h.session.setDeviceUsageTrackingEnabled(false);
    h.manager->restartAppSavingStageForDevice(typedAddressPrinter());
    h.manager->restartAppSavingStageForDevice(typedAddressPrinter()); // ignored: one is running
    EXPECT_TRUE(h.manager->isBusy());
    ASSERT_TRUE(waitFor([&] { return h.terminations > 0; }, StageDeadline));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(h.starts, 1);
    EXPECT_EQ(h.terminations, 1);
    EXPECT_FALSE(h.manager->isBusy());
    EXPECT_TRUE(h.alerts.isEmpty());

    const QStringList files = h.archives();
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(QUuid::fromString(files.first()).isNull()) << qPrintable(files.first());
    const QString path = QDir(h.folder.path()).filePath(files.first());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(h.startedProgram, QStringLiteral("/opt/pravon/bin/pravon"));
    EXPECT_EQ(h.startedArguments, QStringList{QStringLiteral("SessionDataPath:") + path});

    // The new copy reads the stage once and leaves no archive behind.
    StageHarness next;
    next.arguments = {QStringLiteral("pravon"), h.startedArguments.first()};
    next.manager = std::make_unique<TVKSetupStageManager>([&] {
        TVKSetupStageManager::Hooks hooks;
        hooks.session = &next.session;
        hooks.temporaryFolder = [&]() -> Result<QString> { return h.folder.path(); };
        hooks.arguments = [&] { return next.arguments; };
        return hooks;
    }());
    const std::optional<QVariantMap> stage = next.manager->readArchivedStageData();
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->value(QStringLiteral("LicenseAccepted")).toBool());
    EXPECT_TRUE(stage->value(QStringLiteral("AppUsageTrackingEnabled")).toBool());
    EXPECT_FALSE(stage->value(QStringLiteral("DeviceUsageTrackingEnabled")).toBool());
    const auto device = codingObjectCast<TVKNotPublishedPrinter>(stage->value(QStringLiteral("SelectedDevice")));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->modelName(), QStringLiteral("QZ Relaunch 400"));
    EXPECT_TRUE(h.archives().isEmpty());
    EXPECT_FALSE(next.manager->readArchivedStageData());
}

// The new copy could not be started, or the stage could not be written: the program stays,
// says so, and leaves no archive; a later request is accepted again.
TEST(SetupStage, FailedRelaunchKeepsRunningWithAnAlert) {
    StageHarness h;
    ASSERT_TRUE(h.folder.isValid());
    h.startSucceeds = false;
    h.manager->restartAppSavingStageForDevice(typedAddressPrinter());
    ASSERT_TRUE(waitFor([&] { return !h.alerts.isEmpty(); }, StageDeadline));
    EXPECT_EQ(h.terminations, 0);
    EXPECT_FALSE(h.manager->isBusy());
    EXPECT_TRUE(h.archives().isEmpty());
    EXPECT_TRUE(h.manager->archivePath().isEmpty());

    h.startSucceeds = true;
    h.manager->restartAppSavingStageForDevice(nullptr);
    ASSERT_TRUE(waitFor([&] { return h.terminations > 0; }, StageDeadline));
    EXPECT_EQ(h.starts, 2);

    // A folder that cannot take the archive: nothing is started.
    QTemporaryDir other;
    QFile blocker(other.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TVKSetupStageManager::Hooks hooks;
    hooks.temporaryFolder = [&]() -> Result<QString> { return blocker.fileName(); };
    StageHarness unwritable(std::move(hooks));
    unwritable.manager->restartAppSavingStageForDevice(typedAddressPrinter());
    EXPECT_EQ(unwritable.alerts.size(), 1);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(unwritable.starts, 0);
    EXPECT_EQ(unwritable.terminations, 0);
    EXPECT_FALSE(unwritable.manager->isBusy());
}

TEST(SetupStage, OnlyArchivableDevicesAreSaved) {
    StageHarness h;
    h.session.setLicenseAccepted(true);
    const QVariantMap withFake = h.manager->setupStageDataForDevice(SettablePrinter::make());
    EXPECT_FALSE(withFake.contains(QStringLiteral("SelectedDevice")));
    EXPECT_TRUE(withFake.value(QStringLiteral("LicenseAccepted")).toBool());
    EXPECT_TRUE(h.manager->setupStageDataForDevice(typedAddressPrinter()).contains(QStringLiteral("SelectedDevice")));
    EXPECT_FALSE(h.manager->setupStageDataForDevice(nullptr).contains(QStringLiteral("SelectedDevice")));
}

// Only a file directly inside the private temporary folder is read, and it is deleted whatever
// it held; any other path is left alone.
TEST(SetupStage, WhichArchivesAreReadAndDeleted) {
    StageHarness h;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(h.folder.isValid() && elsewhere.isValid());
    const QByteArray archive = KeyedArchiver::archivedData(QVariant(QVariantMap{{QStringLiteral("LicenseAccepted"), true}})).value();
    auto write = [](const QString &path, const QByteArray &data) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    };
    const QString inside = QDir(h.folder.path()).filePath(QStringLiteral("A1"));
    const QString garbage = QDir(h.folder.path()).filePath(QStringLiteral("A2"));
    const QString foreign = QDir(elsewhere.path()).filePath(QStringLiteral("A3"));
    const QString link = QDir(h.folder.path()).filePath(QStringLiteral("A4"));
    const QString nested = QDir(h.folder.path()).filePath(QStringLiteral("sub/A5"));
    QDir(h.folder.path()).mkdir(QStringLiteral("sub"));
    write(inside, archive);
    write(garbage, "not an archive");
    write(foreign, archive);
    write(nested, archive);
    QFile::link(foreign, link);
    const QString dotted = h.folder.path() + QStringLiteral("/sub/../A1");

    const struct {
        const char *name;
        QStringList arguments;
        bool read;
        QString deleted;  // gone afterwards
        QString kept;     // still there afterwards
    } cases[] = {
        {"no argument", {QStringLiteral("pravon")}, false, {}, inside},
        {"empty path", {QStringLiteral("SessionDataPath:")}, false, {}, inside},
        {"outside the folder", {QStringLiteral("SessionDataPath:") + foreign}, false, {}, foreign},
        {"link inside pointing outside", {QStringLiteral("SessionDataPath:") + link}, false, {}, foreign},
        {"below the folder", {QStringLiteral("SessionDataPath:") + nested}, false, {}, nested},
        {"relative path", {QStringLiteral("SessionDataPath:A1")}, false, {}, inside},
        {"missing file", {QStringLiteral("SessionDataPath:") + inside + QStringLiteral("x")}, false, {}, inside},
        {"undecodable archive", {QStringLiteral("SessionDataPath:") + garbage}, false, garbage, inside},
        {"the saved archive, reached through ..", {QStringLiteral("pravon"), QStringLiteral("SessionDataPath:") + dotted},
         true, inside, foreign},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h.arguments = c.arguments;
        const std::optional<QVariantMap> stage = h.manager->readArchivedStageData();
        EXPECT_EQ(stage.has_value(), c.read);
        if (!c.deleted.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.deleted));
        }
        EXPECT_TRUE(QFileInfo::exists(c.kept));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// The screens a restored stage stacks, and what it restores of the session and the consents.
TEST(SetupStage, RestoreStacksTheScreensOfTheStage) {
    TVKSetupStageManager::registerArchivedClasses();
    const QByteArray withDevice =
        KeyedArchiver::archivedData(
            QVariant(QVariantMap{
                {QStringLiteral("LicenseAccepted"), true},
                {QStringLiteral("AppUsageTrackingEnabled"), false},
                {QStringLiteral("DeviceUsageTrackingEnabled"), true},
                {QStringLiteral("SelectedDevice"), codingVariant(typedAddressPrinter())},
            }))
            .value();
    const QByteArray withoutDevice =
        KeyedArchiver::archivedData(QVariant(QVariantMap{{QStringLiteral("LicenseAccepted"), true}})).value();
    const QByteArray notAccepted =
        KeyedArchiver::archivedData(QVariant(QVariantMap{
                                        {QStringLiteral("LicenseAccepted"), false},
                                        {QStringLiteral("AppUsageTrackingEnabled"), false},
                                        {QStringLiteral("DeviceUsageTrackingEnabled"), false},
                                    }))
            .value();
    const struct {
        const char *name;
        std::optional<QByteArray> archive;
        std::vector<const char *> screens; // bottom to top
        bool license;
        bool device;
        bool appConsent;
        bool deviceConsent;
    } cases[] = {
        {"no stage", std::nullopt, {"TVKSmartSetupViewControllerPlus"}, false, false, true, true},
        {"agreements not accepted: nothing restored", notAccepted, {"TVKSmartSetupViewControllerPlus"}, false, false,
         true, true},
        {"no device",
         withoutDevice,
         {"TVKSmartSetupViewControllerPlus", "TVKPreparePrinterControllerPlus", "TVKSelectPrinterViewControllerPlus"},
         true,
         false,
         false,
         false},
        {"a device: the screen chosen for its further setup follows, the device selection covered by it",
         withDevice,
         {"TVKSmartSetupViewControllerPlus", "TVKPreparePrinterControllerPlus", "factory",
          "TVKSoftwareManagementViewControllerPlus"},
         true,
         true,
         false,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVKAppTerminationManager termination;
        TVKAppDelegatePlus delegate(&termination);
        delegate.setQuitHandler([] {});
        QTemporaryDir folder;
        TVKSetupStageManager::Hooks hooks = TVKSetupStageManager::applicationHooks(&delegate);
        hooks.temporaryFolder = [&]() -> Result<QString> { return folder.path(); };
        QStringList arguments{QStringLiteral("pravon")};
        if (c.archive) {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("B7"));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.archive);
            f.close();
            arguments.append(QStringLiteral("SessionDataPath:") + path);
        }
        hooks.arguments = [arguments] { return arguments; };
        TVKSetupStageManager manager(std::move(hooks));
        manager.restoreSetupStage();

        // The screen for a restored device's further setup follows once its decision is in.
        const auto stackNames = [&] {
            std::vector<std::string> names;
            for (const auto &entry : delegate.rootController()->childControllers())
                names.push_back(entry.screen
                                    ? QString::fromLatin1(entry.screen->metaObject()->className())
                                          .section("::", -1)
                                          .toStdString()
                                    : std::string("factory")); // a covered screen left as its factory
            return names;
        };
        const std::vector<std::string> expected(c.screens.begin(), c.screens.end());
        test::waitFor([&] { return stackNames() == expected; }, test::LongWaitLimitMs);
        EXPECT_EQ(stackNames(), expected);
        const TVKSetupSession &session = delegate.setupSession();
        EXPECT_EQ(session.isLicenseAccepted(), c.license);
        EXPECT_EQ(session.selectedDevice() != nullptr, c.device);
        if (c.device) {
            EXPECT_EQ(session.selectedDevice()->modelName(), QStringLiteral("QZ Relaunch 400"));
        }
        EXPECT_EQ(session.isAppUsageTrackingEnabled(), c.appConsent);
        EXPECT_EQ(session.isDeviceUsageTrackingEnabled(), c.deviceConsent);
        // The application's usage tracker applies the restored consents.
        EXPECT_EQ(delegate.usageTracker().isAppDataCollectionEnabled(), c.appConsent);
        EXPECT_EQ(delegate.usageTracker().isDeviceDataCollectionEnabled(), c.deviceConsent);
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }
}

// A restored selection screen searches for devices (the USB search a job of the worker pool).
// After an accepted quit, the delegate's end, as the program's last step before it exits, ends
// that discovery: the discovery manager is gone and no USB search job is left running (one left
// would hold the program's exit until the worker pool gives up on it).
TEST(SetupStage, TheEndOfTheProgramEndsTheDiscoveryOfARestoredSelection) {
    TVKSetupStageManager::registerArchivedClasses();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath(QStringLiteral("B7"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(KeyedArchiver::archivedData(QVariant(QVariantMap{{TVKSetupStageManager::LicenseAcceptedKey, true}})).value());
    file.close();
    std::weak_ptr<TVKDeviceDiscoveryManager> discovery;
    std::shared_ptr<TVKUSBDeviceManager> usb;
    {
        TVKAppTerminationManager termination;
        TVKAppDelegatePlus delegate(&termination);
        bool quit = false;
        delegate.setQuitHandler([&quit] { quit = true; });
        TVKSetupStageManager::Hooks hooks = TVKSetupStageManager::applicationHooks(&delegate);
        hooks.temporaryFolder = [&]() -> Result<QString> { return folder.path(); };
        hooks.arguments = [path] { return QStringList{QStringLiteral("pravon"), TVKSetupStageManager::SessionDataPathPrefix + path}; };
        TVKSetupStageManager manager(std::move(hooks));
        manager.restoreSetupStage();
        const auto selection = [&] {
            return qobject_cast<TVKSelectPrinterViewControllerPlus *>(delegate.rootController()->topController().get());
        };
        ASSERT_TRUE(test::waitFor([&] { return selection() != nullptr; }, StageDeadline));
        TVKSelectPrinterViewControllerPlus *select = selection();
        ASSERT_NE(select->discoveryManager(), nullptr);
        discovery = select->discoveryManager();
        usb = select->discoveryManager()->USBPrintersManager()->deviceManager();
        ASSERT_TRUE(test::waitFor([&] { return usb->isBrowsing() && usb->browserQueue()->operationCount() > 0; },
                                  StageDeadline));
        delegate.requestApplicationTermination();
        ASSERT_TRUE(test::waitFor([&] { return quit; }, StageDeadline));
    }
    EXPECT_TRUE(discovery.expired());
    EXPECT_FALSE(usb->isBrowsing());
    // The stopped search ends on its own thread, soon after.
    EXPECT_TRUE(test::waitFor([&] { return usb->browserQueue()->operationCount() == 0; }, StageDeadline));
}

} // namespace
