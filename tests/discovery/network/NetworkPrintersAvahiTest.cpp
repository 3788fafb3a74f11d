// Network printers end to end inside the isolated network: devices published with avahi-publish
// (ended by their own process ids) and the ippeveprinter fixture become network printers with
// the right proper service and URLs through the manager's own browsing operation; a withdrawn
// device goes away after its grace time; the configured-printer search finds a device by its
// UUID once it is published.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/network/TVKConfiguredPrinterSearcher.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/discovery/network/FakeService.h"
#include "tests/discovery/network/PrintersRecorder.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/RunLoopWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

using Publisher = pravon::test::AvahiPublisher;

using Recorder = pravon::test::PrintersRecorder;

QString suffix() { return QString::number(QCoreApplication::applicationPid()); }

TEST(NetworkPrintersAvahi, PublishedDevicesBecomePrintersAndWithdrawnOnesGoAway) {
    TVKBonjourServices::registerClasses();
    const QString name = "QZ Model 400 [" + suffix() + "]";
    const QString uuid = "6d4ff0ce-7156-11f5-9d3b-" + QString::number(100000000000LL + suffix().toLongLong());
    auto manager = TVKNetworkPrintersManager::make();
    const auto loader = test::quietImageLoader();
    manager->setImageLoader(loader);
    Recorder recorder;
    manager->setDelegate(&recorder);
    manager->startBrowsing({});
    ASSERT_TRUE(manager->isBrowsing());

    // Nobody listens on these ports: the IPP query fails fast, and the LPD service then resolves.
    auto ipp = std::make_unique<Publisher>(name, "_ipp._tcp", 9641,
                                           QStringList{"ty=QZ Model 400", "rp=ipp/print", "UUID=" + uuid.toUpper(),
                                                       "usb_MFG=QZ", "usb_MDL=Model 400"});
    auto lpd = std::make_unique<Publisher>(name, "_printer._tcp", 9642,
                                           QStringList{"ty=QZ Model 400", "rp=queue1", "UUID=" + uuid.toUpper()});
    const QString ippeve = qEnvironmentVariable("IPPEVE_NAME", "QZ Test Printer");

    ASSERT_TRUE(pollUntil([&] { return recorder.named(name) && recorder.named(ippeve); }, 60s))
        << "printers: " << recorder.added.size();
    // Both services of the published device joined one printer, whichever group came first.
    ASSERT_TRUE(
        pollUntil([&] { return recorder.named(name)->servicesGroup()->servicesList().size() == 2; }, 60s));
    const auto published = recorder.named(name);
    EXPECT_EQ(published->properService()->type(), "_ipp._tcp.");
    EXPECT_EQ(published->humanReadableName(), "QZ Model 400");
    EXPECT_EQ(published->locationDetails(), "[" + suffix() + "]");
    EXPECT_EQ(published->locationType(), TVKPrinterLocationTypeBonjour);
    EXPECT_EQ(published->deviceUUIDString(), uuid);
    EXPECT_TRUE(published->printSystemURLForQueueType(TVKQueueTypeMakersDriver).value_or("").startsWith("dnssd://"));
    EXPECT_EQ(published->defaultImageURL(), QUrl("http://127.0.0.1/webApps/images/printer.png"));

    // The IPP device: its secure service is proper; its IPP data names its model.
    // At least its two services: another test's device on the same address may join its group.
    ASSERT_TRUE(pollUntil(
        [&] {
            const auto d = recorder.named(ippeve);
            return d && d->servicesGroup()->servicesList().size() >= 2;
        },
        60s));
    const auto device = recorder.named(ippeve);
    EXPECT_EQ(device->properService()->type(), "_ipps._tcp.");
    EXPECT_TRUE(device->isPrintCapable());
    EXPECT_TRUE(device->modelName().contains("Model 400")) << device->modelName().toStdString();
    EXPECT_TRUE(device->printSystemURLForQueueType(TVKQueueTypeAirPrint).value_or("").startsWith("dnssd://"));
    // Other tests publish and withdraw services on the same daemon meanwhile: only this test's
    // devices are looked for among the removals.
    const auto wasRemoved = [&](const auto &printer) { return recorder.wasRemoved(printer); };
    EXPECT_FALSE(wasRemoved(published));
    EXPECT_FALSE(wasRemoved(device));

    // Withdrawn: gone after the grace time, and the delegate is told.
    ipp->end();
    lpd->end();
    ASSERT_TRUE(pollUntil([&] { return wasRemoved(published); }, 60s));
    EXPECT_FALSE(wasRemoved(device));
    for (const auto &p : manager->discoveredPrintersData())
        EXPECT_NE(p, published);

    // Stopping forgets every printer; starting again reports the devices anew.
    manager->stopBrowsing();
    EXPECT_FALSE(manager->isBrowsing());
    EXPECT_TRUE(manager->discoveredPrintersData().isEmpty());
    recorder.added.clear();
    manager->startBrowsing({});
    ASSERT_TRUE(pollUntil([&] { return recorder.named(ippeve) != nullptr; }, 60s));
    manager->stopBrowsing();
    for (const auto &p : recorder.added)
        p->cancelLoadPrinterImage();
    loader->operationQueue()->waitUntilAllOperationsAreFinished();
    // The stopped run ends on its own thread, soon after.
    EXPECT_TRUE(pollUntil([&] { return manager->browserQueue()->operationCount() == 0; }, 30s));
}

class SearchRecorder : public TVKConfiguredPrinterSearcherDelegate {
public:
    void configuredPrinterSearcherDidFindPrinter(TVKConfiguredPrinterSearcher &) override { ++found; }
    int found = 0;
};

TEST(NetworkPrintersAvahi, ConfiguredPrinterSearchFindsTheDeviceByUUIDOncePublished) {
    TVKBonjourServices::registerClasses();
    const QString uuid = "0a1b2c3d-7156-11f5-9d3b-" + QString::number(200000000000LL + suffix().toLongLong());
    const auto loader = test::quietImageLoader();
    auto searcher = test::networkPrintersSearcher(loader);
    SearchRecorder recorder;
    searcher->setDelegate(&recorder);
    searcher->findPrinterWithDeviceIdentifier(uuid.toUpper(), std::nullopt);
    ASSERT_TRUE(searcher->isSearching());

    // Another device is not the one searched (its IPP group would be reported within seconds of
    // its announcement).
    Publisher other("QZ Other " + suffix(), "_ipp._tcp", 9651, {"ty=QZ Model 500", "UUID=" + uuid.left(30) + "ffffff"});
    ASSERT_TRUE(other.waitEstablished()) << other.output().constData();
    spinFor(4s);
    EXPECT_EQ(recorder.found, 0);

    Publisher device("QZ Model 400 [" + suffix() + "]", "_printer._tcp", 9653, {"ty=QZ Model 400", "UUID=" + uuid});
    ASSERT_TRUE(pollUntil([&] { return recorder.found > 0; }, 60s));
    EXPECT_EQ(recorder.found, 1);
    EXPECT_FALSE(searcher->isSearching());
    ASSERT_TRUE(searcher->printer());
    EXPECT_EQ(searcher->printer()->deviceUUIDString(), uuid);
    searcher->printer()->cancelLoadPrinterImage();
    searcher->setDelegate(nullptr);
    loader->operationQueue()->waitUntilAllOperationsAreFinished();
}

class ScriptedNetworkInfo : public ITVKNetworkInfoManager {
public:
    bool isConnectedToQZSetup() const override { return onSetupNetwork; }
    bool isConnectedToWirelessNetwork(const std::optional<QString> &name) const override {
        return name && currentNetwork.compare(*name, Qt::CaseInsensitive) == 0;
    }
    void startMonitoringConfigurationChangesWithNotificationBlock(std::function<void()> b) override {
        if (!block)
            block = std::move(b);
    }
    void stopMonitoringConfigurationChanges() override { block = nullptr; }
    bool onSetupNetwork = true;
    QString currentNetwork = "QZ-Setup-1234";
    std::function<void()> block;
};

class NetworkRecorder : public SearchRecorder {
public:
    void configuredPrinterSearcherDidFindPrinterNetwork(TVKConfiguredPrinterSearcher &) override { ++networks; }
    int networks = 0;
};

TEST(NetworkPrintersAvahi, ConfiguredPrinterSearchWaitsWhileOnTheSetupNetwork) {
    auto info = std::make_shared<ScriptedNetworkInfo>();
    auto searcher = TVKConfiguredPrinterSearcher::make();
    searcher->setNetworkInfoManagerFactory([info] { return info; });
    NetworkRecorder recorder;
    searcher->setDelegate(&recorder);
    searcher->findPrinterWithDeviceIdentifier("ABC-1", QString("Home"));
    EXPECT_EQ(searcher->deviceUUID(), "abc-1");
    EXPECT_FALSE(searcher->printersManager()->isBrowsing());
    EXPECT_FALSE(searcher->hasBrowsingTimer());
    EXPECT_EQ(recorder.networks, 0);

    // A change that stays on the setup network browses nothing; one onto the target starts
    // browsing with its restart timer and reports the network once.
    info->block();
    EXPECT_FALSE(searcher->printersManager()->isBrowsing());
    info->onSetupNetwork = false;
    info->currentNetwork = "HOME";
    info->block();
    EXPECT_TRUE(searcher->printersManager()->isBrowsing());
    EXPECT_TRUE(searcher->hasBrowsingTimer());
    EXPECT_EQ(recorder.networks, 1);

    // The filter the manager browses with: services of the device at its setup-network address,
    // or of another device, do not pass.
    const auto filter = searcher->printersManager()->serviceFilter();
    ASSERT_TRUE(filter);
    struct FilterCase {
        const char *name;
        QString uuid;
        QSet<QString> addresses;
        bool passes;
    } filterCases[] = {
        {"the device on the home network", "abc-1", {"10.0.0.7"}, true},
        {"the device still at its setup-network address", "abc-1", {"10.0.0.7", "192.168.223.1"}, false},
        {"the UUID in another case", "ABC-1", {"10.0.0.7"}, false},
        {"another device", "abc-2", {"10.0.0.7"}, false},
    };
    for (const FilterCase &c : filterCases) {
        test::FakeService service("D", "_ipp._tcp.", "d");
        service.uuid = c.uuid;
        service.addresses = c.addresses;
        EXPECT_EQ(filter(service), c.passes) << c.name;
        EXPECT_EQ(searcher->serviceMatches(service), c.passes) << c.name;
    }
    info->block();
    EXPECT_EQ(recorder.networks, 1);
    searcher->cancel();
    EXPECT_FALSE(searcher->isSearching());
    EXPECT_FALSE(info->block);
    searcher->setDelegate(nullptr);
}

} // namespace
