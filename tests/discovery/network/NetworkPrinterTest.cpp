// The network printer over scripted services: the proper service, the tile's name and
// location, the location type and setup warning, print-system URLs, queue matching, joins and
// removals, the image answered from the loader's cache, and scanning brought by installed software.
#include "discovery/network/TVKNetworkPrinter.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "software/installed/TVKInstalledComponentsInfo.h"
#include "tests/discovery/network/FakeService.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// Builds printers from groups of fake services and checks what they answer. Each test goes the
// same way: service() makes the fakes, groupOf() puts them into a group, and
// printerWithServicesGroup() turns the group into a printer with an image loader. Making a printer
// can start loading its image, so most tests cancel that load before they end. The image test runs
// the run loop and a local HTTP server instead, and the scan-module test works with files in a
// temporary folder and a process-wide setting.
std::shared_ptr<FakeService> service(const QString &name, const QString &type, quint64 kind = TVKService::Bonjour) {
    // The device is the same for each service made here, so they count as one device and can share
    // a group. A test that needs a stranger builds its FakeService directly.
    auto s = std::make_shared<FakeService>(name, type, "dev1", kind);
    s->makeAndModel = "QZ Model 400";
    s->addresses = {"10.0.0.5"};
    s->uuid = "a1b2";
    return s;
}

std::shared_ptr<TVKPrintServicesGroup> groupOf(const QList<std::shared_ptr<FakeService>> &services) {
    auto group = TVKPrintServicesGroup::make();
    for (const auto &s : services)
        group->appendService(s);
    // Comes after the last append, so that it covers all services of the group.
    group->cancelResolveServices();
    return group;
}

// A loader that never reaches a network.
std::shared_ptr<TVKImageLoader> idleLoader() {
    // The device-data server is set to a loopback address, which keeps requests to it on this
    // machine.
    TVKImageLoader::Configuration configuration;
    configuration.deviceDataServerURL = QUrl("http://127.0.0.1:9/");
    return TVKImageLoader::make(configuration);
}

TEST(NetworkPrinter, TheProperServiceIsChosenByPriorityThenKind) {
    // The two priorities go to the IPP and IPPS services; LPD keeps the default of 50. In the
    // first row all three are equal and the type decides. In the second, 10 is lower than 50, so
    // plain IPP wins over the secure service.
    struct Row {
        const char *name;
        quint64 ippPriority, ippsPriority;
        QString expectedType;
    };
    const Row rows[] = {
        {"equal priorities: the secure service", 50, 50, "_ipps._tcp."},
        {"TXT priority 10 on IPP", 10, 50, "_ipp._tcp."},
    };
    for (const Row &row : rows) {
        auto ipp = service("QZ Model 400 [3C4A92]", "_ipp._tcp.");
        auto ipps = service("QZ Model 400 [3C4A92]", "_ipps._tcp.");
        auto lpd = service("QZ Model 400 [3C4A92]", "_printer._tcp.");
        ipp->priorityValue = row.ippPriority;
        ipps->priorityValue = row.ippsPriority;
        // LPD is put in first, so a printer that simply took the first service of its group would
        // fail both rows.
        auto printer = TVKNetworkPrinter::printerWithServicesGroup(groupOf({lpd, ipp, ipps}), idleLoader());
        ASSERT_TRUE(printer);
        EXPECT_EQ(printer->properService()->type(), row.expectedType) << row.name;
        printer->cancelLoadPrinterImage();
    }
    // Kinds outside the order come last; a scan-only device prefers its scan service.
    auto odd = service("Odd", "_odd._tcp.");
    auto lpd = service("Odd", "_printer._tcp.");
    // Both have priority 50, so the type decides. A positive result sorts the first argument after
    // the second: an unknown type comes even after LPD.
    EXPECT_GT(TVKNetworkPrinter::printServicesPriorityComparator(*odd, *lpd), 0);
    auto scan = service("Scanner", "_uscan._tcp.");
    auto scanLPD = service("Scanner", "_printer._tcp.");
    // Both services have to be scan-only: the scan service is preferred because the device does
    // not print. LPD again goes in first.
    for (auto &s : {scan, scanLPD}) {
        s->printCapable = false;
        s->scanCapable = true;
    }
    auto scanner = TVKNetworkPrinter::printerWithServicesGroup(groupOf({scanLPD, scan}), idleLoader());
    EXPECT_EQ(scanner->properService()->type(), "_uscan._tcp.");
    scanner->cancelLoadPrinterImage();
    // An empty group gives no printer, so there is no image load to cancel.
    EXPECT_EQ(TVKNetworkPrinter::printerWithServicesGroup(TVKPrintServicesGroup::make()), nullptr);
}

TEST(NetworkPrinter, NameAndLocationComeFromTheProperService) {
    // A Bonjour name is split at its bracket: "QZ Model 400 [3C4A92]" gives the name and
    // "[3C4A92]", brackets included. For WS-Discovery the service name is not shown: the name is
    // the make and model, and the location is the host of the device URL. There "%25en0" is the
    // encoded zone, which the location drops.
    struct Row {
        const char *name;
        QString serviceName;
        quint64 kind;
        QString deviceURL;
        QString expectedName, expectedLocation;
    };
    const Row rows[] = {
        {"name with location", "QZ Model 400 [3C4A92]", TVKService::Bonjour, "", "QZ Model 400", "[3C4A92]"},
        {"name without location", "Office printer", TVKService::Bonjour, "", "Office printer", ""},
        {"WS-Discovery: make and model, host as location", "QZ Model 400 [10.0.0.5]._wsd.", TVKService::WSDiscovery,
         "ipp://10.0.0.5/ipp/print", "QZ Model 400", "10.0.0.5"},
        {"WS-Discovery: link-local host without its zone", "W", TVKService::WSDiscovery, "ipp://[fe80::1%25en0]/ipp/print",
         "QZ Model 400", "fe80::1"},
    };
    for (const Row &row : rows) {
        auto s = service(row.serviceName, row.kind == TVKService::WSDiscovery ? "_wsd." : "_ipp._tcp.", row.kind);
        // Left without a value for the Bonjour rows; assigning an empty QUrl would make the
        // optional count as set.
        if (!row.deviceURL.isEmpty())
            s->url = QUrl(row.deviceURL);
        auto printer = TVKNetworkPrinter::printerWithServicesGroup(groupOf({s}), idleLoader());
        EXPECT_EQ(printer->humanReadableName(), row.expectedName) << row.name;
        EXPECT_EQ(printer->locationDetails(), row.expectedLocation) << row.name;
        // The identifier is the service name unchanged, with brackets and any "._wsd." ending, not
        // the shortened name shown to the user.
        EXPECT_EQ(printer->identifier(), row.serviceName) << row.name;
        // The product is the make and model even where the service is called "Office printer".
        EXPECT_EQ(printer->products(), QStringList{"QZ Model 400"}) << row.name;
        printer->cancelLoadPrinterImage();
    }
}

// The device's Vesk base URL from its address: an IPv6 address in brackets, with its zone.
TEST(NetworkPrinter, BaseVeskURLOfAnIPv4OrIPv6OnlyDevice) {
    struct Row {
        QSet<QString> v4, v6;
        QString expected;
    };
    const Row rows[] = {
        {{"10.0.0.5"}, {}, "http://10.0.0.5/"},
        {{}, {"2001:db8::5"}, "http://[2001:db8::5]/"},
        {{}, {"fe80::1%eth0"}, "http://[fe80::1%25eth0]/"},
    };
    for (const Row &row : rows) {
        auto s = service("QZ Model 400 [3C4A92]", "_ipp._tcp.");
        s->addresses = row.v4;
        s->v6Addresses = row.v6;
        auto printer = TVKNetworkPrinter::printerWithServicesGroup(groupOf({s}), idleLoader());
        ASSERT_TRUE(printer);
        const std::optional<QUrl> url = printer->baseVeskURL();
        ASSERT_TRUE(url.has_value()) << row.expected.toStdString();
        // The fully encoded form shows how the zone is written: the percent sign of "fe80::1%eth0"
        // becomes "%25" inside the brackets.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), row.expected);
        printer->cancelLoadPrinterImage();
    }
}

// One printer is taken through a whole life: WS-Discovery only, then joined by Bonjour, back to
// WS-Discovery, and at last without services. The steps build on each other, so their order has to
// stay.
TEST(NetworkPrinter, AWSDiscoveryDeviceBecomesABonjourDeviceWhenItsBonjourServicesJoin) {
    auto wsd = service("QZ Model 400", "_wsd.", TVKService::WSDiscovery);
    // Far above the default of 50, so the Bonjour service that joins later becomes the proper
    // service.
    wsd->priorityValue = 500;
    wsd->url = QUrl("ipp://10.0.0.5/ipp/print");
    auto printer = TVKNetworkPrinter::printerWithServicesGroup(groupOf({wsd}), idleLoader());
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeWSDiscovery);
    EXPECT_TRUE(printer->needsPrintingProtocolsSupportInfo());
    ASSERT_TRUE(printer->setupWarningInfo());
    EXPECT_EQ(printer->setupWarningInfo()->value(TVKSetupWarningTitleKey),
              "Some of your device functions may be unavailable.");
    // The scheme of the first supported protocol, "ipp" for an AirPrint queue whatever they are.
    printer->setSupportedPrintingProtocols({TVKPrintingProtocol::LPD, TVKPrintingProtocol::Socket});
    // The call names LPD first, yet socket is expected, so the order of the list passed in does
    // not decide the scheme. Only the scheme of the device URL changes; host and path stay.
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeMakersDriver), "socket://10.0.0.5/ipp/print");
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrint), "ipp://10.0.0.5/ipp/print");
    // WS-Discovery queues match by address and scheme; fax queues never match.
    EXPECT_EQ(printer->queueMatchResult(false, "socket://10.0.0.5", ""), TVKQueueMatchThisDevice);
    EXPECT_EQ(printer->queueMatchResult(false, "http://10.0.0.5", ""), TVKQueueMatchNone);
    EXPECT_EQ(printer->queueMatchResult(false, "ipp://10.0.0.6/ipp/print", ""), TVKQueueMatchNone);
    // The first argument marks a fax queue. This URI is the device's own, so the flag alone rules
    // it out.
    EXPECT_EQ(printer->queueMatchResult(true, "ipp://10.0.0.5/ipp/print", ""), TVKQueueMatchNone);

    auto ipp = service("QZ Model 400 [3C4A92]", "_ipp._tcp.");
    ipp->uriText = "dnssd://QZ%20Model%20400%20%5B3C4A92%5D._ipp._tcp.local./";
    auto later = groupOf({ipp});
    // The printer takes in the services of the other group because they belong to the same device,
    // although their names differ.
    ASSERT_TRUE(printer->appendServicesGroup(later));
    // 50 against 500: the new service takes over, and location type, warning and location details
    // follow it.
    EXPECT_EQ(printer->properService(), ipp);
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeBonjour);
    EXPECT_FALSE(printer->setupWarningInfo());
    EXPECT_EQ(printer->locationDetails(), "[3C4A92]");

    // Bonjour queues match by service name: 2 with a type the device announces, 3 without.
    const QString queueURI = "dnssd://QZ%20Model%20400%20%5B3C4A92%5D._ipp._tcp.local./?uuid=a1b2";
    EXPECT_EQ(printer->queueMatchResult(false, queueURI, "_ipp._tcp."), TVKQueueMatchThisDevice);
    // The name is right, but the device announces only _ipp._tcp. and _wsd., so the match is the
    // weaker one. The uuid in the query of the URI does not stand in the way of either match.
    EXPECT_EQ(printer->queueMatchResult(false, queueURI, "_pdl-datastream._tcp."), TVKQueueMatchThisDeviceRedo);
    EXPECT_EQ(printer->queueMatchResult(false, "dnssd://Other._ipp._tcp.local./", "_ipp._tcp."), TVKQueueMatchNone);

    // Removing the last Bonjour service makes it a WS-Discovery device again.
    EXPECT_TRUE(printer->removeServiceWithID(ipp->identifier()));
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeWSDiscovery);
    // The service is already gone, so a second removal finds nothing and reports false.
    EXPECT_FALSE(printer->removeServiceWithID(ipp->identifier()));
    EXPECT_TRUE(printer->removeService(wsd));
    // The printer object lives on without services; it is the caller who has to ask whether any
    // are left.
    EXPECT_FALSE(printer->hasAvailableServices());
    // Another device's group does not join.
    auto stranger = std::make_shared<FakeService>("X", "_ipp._tcp.", "dev9");
    auto fresh = TVKNetworkPrinter::printerWithServicesGroup(groupOf({service("A", "_ipp._tcp.")}), idleLoader());
    // The services of fresh are on "dev1" and the stranger is on "dev9"; the refusal rests on the
    // device, as both are of type _ipp._tcp.
    EXPECT_FALSE(fresh->appendServicesGroup(groupOf({stranger})));
    printer->cancelLoadPrinterImage();
    fresh->cancelLoadPrinterImage();
}

TEST(NetworkPrinter, ItsQueueMatchingBlockFindsItsOwnQueue) {
    auto ipp = service("QZ Model 400 [3C4A92]", "_ipp._tcp.");
    ipp->uriText = "dnssd://QZ%20Model%20400%20%5B3C4A92%5D._ipp._tcp.local./";
    auto printer = TVKNetworkPrinter::printerWithServicesGroup(groupOf({ipp}), idleLoader());
    ASSERT_NE(printer, nullptr);
    ASSERT_TRUE(printer->queueMatchingBlock());

    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    // Adds a queue to the simulated print system with just what the matching needs: identifier,
    // device URI and PPD text.
    auto add = [&](const QString &id, const QString &uri, const QByteArray &ppd) {
        SimulatedPrintSystemBackend::Queue q;
        q.printer.identifier = id;
        q.printer.deviceURI = uri;
        q.ppd = ppd;
        system->addQueue(q);
    };
    add("own", "dnssd://QZ%20Model%20400%20%5B3C4A92%5D._ipp._tcp.local./?uuid=a1b2", "*cupsFilter: \"image/urf 0 -\"\n");
    // Has the same URI as "own" and differs only in the PPD, whose cupsFax entry makes it a fax
    // queue. "other" differs only in the bracketed part of the name, so the match has to look at
    // the whole service name.
    add("own_fax", "dnssd://QZ%20Model%20400%20%5B3C4A92%5D._ipp._tcp.local./?uuid=a1b2", "*cupsFax: True\n");
    add("other", "dnssd://QZ%20Model%20400%20%5B77AA00%5D._ipp._tcp.local./", "*cupsFilter: \"image/urf 0 -\"\n");
    add("usb", "usb://QZ/Model%20400?serial=1", "");

    TVKQueueMatchResult match = TVKQueueMatchNone;
    // Asks the block about each queue of the simulated system and keeps those that match; match
    // receives the result that goes with them.
    const auto selected = TVKPrinterQueue::printerQueuesWithMatchingBlock(printer->queueMatchingBlock(), &match, system);
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->size(), 1u);
    EXPECT_EQ(selected->front()->identifier(), "own");
    EXPECT_EQ(match, TVKQueueMatchThisDevice);

    // The block outlives the printer: then no queue is the printer's.
    const TVKQueueMatchingBlock block = printer->queueMatchingBlock();
    // Drops the last reference the test holds. The block must not keep the printer alive itself,
    // or it would go on matching here.
    printer.reset();
    EXPECT_EQ(block(*selected->front()), TVKQueueMatchNone);
}

TEST(NetworkPrinter, ArchivedPrinterAnswersFromItsDecodedFields) {
    // Has to come before the decoding below, which finds the classes by their registered names.
    TVKNetworkPrinter::registerCodingClasses();
    auto ipp = service("QZ Model 400 [3C4A92]", "_ipp._tcp.");
    auto printer = TVKNetworkPrinter::printerWithServicesGroup(groupOf({ipp}), idleLoader());
    printer->updateSerialNumber("SN1");
    printer->cancelLoadPrinterImage();
    const auto data = KeyedArchiver::archivedData(std::static_pointer_cast<ICoding>(printer));
    ASSERT_TRUE(data.ok());
    // Fake services are not archivable; the printer's own fields come back.
    const auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<TVKNetworkPrinter>(
        data.value(), TVKPrintServicesGroup::codingClassNames() + QSet<QString>{TVKNetworkPrinter::ClassName,
                                                                                 TVKPrintServicesGroup::ClassName});
    ASSERT_TRUE(decoded.ok()) << decoded.error().toString().toStdString();
    EXPECT_EQ(decoded.value()->serialNumber(), "SN1");
    // Name, location and identifier were taken from a service before; they have to be the same now
    // that the service is not in the archive.
    EXPECT_EQ(decoded.value()->humanReadableName(), "QZ Model 400");
    EXPECT_EQ(decoded.value()->locationDetails(), "[3C4A92]");
    EXPECT_EQ(decoded.value()->identifier(), "QZ Model 400 [3C4A92]");
}

TEST(NetworkPrinter, AnImageCachedByTheLoaderArrivesDuringStartWithTheFlagOff) {
    // With a proxy set in the environment, the request to the local test server could be sent
    // elsewhere. This changes the environment of the whole process.
    for (const char *n : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(n);
    HTTPTestServer server;
    ASSERT_TRUE(server.start());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The route has to exist before the printer is made, because the load starts while it is being
    // made.
    server.route("/icon.png", HTTPScriptedResponse::ok(png, "image/png"));
    TVKImageLoader::Configuration configuration;
    configuration.deviceDataServerURL = server.url("/");
    auto loader = TVKImageLoader::make(configuration);

    auto first = service("A", "_ipp._tcp.");
    // With no address there is no base URL to derive from one; the image URL set next is what the
    // fake offers.
    first->addresses = {};
    first->imageURL = server.url("/icon.png");
    auto printer = TVKNetworkPrinter::printerWithServicesGroup(groupOf({first}), loader);
    EXPECT_TRUE(printer->isLoadingPrinterImage());
    QElapsedTimer timer;
    timer.start();
    // The image arrives through the run loop of this thread, so waiting without running it would
    // never end the load. Each turn waits at most 20 ms, and the loop gives up after 60 seconds.
    while (printer->printerImage().isNull() && timer.elapsed() < 60000)
        RunLoop::current()->runOnce(RunLoop::Clock::now() + std::chrono::milliseconds(20));
    EXPECT_EQ(printer->printerImage().size(), QSize(4, 4));
    EXPECT_FALSE(printer->isLoadingPrinterImage());

    auto second = service("B", "_ipp._tcp.");
    second->addresses = {};
    second->imageURL = server.url("/icon.png");
    // Same loader and same image URL as the first printer. The run loop is not turned between here
    // and the checks, so the image has to be set before this call returns.
    auto other = TVKNetworkPrinter::printerWithServicesGroup(groupOf({second}), loader);
    EXPECT_EQ(other->printerImage().size(), QSize(4, 4));
    EXPECT_FALSE(other->isLoadingPrinterImage());
    // The server saw one request for two printers: the second image came from the cache.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace

// After software was installed, a printer that does not report scanning scans when an installed
// scan module (in the folder the setting ScanModulesFolder names) lists its model; one that lists
// other models, or a module of another maker, leaves it a printer only.
TEST(NetworkPrinter, AnInstalledScanModuleForItsModelMakesItScan) {
    struct Row {
        const char *name;
        QString identifier;
        QString listedModel;
        // Expected both from isScanCapable and from scanModuleIsPresent after the update.
        bool scans;
    };
    const Row rows[] = {
        {"the maker's module lists the model", "com.qz.scan.demo", "QZ Model 400", true},
        {"the module lists another model", "com.qz.scan.demo", "QZ Model 700", false},
        {"another maker's module", "org.example.scan", "QZ Model 400", false},
    };
    for (const Row &row : rows) {
        QTemporaryDir modules;
        ASSERT_TRUE(modules.isValid());
        // A module is a folder inside the scan-modules folder, with its two description files
        // under "resources".
        const QString resources = modules.path() + QStringLiteral("/demo-module/resources");
        ASSERT_TRUE(QDir().mkpath(resources));
        QFile info(resources + QStringLiteral("/Info.json"));
        QFile devices(resources + QStringLiteral("/DeviceInfo.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly) && devices.open(QIODevice::WriteOnly));
        info.write(QStringLiteral("{\"CFBundleIdentifier\": \"%1\"}").arg(row.identifier).toUtf8());
        // The model is a key under "devices", and its value may be empty: the name alone makes the
        // module list it.
        devices.write(QStringLiteral("{\"devices\": {\"%1\": {}}}").arg(row.listedModel).toUtf8());
        // Closing writes out what QFile still buffers. Without it the update below could read
        // empty or partial files.
        info.close();
        devices.close();
        // The setting belongs to the whole process, so it is removed again at the end of the row,
        // before the temporary folder goes.
        UserDefaults::standard().setValue(TVKInstalledComponentsInfo::ScanModulesFolderKey, modules.path());

        auto printer = TVKNetworkPrinter::printerWithServicesGroup(
            groupOf({service("QZ Model 400 [3C4A92]", "_ipp._tcp.")}), idleLoader());
        ASSERT_TRUE(printer);
        // The installed module has no effect until the printer is told to update, so all rows
        // start without scanning.
        EXPECT_FALSE(printer->isScanCapable()) << row.name;
        ASSERT_TRUE(printer->respondsTo(ITVKPrinter::OptionalMember::UpdateInfoWithInstalledSoftware));
        printer->updateInfoWithInstalledSoftware();
        EXPECT_EQ(printer->isScanCapable(), row.scans) << row.name;
        // The optional holds false, not nothing, when no module fits: after the update the
        // question counts as answered.
        EXPECT_EQ(printer->scanModuleIsPresent(), std::optional<bool>(row.scans)) << row.name;
        printer->cancelLoadPrinterImage();
        UserDefaults::standard().removeObject(TVKInstalledComponentsInfo::ScanModulesFolderKey);
    }
}
