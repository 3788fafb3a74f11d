// The device queue processor of a user who is no administrator against a private cupsd that
// demands credentials for administration and whose model folder holds the fixture PPDs: one
// scenario per queue type (driverless for the ippeveprinter device found over DNS-SD, printing a
// page to it; the maker's PPD; a queue shared by another computer; a driverless queue followed by
// a fax queue; scanner-only), the removal of outdated queues first, credentials asked once, and
// names that clash with existing queues only on the print server's terms.
#include "base/core/TVKUserManagement.h"
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/connection/TVKICDeviceInfo.h"
#include "discovery/images/TVKImageLoader.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "ipp/IPPServerSettings.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "printqueues/fetchers/TVKSharedPrinterPPDsFetcher.h"
#include "printqueues/sessions/TVKDeviceQueueCreationIPPSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalIPPSession.h"
#include "printqueues/system/TVKPrintSystem.h"
#include "tests/discovery/network/PrintersRecorder.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/printqueues/TestPrinterJobs.h"
#include "tests/printqueues/StallingIPPRelay.h"
#include "tests/printqueues/TestPrinterServices.h"
#include "tests/printqueues/creator/CreatorDevice.h"
#include "tests/printqueues/creator/QueueWorkRecorders.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using pravon::TVKDeviceQueueProcessor;
using pravon::TVKQueueType;
using pravon::test::creatorDevice;
using pravon::test::SettablePrinter;
using pravon::test::ProcessorRecorder;
using pravon::test::runCupsCommand;

QString peerAdminUser() {
    return qEnvironmentVariable("PRAVON_CREATOR_ADMIN_USER");
}
QString peerAdminPassword() {
    return qEnvironmentVariable("PRAVON_CREATOR_ADMIN_PASSWORD");
}
QString peerSuffix() {
    return QString::number(QCoreApplication::applicationPid());
}
QString ippevePrintURI() {
    return "ipp://127.0.0.1:" + qEnvironmentVariable("IPPEVE_PORT") + "/ipp/print";
}

// The error with the errors under it, for failure messages.
std::string peerDescribe(const std::optional<pravon::Error> &error) {
    QString text;
    for (std::optional<pravon::Error> e = error; e; e = e->underlyingError())
        text += e->domain + " " + QString::number(e->code) + "; ";
    return text.toStdString();
}

// Queue name -> device URI, of the processor's print server.
// lpstat is asked again while it fails (a busy server can refuse a connection for a moment). A
// server without queues is an answer, not a failure, though lpstat ends with status 1 for it.
QMap<QString, QString> peerQueueDevices() {
    QMap<QString, QString> devices;
    QString listing;
    const bool answered = pravon::test::pollUntil(
        [&] {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("LC_ALL", "C");
            p.setProcessEnvironment(env);
            p.start("lpstat", {"-v"});
            if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
                return false;
            listing = QString::fromUtf8(p.readAllStandardOutput());
            return p.exitCode() == 0 || p.readAllStandardError().contains("No destinations added");
        },
        std::chrono::seconds(120));
    EXPECT_TRUE(answered) << "lpstat -v never answered";
    for (const QString &line : listing.split('\n')) {
        if (!line.startsWith("device for "))
            continue;
        const qsizetype colon = line.indexOf(": ", 11);
        if (colon > 0)
            devices.insert(line.mid(11, colon - 11), line.mid(colon + 2));
    }
    return devices;
}

// What lpstat tells of the queue, and its printer attributes.
QString peerQueueDetails(const QString &name) {
    return runCupsCommand("lpstat", {"-l", "-p", name}) +
           runCupsCommand("ipptool", {"-tv", "ipp://" + qEnvironmentVariable("CUPS_SERVER") + "/printers/" + name,
                               "get-printer-attributes.test"});
}

// Answers every credentials demand of a session with the administrator's credentials.
struct PeerCredentials : pravon::TVKDeviceQueueCreationSessionDelegate, pravon::TVKPrintQueueRemovalSessionDelegate {
    int finished = 0;
    std::optional<pravon::Error> error;
    void sessionDidFinishWithError(pravon::TVKDeviceQueueCreationSession &, const std::optional<pravon::Error> &e) override {
        ++finished;
        error = e;
    }
    void sessionDidReceiveAuthenticationChallenge(pravon::TVKDeviceQueueCreationSession &s) override {
        s.continueWithUsername(peerAdminUser(), peerAdminPassword());
    }
    void sessionDidFinishWithError(pravon::TVKPrintQueueRemovalSession &, const std::optional<pravon::Error> &e) override {
        ++finished;
        error = e;
    }
    void sessionDidReceiveAuthenticationChallenge(pravon::TVKPrintQueueRemovalSession &s) override {
        s.continueWithUsername(peerAdminUser(), peerAdminPassword());
    }
};

QByteArray peerFixture(const QString &name) {
    QFile file(pravon::test::fixture("printqueues/fixtures/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands the PPD provider one PPD.
class PeerFixedPPDsFetcher : public pravon::ITVKPPDsFetcher {
public:
    explicit PeerFixedPPDsFetcher(QByteArray ppd) : ppd_(std::move(ppd)) {}
    void startFetchingWithCompletionBlock(CompletionBlock block) override { block(QList<QByteArray>{ppd_}); }
    void cancel() override {}

private:
    QByteArray ppd_;
};

bool peerAddQueue(const QString &name, const QString &deviceURI) {
    auto session = pravon::TVKDeviceQueueCreationIPPSession::make(
        name, QUrl("ipp://localhost/printers/" + name), deviceURI, peerFixture("driverless.ppd"), {});
    PeerCredentials credentials;
    session->setDelegate(&credentials);
    session->start();
    return pravon::test::spinUntil([&] { return credentials.finished > 0; }, std::chrono::seconds(120)) &&
           !credentials.error;
}

void peerRemoveQueues(const QStringList &names) {
    if (names.isEmpty())
        return;
    auto session = std::make_shared<pravon::TVKPrintQueueRemovalIPPSession>(names);
    PeerCredentials credentials;
    session->setDelegate(&credentials);
    session->start();
    pravon::test::spinUntil([&] { return credentials.finished > 0; }, std::chrono::seconds(120));
}

// Runs a processor of a user who is no administrator to its report; the credentials are given
// once, when asked.
struct PeerRun {
    ProcessorRecorder recorder;
    std::shared_ptr<TVKDeviceQueueProcessor> processor;
};

std::unique_ptr<PeerRun> peerProcess(const std::shared_ptr<pravon::ITVKPrinter> &device, TVKQueueType type,
                                     const std::shared_ptr<pravon::TVKICDeviceInfo> &scannerInfo,
                                     const QStringList &remove,
                                     const TVKDeviceQueueProcessor::CreatorFactory &factory = {}) {
    pravon::UserDefaults::standard().setValue(pravon::TVKUserManagement::AdministratorGroupKey,
                                              QString("no-such-group-pravon"));
    auto run = std::make_unique<PeerRun>();
    run->processor = std::make_shared<TVKDeviceQueueProcessor>(device, type, scannerInfo, remove);
    if (factory)
        run->processor->setCreatorFactory(factory);
    run->recorder.answers = {{peerAdminUser(), peerAdminPassword()}};
    run->processor->setDelegate(&run->recorder);
    run->processor->start();
    EXPECT_TRUE(pravon::test::spinUntil([&] { return run->recorder.finished > 0; }, std::chrono::seconds(240)));
    EXPECT_EQ(run->recorder.finished, 1);
    EXPECT_EQ(run->recorder.demands, 1);
    EXPECT_EQ(run->recorder.demandsBeforeWork, 1);
    return run;
}

// Browses DNS-SD until the device with that identifier is a printer that answers `ready`.
struct PeerBrowser {
    std::shared_ptr<pravon::TVKImageLoader> loader = pravon::test::quietImageLoader();
    std::shared_ptr<pravon::TVKNetworkPrintersManager> manager = pravon::TVKNetworkPrintersManager::make();
    pravon::test::PrintersRecorder printers;
    PeerBrowser() {
        pravon::TVKBonjourServices::registerClasses();
        manager->setImageLoader(loader);
        manager->setDelegate(&printers);
        manager->startBrowsing({});
    }
    ~PeerBrowser() {
        manager->stopBrowsing();
        for (const auto &p : printers.added)
            p->cancelLoadPrinterImage();
        loader->operationQueue()->waitUntilAllOperationsAreFinished();
    }
    std::shared_ptr<pravon::TVKNetworkPrinter>
    find(const QString &identifier, const std::function<bool(const pravon::TVKNetworkPrinter &)> &ready) {
        std::shared_ptr<pravon::TVKNetworkPrinter> found;
        pravon::test::pollUntil(
            [&] {
                found = printers.named(identifier);
                return found && ready(*found);
            },
            std::chrono::seconds(120));
        return found && ready(*found) ? found : nullptr;
    }
};

bool peerDriverlessReady(const pravon::TVKNetworkPrinter &p) {
    return p.isPrintCapable() && p.printSystemURLForQueueType(pravon::TVKQueueTypeAirPrint).value_or("").startsWith("dnssd://") &&
           p.modelName().contains("Model 400");
}

// Whether the ippeveprinter device has completed a job of that name and kept its document (the
// fixture keeps every document it receives, tests/peers/peer): a job the device holds in another
// state, or one without bytes, is no printed page.
bool peerDeviceCompletedJob(const QString &title) {
    for (const pravon::test::TestPrinterJob &job : pravon::test::testPrinterJobs())
        if (job.name == title)
            return job.state == "completed" && job.hasDocument;
    return false;
}

// The PPD the processor's print server holds for the queue; empty when it has none.
QString peerInstalledPPD(const QString &queue) {
    const auto system = pravon::TVKPrintSystem::shared();
    auto printers = system->printers();
    if (!printers)
        return {};
    for (const pravon::PrintSystemPrinter &p : printers.value())
        if (p.identifier == queue && p.ppdURL) {
            auto data = system->copyPPDData(*p.ppdURL);
            return data ? QString::fromUtf8(data.value()) : QString();
        }
    return {};
}

} // namespace

TEST(QueueProcessorPeer, ADriverlessQueueForTheDeviceFoundOverDNSSDReplacesTheOutdatedOneAndPrints) {
    ASSERT_FALSE(peerAdminUser().isEmpty());
    const QString outdated = "creator_outdated_" + peerSuffix();
    ASSERT_TRUE(peerAddQueue(outdated, ippevePrintURI()));
    PeerBrowser browser;
    const auto device = browser.find(qEnvironmentVariable("IPPEVE_NAME", "QZ Test Printer"),
                                     [](const pravon::TVKNetworkPrinter &p) {
                                         return peerDriverlessReady(p) && pravon::test::hasBothIPPServices(p);
                                     });
    ASSERT_TRUE(device);
    const QString deviceURI = *device->printSystemURLForQueueType(pravon::TVKQueueTypeAirPrint);
    const QMap<QString, QString> before = peerQueueDevices();
    // Every queue this case makes for the device goes however the case ends: one left behind
    // would stand in the way of the next test that makes the device's queue on this print server.
    const auto removeMade = qScopeGuard([&] {
        const QString uuid = QUrlQuery(QUrl(deviceURI)).queryItemValue("uuid");
        QStringList made;
        const QMap<QString, QString> now = peerQueueDevices();
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!before.contains(it.key()) && !uuid.isEmpty() &&
                QUrlQuery(QUrl(it.value())).queryItemValue("uuid") == uuid)
                made.append(it.key());
        if (!made.isEmpty())
            peerRemoveQueues(made);
    });

    const auto run = peerProcess(device, pravon::TVKQueueTypeAirPrint, nullptr, {outdated});
    EXPECT_EQ(run->recorder.error, std::nullopt) << peerDescribe(run->recorder.error);
    // Created first, then the outdated queue removed; the device does not fax.
    const auto &states = run->recorder.states;
    ASSERT_TRUE(states.contains(2));
    ASSERT_TRUE(states.contains(132));
    EXPECT_LT(states.indexOf(132), states.indexOf(2));
    EXPECT_TRUE(run->processor->switchHappened());
    EXPECT_TRUE(run->processor->queuesLeft().isEmpty());
    EXPECT_FALSE(std::any_of(states.cbegin(), states.cend(), [](std::int64_t s) { return (s & 8) != 0; }));

    const QMap<QString, QString> after = peerQueueDevices();
    EXPECT_FALSE(after.contains(outdated));
    QString queue;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && it.value() == deviceURI)
            queue = it.key();
    ASSERT_FALSE(queue.isEmpty()) << deviceURI.toStdString() << "\n" << runCupsCommand("lpstat", {"-v"}).toStdString();
    EXPECT_TRUE(queue.startsWith("QZ_Test_Printer")) << queue.toStdString();

    // A page printed to it reaches the device.
    QTemporaryDir dir;
    QFile page(dir.filePath("page.txt"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("A test page from the queue processor.\n");
    page.close();
    const QString title = "creator-page-" + peerSuffix();
    const QString submitted = runCupsCommand("lp", {"-d", queue, "-t", title, page.fileName()});
    EXPECT_TRUE(submitted.contains("request id is")) << submitted.toStdString();
    // Printed: the device completed the job with the document's bytes, before the queue goes.
    EXPECT_TRUE(pravon::test::pollUntil([&] { return peerDeviceCompletedJob(title); }, std::chrono::seconds(180)))
        << runCupsCommand("lpstat", {"-W", "all", "-o", "-l"}).toStdString();
    peerRemoveQueues({queue});
}

TEST(QueueProcessorPeer, AFaxingDeviceGetsAFaxQueueAfterItsPrintQueue) {
    // The test device's IPP service announced once more, as a device that faxes.
    const QString name = "QZ Fax Printer " + peerSuffix();
    const QString uuid = "5e0c7a9e-7156-11f5-9d3b-" + QString::number(300000000000LL + peerSuffix().toLongLong());
    pravon::test::AvahiPublisher publisher(
        name, "_ipp._tcp", qEnvironmentVariable("IPPEVE_PORT").toInt(),
        {"ty=QZ Model 400", "rp=ipp/print", "Fax=T", "rfo=ipp/faxout", "UUID=" + uuid, "usb_MFG=QZ",
         "usb_MDL=Model 400", "pdl=application/pdf,image/urf", "URF=CP1,IS1-4-5-7-19,MT1-2-3-4-5-6-8-9-10-11-12-13,RS600,SRGB24,V1.4,W8,DM3"});
    ASSERT_TRUE(publisher.waitEstablished());
    PeerBrowser browser;
    const auto device = browser.find(name, [](const pravon::TVKNetworkPrinter &p) {
        return peerDriverlessReady(p) && p.isAirFaxCapable();
    });
    ASSERT_TRUE(device);
    const QString deviceURI = *device->printSystemURLForQueueType(pravon::TVKQueueTypeAirPrint);
    const QMap<QString, QString> before = peerQueueDevices();

    // The print server makes the fax queue's driverless PPD from the device's fax service, which
    // the test device lacks: that one PPD comes from the fixtures.
    const auto faxFixture = [](const std::shared_ptr<pravon::ITVKPrinter> &d,
                               const std::shared_ptr<pravon::TVKICDeviceInfo> &info, TVKQueueType type) {
        auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
        if (type == pravon::TVKQueueTypeAirPrintFax)
            creator->setPPDsFetcherFactory([](const pravon::TVKDeviceQueuePPDProvider &) {
                return std::make_shared<PeerFixedPPDsFetcher>(peerFixture("fax.ppd"));
            });
        return creator;
    };
    const auto run = peerProcess(device, pravon::TVKQueueTypeAirPrint, nullptr, {}, faxFixture);
    EXPECT_EQ(run->recorder.error, std::nullopt) << peerDescribe(run->recorder.error);
    EXPECT_EQ(run->recorder.faxQueueError, std::nullopt) << peerDescribe(run->recorder.faxQueueError);
    const auto &states = run->recorder.states;
    EXPECT_TRUE(states.contains(136)) << "the fax queue's request";
    EXPECT_FALSE(states.contains(2));

    QStringList made;
    const QMap<QString, QString> after = peerQueueDevices();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && it.value() == deviceURI)
            made << it.key();
    made.sort();
    ASSERT_EQ(made.size(), 2) << made.join(' ').toStdString();
    EXPECT_EQ(made[1], made[0] + "_Fax");
    EXPECT_TRUE(peerQueueDetails(made[1]).contains(name + " Fax")) << peerQueueDetails(made[1]).toStdString();
    peerRemoveQueues(made);
}

TEST(QueueProcessorPeer, TheMakersPPDSharedAndScannerOnlyQueues) {
    const QString suffix = peerSuffix();
    // The maker's driver: the PPD the print server lists for the device's product.
    auto makers = creatorDevice();
    makers->name = "Creator Makers " + suffix;
    makers->model = "QZ Model 500";
    makers->urls[pravon::TVKQueueTypeMakersDriver] = ippevePrintURI();

    // A queue that another computer shares.
    const QString remote = "127.0.0.1:" + qEnvironmentVariable("QUEUES_REMOTE_CUPSD_PORT");
    const QString sharedName = "creator_shared_" + suffix;
    QTemporaryDir dir;
    const QString sharedPPD = dir.filePath("shared.ppd");
    // The other computer's queue uses the maker's driver.
    QFile::copy(pravon::test::fixture("printqueues/fixtures/qz-driver.ppd"), sharedPPD);
    runCupsCommand("lpadmin", {"-p", sharedName, "-E", "-v", "file:///dev/null", "-P", sharedPPD}, remote);
    auto shared = creatorDevice();
    shared->ident = "Creator Shared " + suffix;
    shared->location = "Front desk";
    shared->urls[pravon::TVKQueueTypeSharedQueue] = "ipp://" + remote + "/printers/" + sharedName;
    const auto sharedFactory = [remote, sharedName](const std::shared_ptr<pravon::ITVKPrinter> &d,
                                                    const std::shared_ptr<pravon::TVKICDeviceInfo> &info,
                                                    TVKQueueType type) {
        auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
        // The shared printer's own fetcher, for a device that is no network printer.
        creator->setPPDsFetcherFactory([remote, sharedName](const pravon::TVKDeviceQueuePPDProvider &) {
            return std::make_shared<pravon::TVKSharedPrinterPPDsFetcher>(remote, "/printers/" + sharedName);
        });
        return creator;
    };

    // A scanner that does not print.
    auto scanner = creatorDevice();
    scanner->name = "Creator Scanner " + suffix;
    scanner->prints = false;
    scanner->scans = true;
    pravon::ScannerDevice found;
    found.entry.name = "qz:net:creator " + suffix;
    found.module = "qz";
    const auto scannerInfo = std::make_shared<pravon::TVKICDeviceInfo>(found);

    const struct {
        const char *why;
        std::shared_ptr<SettablePrinter> device;
        TVKQueueType type;
        std::shared_ptr<pravon::TVKICDeviceInfo> info;
        TVKDeviceQueueProcessor::CreatorFactory factory;
        QString queue;
        QString deviceURI;
        QString detail; // in the queue's description (lpstat -l)
        QStringList inPPD;
        QStringList notInPPD;
    } cases[] = {
        {"maker's PPD", makers, pravon::TVKQueueTypeMakersDriver, nullptr, {}, "Creator_Makers_" + suffix,
         ippevePrintURI(), "QZ Model 500, QZ driver", {"*ModelName: \"QZ Model 500\""}, {}},
        // The other computer's PPD holds no filter, tool or file of that computer any more.
        {"shared", shared, pravon::TVKQueueTypeSharedQueue, nullptr, sharedFactory, "Creator_Shared_" + suffix,
         shared->urls[pravon::TVKQueueTypeSharedQueue], "Location: Front desk",
         {"*ModelName: \"QZ Model 400\"", "*cupsFilter: \"application/pdf 0 -\""},
         {"/opt/qz/filter", "rastertoqz", "APPrinterUtilityPath", "PrinterIconPath", "cupsIPPSupplies"}},
        {"scanner only", scanner, pravon::TVKQueueTypeScannerOnly, scannerInfo, {}, "Creator_Scanner_" + suffix,
         "pravon-scanner://qz%3Anet%3Acreator%20" + suffix, "Creator Scanner " + suffix, {"*APICADriver: True"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const auto run = peerProcess(c.device, c.type, c.info, {}, c.factory);
        EXPECT_EQ(run->recorder.error, std::nullopt) << peerDescribe(run->recorder.error);
        const QMap<QString, QString> devices = peerQueueDevices();
        ASSERT_TRUE(devices.contains(c.queue)) << devices.keys().join(' ').toStdString();
        EXPECT_EQ(devices.value(c.queue), c.deviceURI);
        const QString details = peerQueueDetails(c.queue);
        EXPECT_TRUE(details.contains(c.detail)) << details.toStdString();
        const QString ppd = peerInstalledPPD(c.queue);
        for (const QString &text : c.inPPD)
            EXPECT_TRUE(ppd.contains(text)) << text.toStdString() << "\n" << ppd.toStdString();
        for (const QString &text : c.notInPPD)
            EXPECT_FALSE(ppd.contains(text)) << text.toStdString() << "\n" << ppd.toStdString();
        peerRemoveQueues({c.queue});
    }
    runCupsCommand("lpadmin", {"-x", sharedName}, remote);
}

TEST(QueueProcessorPeer, ANameThatClashesOnlyOnThePrintServersTermsGetsANumber) {
    const QString suffix = peerSuffix();
    const struct {
        const char *why;
        QString existing;
        QString deviceName;
        QString queue;
        QString description;
    } cases[] = {
        {"sanitised", "Creator_Clash_" + suffix, "Creator#Clash " + suffix, "Creator_Clash_" + suffix + "_2",
         "Creator#Clash " + suffix + " 2"},
        {"letter case", "creator_case_" + suffix, "Creator Case " + suffix, "Creator_Case_" + suffix + "_2",
         "Creator Case " + suffix + " 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(peerAddQueue(c.existing, "ipp://192.0.2.10/ipp/print"));
        auto device = creatorDevice();
        device->name = c.deviceName;
        device->urls[pravon::TVKQueueTypeAirPrint] = ippevePrintURI();
        const auto run = peerProcess(device, pravon::TVKQueueTypeAirPrint, nullptr, {});
        EXPECT_EQ(run->recorder.error, std::nullopt) << peerDescribe(run->recorder.error);
        const QMap<QString, QString> devices = peerQueueDevices();
        // The existing queue is untouched.
        EXPECT_EQ(devices.value(c.existing), "ipp://192.0.2.10/ipp/print");
        EXPECT_EQ(devices.value(c.queue), ippevePrintURI());
        EXPECT_TRUE(peerQueueDetails(c.queue).contains(c.description)) << peerQueueDetails(c.queue).toStdString();
        peerRemoveQueues({c.existing, c.queue});
    }
}

// A Switch whose creation the print server never answers (the relay leaves CUPS-Add-Modify-Printer
// unanswered): the work ends with the print server's failure at the request's own limit, the
// device keeps its old queue (nothing was removed), the processor says the switch did not happen
// and which queue is left, and the main loop turns all the while.
TEST(QueueProcessorPeer, ASwitchWhoseCreationIsNeverAnsweredLeavesTheDeviceItsQueue) {
    const QString suffix = peerSuffix();
    const QString old = "creator_switch_old_" + suffix;
    const QString deviceURI = QStringLiteral("ipp://192.0.2.70/ipp/print");
    ASSERT_TRUE(peerAddQueue(old, deviceURI));
    const auto removeOld = qScopeGuard([&] { peerRemoveQueues({old}); });
    auto device = creatorDevice();
    device->name = "Creator Switch " + suffix;
    device->urls[pravon::TVKQueueTypeMakersDriver] = deviceURI;

    const QString server = pravon::IPPServerSettings::localServer();
    pravon::test::StallingIPPRelay relay(server.section(':', -1).toInt(), 0x4003);
    ASSERT_TRUE(relay.start());
    pravon::IPPServerSettings::setLocalServer(relay.address());
    const auto restoreServer = qScopeGuard([&] { pravon::IPPServerSettings::setLocalServer(server); });
    pravon::test::MainLoopStallMeter stalls;
    const auto run = peerProcess(device, pravon::TVKQueueTypeMakersDriver, nullptr, {old},
                                 [](const std::shared_ptr<pravon::ITVKPrinter> &d,
                                    const std::shared_ptr<pravon::TVKICDeviceInfo> &info, TVKQueueType type) {
                                     auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
                                     creator->setPPDContent(QString::fromUtf8(peerFixture("qz-driver.ppd")));
                                     return creator;
                                 });
    EXPECT_LT(stalls.longestStall(), std::chrono::milliseconds(2000)) << "the main loop waited on the server";
    EXPECT_GE(relay.stalled(), 1);
    pravon::IPPServerSettings::setLocalServer(server);
    ASSERT_TRUE(run->recorder.error.has_value());
    EXPECT_EQ(run->recorder.error->code, TVKDeviceQueueProcessor::QueueCreationFailed)
        << peerDescribe(run->recorder.error);
    const auto told = TVKDeviceQueueProcessor::failureForError(*run->recorder.error);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->kind, pravon::TVKPrintQueueFailureKind::PrintServerUnreachable);
    EXPECT_FALSE(run->processor->switchHappened());
    EXPECT_EQ(run->processor->queuesLeft(), QStringList{old});
    const QMap<QString, QString> devices = peerQueueDevices();
    EXPECT_EQ(devices.value(old), deviceURI) << "the device lost its queue";
    EXPECT_FALSE(devices.contains("Creator_Switch_" + suffix));
}
