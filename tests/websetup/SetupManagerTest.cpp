// The web-setup manager over the scripted plug-ins (loaded from a safe folder as the program
// loads them): the device attributes it writes per device URI, the software task, the online
// tasks count, the local-task decision, the components known to the process, its shutdown, and
// the scanner-service check's conditions over a simulated DNS-SD backend (the real resolve is
// in the peer test).
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"
#include "tests/support/RunLoopWait.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "tests/websetup/plugins/ScriptedTaskController.h"
#include "websetup/TVKLocalSetupTask.h"
#include "websetup/TVKNimboSetupManager.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::WebSetupPrinter;
using test::WebSetupTestEnvironment;

const QString NetworkURI = QStringLiteral("ipp://192.168.0.20/ipp/print");
const QString USBURI = QStringLiteral("usb://QZ/Model%20400?serial=SN-0400");

QVariant attribute(const TVKNimboSetupManager &manager, const QString &name, const QString &uri) {
    return manager.taskHost()->deviceAttributeForName(name, uri);
}

// The device attributes for every device URI, in URI order, as the plug-in saw them when it
// started the session; and the cases that give no manager at all.
TEST(SetupManager, WritesTheDeviceAttributesForEveryDeviceURI) {
    struct Row {
        const char *name;
        std::function<std::shared_ptr<WebSetupPrinter>()> printer;
        QStringList script;
        bool pluginPresent;
        QStringList uris; // empty: no manager
        QVariant model, serial, suppress;
        bool protocolsInfo;
    };
    const QString alternate = QStringLiteral("ippusb://qz-model-400-usb._ipp._tcp.local./");
    const std::vector<Row> rows = {
        {"network device with a per-model setting",
         [&] { return WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour); },
         {"end"},
         true,
         {NetworkURI},
         QStringLiteral("QZ Model 400"),
         QStringLiteral("SN-0400"),
         true,
         false},
        {"USB device with its alternate Vesk URI: two URIs",
         [&] {
             auto p = WebSetupPrinter::make(USBURI, TVKPrinterLocationTypeUSB);
             p->alternateURI = alternate;
             return p;
         },
         {"end"},
         true,
         {USBURI, alternate},
         QStringLiteral("QZ Model 400"),
         QStringLiteral("SN-0400"),
         true,
         false},
        {"USB device whose alternate URI names a service with spaces: kept as written",
         [&] {
             auto p = WebSetupPrinter::make(USBURI, TVKPrinterLocationTypeUSB);
             p->alternateURI = QStringLiteral("ippusb://QZ%20Model%20400%20USB._ipp._tcp.local.");
             return p;
         },
         {"end"},
         true,
         {USBURI, QStringLiteral("ippusb://QZ%20Model%20400%20USB._ipp._tcp.local.")},
         QStringLiteral("QZ Model 400"),
         QStringLiteral("SN-0400"),
         true,
         false},
        {"model without a per-model entry, WS-Discovery only",
         [&] {
             auto p = WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeWSDiscovery);
             p->model = QStringLiteral("QZ Model 900");
             p->needsProtocolsInfo = true;
             return p;
         },
         {"end"},
         true,
         {NetworkURI},
         QStringLiteral("QZ Model 900"),
         QStringLiteral("SN-0400"),
         QVariant(),
         true},
        {"no model name and no serial number: not available",
         [&] {
             auto p = WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour);
             p->model = QString();
             p->serial = QString();
             return p;
         },
         {"end"},
         true,
         {NetworkURI},
         QVariant(),
         QVariant(),
         QVariant(),
         false},
        {"no printer URI",
         [&] {
             auto p = WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour);
             p->uri.reset();
             return p;
         },
         {"end"},
         true,
         {},
         {},
         {},
         {},
         false},
        {"plug-in does not serve the device",
         [&] { return WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour); },
         {"serve:no"},
         true,
         {},
         {},
         {},
         {},
         false},
        {"no plug-in",
         [&] { return WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour); },
         {"end"},
         false,
         {},
         {},
         {},
         {},
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script(row.script);
        TVKWebSetupEnvironment environment = world.environment();
        if (!row.pluginPresent)
            environment.setupSequencePlugInPath += QStringLiteral(".missing");
        const std::shared_ptr<TVKNimboSetupManager> manager =
            TVKNimboSetupManager::setupManagerWithPrinter(row.printer(), environment);
        if (row.uris.isEmpty()) {
            EXPECT_EQ(manager, nullptr);
            continue;
        }
        ASSERT_NE(manager, nullptr);
        // The printer's URI arrives as a URL: its text is the fully encoded form.
        QStringList expected = row.uris;
        expected[0] = QUrl(expected[0]).toString(QUrl::FullyEncoded);
        EXPECT_EQ(manager->deviceURLs(), expected);
        EXPECT_EQ(manager->setupSession()->deviceURIs(), expected);
        EXPECT_EQ(world.setupSequence().journal().value(0),
                  QStringLiteral("startSetup:") + expected.join(QLatin1Char(' ')));
        for (const QString &uri : expected) {
            SCOPED_TRACE(uri.toStdString());
            EXPECT_EQ(attribute(*manager, "NimboDeviceModel", uri), row.model);
            EXPECT_EQ(attribute(*manager, "KytoDeviceSerialNumber", uri), row.serial);
            EXPECT_EQ(attribute(*manager, "SuppressCountryAndLangaugeSetup", uri), row.suppress);
            // Set (perhaps as not available), never left unknown.
            EXPECT_TRUE(row.model.isValid() ||
                        manager->taskHost()->isDeviceAttributeNotAvailable("NimboDeviceModel", uri));
            EXPECT_TRUE(row.serial.isValid() ||
                        manager->taskHost()->isDeviceAttributeNotAvailable("KytoDeviceSerialNumber", uri));
        }
        EXPECT_EQ(manager->taskHost()->shouldGetPrintingProtocolsSupportInfo(), row.protocolsInfo);
    }
}

// The scanner-service check runs only for a device found over DNS-SD that does not scan, once at
// a time; a resolved service marks every device URI, a failed one marks nothing.
TEST(SetupManager, ScannerServiceCheckRunsOnlyWhereItCanTellSomething) {
    struct Row {
        const char *name;
        TVKPrinterLocationType place;
        bool scans;
        SimulatedDNSSDBackend::ResolveBehaviour behaviour;
        bool published;
        int resolves;
        bool supportsScanning;
    };
    using B = SimulatedDNSSDBackend::ResolveBehaviour;
    const std::vector<Row> rows = {
        {"network device with a scanner service", TVKPrinterLocationTypeBonjour, false, B::Answer, true, 1,
         true},
        {"network device whose scanner service fails", TVKPrinterLocationTypeBonjour, false, B::Fail, true, 1,
         false},
        {"network device without one", TVKPrinterLocationTypeBonjour, false, B::Answer, false, 1, false},
        {"network device whose scanner service never answers: the limit ends it", TVKPrinterLocationTypeBonjour,
         false, B::Never, true, 1, false},
        {"device that scans already", TVKPrinterLocationTypeBonjour, true, B::Answer, true, 0, false},
        {"USB device", TVKPrinterLocationTypeUSB, false, B::Answer, true, 0, false},
        {"typed address", TVKPrinterLocationTypeManual, false, B::Answer, true, 0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({"end"});
        auto backend = SimulatedDNSSDBackend::make();
        TVKWebSetupEnvironment environment = world.environment();
        environment.dnssd = backend;
        // A service that never answers is ended by the limit; a short one keeps the test quick.
        if (row.behaviour == B::Never)
            environment.scannerServiceResolveTimeout = Seconds(1.0);
        auto printer = WebSetupPrinter::make(NetworkURI, row.place);
        printer->scans = row.scans;
        const DNSSDServiceKey key{printer->ident, QStringLiteral("_scanner._tcp."), QStringLiteral("local.")};
        if (row.published) {
            DNSSDResolvedService resolved;
            resolved.hostName = QStringLiteral("printer.local.");
            resolved.port = 9500;
            backend->publish(key, resolved);
        }
        backend->setResolveBehaviour(key, row.behaviour);
        auto manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, environment);
        ASSERT_NE(manager, nullptr);
        manager->startResolveAdditionalDeviceCapabilities();
        manager->startResolveAdditionalDeviceCapabilities(); // one at a time
        if (row.behaviour == B::Never) {
            EXPECT_TRUE(manager->isResolvingAdditionalDeviceCapabilities());
        }
        EXPECT_TRUE(test::spinUntil([&] { return !manager->isResolvingAdditionalDeviceCapabilities(); },
                                    std::chrono::seconds(30)));
        EXPECT_EQ(backend->resolveCount(), row.resolves);
        EXPECT_EQ(attribute(*manager, "KytoSupportsScanning", NetworkURI),
                  row.supportsScanning ? QVariant(true) : QVariant());
    }
}

// The software task: a start starts the task without a view and cancels the one before; cancel
// and complete end a started task once; neither does anything to a task not started.
TEST(SetupManager, SoftwareTaskIsStartedCancelledAndCompleted) {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"task:SetupDeviceSoftware", "task:SetupDeviceSoftware", "task:SetupDeviceSoftware", "end"});
    auto manager = TVKNimboSetupManager::setupManagerWithPrinter(
        WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour), world.environment());
    ASSERT_NE(manager, nullptr);
    world.setupSequence().clearJournal();

    manager->startSetupDeviceSoftware(test::resolveNextTask(*manager));
    EXPECT_TRUE(manager->isSetupSoftwareStarted());
    manager->startSetupDeviceSoftware(test::resolveNextTask(*manager));
    manager->cancelSetupDeviceSoftware();
    EXPECT_FALSE(manager->isSetupSoftwareStarted());
    EXPECT_EQ(manager->setupSoftwareTaskController(), nullptr);
    manager->cancelSetupDeviceSoftware();
    manager->completeSetupDeviceSoftware();
    manager->startSetupDeviceSoftware(test::resolveNextTask(*manager));
    manager->completeSetupDeviceSoftware();
    manager->completeSetupDeviceSoftware();
    EXPECT_FALSE(manager->isSetupSoftwareStarted());
    EXPECT_EQ(world.setupSequence().journal(),
              (QStringList{"start:SetupDeviceSoftware", "cancel:SetupDeviceSoftware",
                           "start:SetupDeviceSoftware", "cancel:SetupDeviceSoftware",
                           "start:SetupDeviceSoftware", "finish:SetupDeviceSoftware"}));

    // The screen made after a local stage while the online setup goes on finishes the task first.
    manager->startSetupDeviceSoftware(std::make_unique<test::ScriptedTaskController>(
        QStringLiteral("SetupDeviceSoftware"), QString(), nullptr));
    const TVKSetupCompletionStep step = manager->makeControllerForSetupCompletion();
    EXPECT_EQ(step.kind, TVKSetupCompletionStep::Kind::NextOnlineTask);
    ASSERT_TRUE(bool(step.startupBlock));
    step.startupBlock();
    EXPECT_FALSE(manager->isSetupSoftwareStarted());
}

// Once the sequence is complete the step after a local stage is the finish screen with the
// manager's facts; skipping the online setup reaches the session and, offline, decides the
// utility check (no software: not supported).
TEST(SetupManager, SetupCompletionAndSkippingOnline) {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"end"});
    auto manager = TVKNimboSetupManager::setupManagerWithPrinter(
        WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour), world.environment());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(test::resolveNextTask(*manager), nullptr); // the sequence ends
    manager->setQZSoftwareInstalled(true);
    manager->updatePrinterURL(QStringLiteral("ipp://127.0.0.1/printers/QZ_Model_400"),
                              QStringLiteral("QZ_Model_400"));
    for (bool queue : {true, false}) {
        const TVKSetupCompletionStep step =
            queue ? manager->makeControllerForSetupCompletion()
                  : manager->makeControllerForSetupCompletionWithoutDeviceQueue();
        EXPECT_EQ(step.kind, TVKSetupCompletionStep::Kind::Finish);
        EXPECT_EQ(step.setupIsComplete, queue);
        EXPECT_TRUE(step.softwareIsInstalled);
        EXPECT_FALSE(step.launchUtility);
        EXPECT_EQ(step.printerURL,
                  std::optional<QString>(QStringLiteral("ipp://127.0.0.1/printers/QZ_Model_400")));
        EXPECT_EQ(step.queueName, QStringLiteral("QZ_Model_400"));
    }

    manager->setQZSoftwareInstalled(false);
    world.setupSequence().clearJournal();
    manager->skipOnlineSetup(false);
    EXPECT_FALSE(manager->isQZUtilitySupported().has_value());
    manager->skipOnlineSetup(true);
    EXPECT_EQ(manager->isQZUtilitySupported(), std::optional<bool>(false));
    EXPECT_EQ(world.setupSequence().journal(),
              (QStringList{"skipOnlineSetup:false", "skipOnlineSetup:true"}));
}

// A PPD fetcher that answers at once with its PPDs, counting its starts.
class FixedPPDsFetcher : public ITVKPPDsFetcher {
public:
    explicit FixedPPDsFetcher(QList<QByteArray> ppds) : ppds_(std::move(ppds)) {}
    void startFetchingWithCompletionBlock(CompletionBlock block) override {
        ++starts;
        block(ppds_);
    }
    void cancel() override {}
    int starts = 0;

private:
    QList<QByteArray> ppds_;
};

// With the maker's software installed, the utility counts as supported exactly when a PPD of
// the device names it; a PPD that is not UTF-8 does not count; the check runs once.
TEST(SetupManager, UtilityCheckReadsTheDevicePPDs) {
    const QByteArray utility =
        "*APPrinterUtilityPath: \"" + TVKNimboSetupManager::QZUtilityPath().toUtf8() + "\"\n";
    struct Row {
        const char *name;
        QList<QByteArray> ppds;
        bool supported;
    };
    const std::vector<Row> rows = {
        {"a PPD names the utility", {"*PPD-Adobe: \"4.3\"\n", "*PPD-Adobe: \"4.3\"\n" + utility}, true},
        {"another utility", {"*PPD-Adobe: \"4.3\"\n*APPrinterUtilityPath: \"/opt/other/Utility\"\n"}, false},
        {"the naming PPD is not UTF-8", {"*PPD-Adobe: \"4.3\"\n*Note: \"\xff\xfe\"\n" + utility}, false},
        {"no PPD", {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({"end"});
        auto fetcher = std::make_shared<FixedPPDsFetcher>(row.ppds);
        QStringList askedFor;
        TVKWebSetupEnvironment environment = world.environment();
        environment.makePPDsFetcher = [&](const QStringList &products) {
            askedFor = products;
            return fetcher;
        };
        auto printer = WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour);
        printer->productNames = QStringList{QStringLiteral("QZ Model 400 Series")};
        auto manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, environment);
        ASSERT_NE(manager, nullptr);
        manager->setQZSoftwareInstalled(true);
        manager->completeSoftwareInstallation();
        manager->completeSoftwareInstallation();
        EXPECT_EQ(manager->isQZUtilitySupported(), std::optional<bool>(row.supported));
        EXPECT_EQ(fetcher->starts, 1);
        EXPECT_EQ(askedFor, QStringList{QStringLiteral("QZ Model 400 Series")});
    }
}

// "NimboRequestedSetupCommands": the first non-empty list over the session's URIs counts.
TEST(SetupManager, CompletedOnlineTasksCountTheFirstNonEmptyCommandList) {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"end"});
    auto printer = WebSetupPrinter::make(USBURI, TVKPrinterLocationTypeUSB);
    printer->alternateURI = QStringLiteral("ippusb://qz-model-400-usb._ipp._tcp.local./");
    auto manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, world.environment());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->deviceURLs().size(), 2);
    EXPECT_EQ(manager->completedNimboTasksCount(), 0u);
    const QString name = QStringLiteral("NimboRequestedSetupCommands");
    manager->taskHost()->setDeviceAttribute(QVariantList{}, name, manager->deviceURLs()[0]);
    EXPECT_EQ(manager->completedNimboTasksCount(), 0u);
    manager->taskHost()->setDeviceAttribute(QVariantList{QStringLiteral("a"), QStringLiteral("b")}, name,
                                            manager->deviceURLs()[1]);
    EXPECT_EQ(manager->completedNimboTasksCount(), 2u);
}

// The local task is decided on the first request: before the maker's software is installed the
// answer is none for good; after, a task for the queue's URI (else the last device URI), and
// when the online setup asked for nothing the attributes a plug-in may wait for are marked not
// available for that URI.
TEST(SetupManager, LocalSetupTaskIsDecidedOnce) {
    struct Row {
        const char *name;
        bool softwareFirst;
        std::optional<QString> queueURL;
        bool onlineCommands;
        bool task;
    };
    const QString queue = QStringLiteral("ipp://127.0.0.1:631/printers/QZ_Model_400");
    // A DNS-SD service instance name in the host, which no URL host can hold: still the queue's URI.
    const QString serviceQueue = QStringLiteral("dnssd://QZ%20Office%20B%C3%BCro._ipp._tcp.local./");
    const QString alternate = QStringLiteral("ippusb://qz-model-400-usb._ipp._tcp.local./");
    const std::vector<Row> rows = {
        {"asked before the software was installed", false, std::nullopt, false, false},
        {"software installed: the last device URI", true, std::nullopt, false, true},
        {"software installed and a queue: the queue's URI", true, queue, false, true},
        {"software installed and a DNS-SD queue: the queue's URI as it is", true, serviceQueue, false, true},
        {"the online setup asked for commands", true, std::nullopt, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({"end"}, {"wait"});
        auto printer = WebSetupPrinter::make(USBURI, TVKPrinterLocationTypeUSB);
        printer->alternateURI = alternate;
        auto manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, world.environment());
        ASSERT_NE(manager, nullptr);
        if (row.onlineCommands)
            manager->taskHost()->setDeviceAttribute(QVariantList{QStringLiteral("AddPrinter")},
                                                    QStringLiteral("NimboRequestedSetupCommands"),
                                                    manager->deviceURLs().first());
        if (row.queueURL)
            manager->updatePrinterURL(row.queueURL, QStringLiteral("QZ_Model_400"));
        if (!row.softwareFirst) {
            EXPECT_EQ(manager->localSetupTask(), nullptr);
        }
        manager->setQZSoftwareInstalled(true);
        const std::shared_ptr<TVKLocalSetupTask> task = manager->localSetupTask();
        EXPECT_EQ(manager->localSetupTask(), task);
        if (!row.task) {
            EXPECT_EQ(task, nullptr);
            continue;
        }
        ASSERT_NE(task, nullptr);
        const QString uri = row.queueURL.value_or(alternate);
        EXPECT_EQ(task->deviceURIs(), QStringList{uri});
        EXPECT_EQ(task->taskHost(), manager->taskHost());
        EXPECT_TRUE(task->isDeviceKytoCapable());
        for (const char *name :
             {"postalCode", "devicePurpose", "numberOfEmployeesMin", "numberOfEmployeesMax"})
            EXPECT_EQ(manager->taskHost()->isDeviceAttributeNotAvailable(name, uri), !row.onlineCommands)
                << name;
        EXPECT_EQ(manager->taskHost()->isAttributeNotAvailable(QStringLiteral("KytoHostPostalCode")),
                  !row.onlineCommands);
        // The resolve goes to the plug-in with the device's URI and the 41 presentation options.
        task->startResolveTask({}, {});
        EXPECT_EQ(world.localTask().journal(),
                  QStringList{QStringLiteral("validate:") + uri + ":41"});
        task->cancelTaskResolve();
    }
}

// An IPP-over-USB device as discovery makes it: its alternate Vesk URI names the device's DNS-SD
// service instance, spaces percent-encoded, which no URL host can hold. The URI still reaches
// the setup session, the device attributes and the local task, unchanged.
TEST(SetupManager, ServiceNamedVeskURIOfAnIPPUSBDeviceReachesSessionAttributesAndLocalTask) {
    const QString vesk = QStringLiteral("ippusb://QZ%20Model%20400%20USB._ipp._tcp.local.");
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"end"}, {"readDeviceAttribute:NimboDeviceModel", "controller:LocalSetup"});
    auto printer = WebSetupPrinter::make(USBURI, TVKPrinterLocationTypeUSB);
    printer->alternateURI = vesk;
    auto manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, world.environment());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->deviceURLs().size(), 2);
    EXPECT_EQ(manager->deviceURLs()[1], vesk);
    EXPECT_EQ(manager->setupSession()->deviceURIs().value(1), vesk);
    EXPECT_TRUE(world.setupSequence().journal().value(0).endsWith(QLatin1Char(' ') + vesk));
    EXPECT_EQ(attribute(*manager, "NimboDeviceModel", vesk), QVariant(QStringLiteral("QZ Model 400")));
    EXPECT_EQ(attribute(*manager, "KytoDeviceSerialNumber", vesk), QVariant(QStringLiteral("SN-0400")));

    manager->setQZSoftwareInstalled(true);
    const std::shared_ptr<TVKLocalSetupTask> task = manager->localSetupTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->deviceURIs(), QStringList{vesk});
    EXPECT_TRUE(manager->taskHost()->isDeviceAttributeNotAvailable(QStringLiteral("postalCode"), vesk));
    // The plug-in validates for that URI and reads the device's model through it.
    bool resolved = false;
    task->startResolveTask({}, [&] { resolved = true; });
    EXPECT_TRUE(test::spinUntil([&] { return resolved; }));
    EXPECT_EQ(world.localTask().journal().value(0), QStringLiteral("validate:") + vesk + ":41");
    ASSERT_NE(task->taskController(), nullptr);
    EXPECT_EQ(task->taskController()->taskName(), QStringLiteral("QZ Model 400"));
}

std::optional<TVKSoftwareComponent> component(const QString &id, const QString &version,
                                              TVKSolutionType role = TVKSolutionType::EssentialRequired,
                                              TVKComponentState state = TVKComponentState::NotInstalled,
                                              const QString &installed = {}) {
    auto c = TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
        id, version, TVKComponentType::InstallerPackage, role, QStringLiteral("10.9"));
    if (c) {
        c->setState(state);
        c->setInstalledVersion(installed);
    }
    return c;
}

// Whether a listed component set brings newer essential software than the process has loaded:
// parts compare as numbers, an installed newer version counts, and lists without essential
// software answer NO.
TEST(SetupManager, EssentialSoftwareComparison) {
    const QString essentials = QStringLiteral("com.qz.essentials.pkg");
    struct Row {
        const char *name;
        QList<std::optional<TVKSoftwareComponent>> loaded, available;
        bool updated;
    };
    const std::vector<Row> rows = {
        {"loaded 3.1 installed at 3.2 against 3.2",
         {component(essentials, "3.1", TVKSolutionType::EssentialRequired, TVKComponentState::UpToDate,
                    "3.2")},
         {component(essentials, "3.2")},
         false},
        {"loaded 3.1 installed at 3.2 against 3.10",
         {component(essentials, "3.1", TVKSolutionType::EssentialRequired, TVKComponentState::UpToDate,
                    "3.2")},
         {component(essentials, "3.10")},
         true},
        {"installed version ignored unless up to date",
         {component(essentials, "3.1", TVKSolutionType::EssentialRequired, TVKComponentState::Outdated,
                    "3.5")},
         {component(essentials, "3.2")},
         true},
        {"nothing loaded", {}, {component(essentials, "9.0")}, false},
        {"nothing listed", {component(essentials, "1.0")}, {}, false},
        {"no essential software loaded",
         {component(QStringLiteral("com.qz.scanner.pkg"), "1.0")},
         {component(essentials, "9.0")},
         false},
        {"no essential software listed",
         {component(essentials, "1.0")},
         {component(essentials, "9.0", TVKSolutionType::ExtraTier)},
         false},
    };
    const QList<TVKSoftwareComponent> saved = TVKNimboSetupManager::loadedComponents();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QList<TVKSoftwareComponent> loaded, available;
        for (const auto &c : row.loaded) {
            ASSERT_TRUE(c.has_value());
            loaded << *c;
        }
        for (const auto &c : row.available) {
            ASSERT_TRUE(c.has_value());
            available << *c;
        }
        TVKNimboSetupManager::loadedComponents() = loaded;
        EXPECT_EQ(TVKNimboSetupManager::isEssentialSoftwareUpdatedWithComponents(available), row.updated);
    }
    TVKNimboSetupManager::loadedComponents() = saved;
}

// A manager's components reach the process-wide list when its local task is asked for, merged
// (one entry per package, the newer version kept).
TEST(SetupManager, InstalledComponentsBecomeLoadedWhenTheLocalTaskIsAskedFor) {
    const QList<TVKSoftwareComponent> saved = TVKNimboSetupManager::loadedComponents();
    TVKNimboSetupManager::loadedComponents().clear();
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"end"}, {"wait"});
    auto manager = TVKNimboSetupManager::setupManagerWithPrinter(
        WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour), world.environment());
    ASSERT_NE(manager, nullptr);
    manager->addInstalledComponents({*component("com.qz.essentials.pkg", "2.0")});
    manager->addInstalledComponents(
        {*component("com.qz.essentials.pkg", "1.5"), *component("com.qz.scan.pkg", "1.0")});
    manager->addInstalledComponents({});
    ASSERT_EQ(manager->installedComponents().size(), 2);
    EXPECT_EQ(manager->installedComponents()[0].version(), "2.0");
    EXPECT_FALSE(TVKNimboSetupManager::areEssentialComponentsLoaded());
    EXPECT_EQ(manager->localSetupTask(), nullptr); // software not installed
    EXPECT_TRUE(TVKNimboSetupManager::areEssentialComponentsLoaded());
    EXPECT_EQ(TVKNimboSetupManager::loadedComponents().size(), 2);
    TVKNimboSetupManager::loadedComponents() = saved;
}

// Shutdown: the session is shut down, and every block waiting for it runs once, in order, when
// the session reports the end.
TEST(SetupManager, WaitingForShutdownRunsEveryBlockOnceInOrder) {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"end", "shutdown:later"});
    auto manager = TVKNimboSetupManager::setupManagerWithPrinter(
        WebSetupPrinter::make(NetworkURI, TVKPrinterLocationTypeBonjour), world.environment());
    ASSERT_NE(manager, nullptr);
    world.setupSequence().clearJournal();
    QStringList ran;
    manager->shutDown();
    manager->waitForShuttingDownWithCompletion([&] { ran << "first"; });
    manager->waitForShuttingDownWithCompletion([&] { ran << "second"; });
    manager->waitForShuttingDownWithCompletion(nullptr);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(test::spinUntil([&] { return ran.size() == 2; }));
    // The session answers each wait in turn: a block run twice would show before this one.
    manager->waitForShuttingDownWithCompletion([&] { ran << "third"; });
    EXPECT_TRUE(test::spinUntil([&] { return ran.size() >= 3; }));
    EXPECT_EQ(ran, (QStringList{"first", "second", "third"}));
    EXPECT_EQ(world.setupSequence().journal(),
              (QStringList{"shutDown", "waitForShuttingDown", "waitForShuttingDown", "waitForShuttingDown"}));
}

} // namespace
} // namespace pravon
