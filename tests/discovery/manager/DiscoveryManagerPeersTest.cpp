// The discovery manager end to end inside the isolated network: the test printer of the
// ippeveprinter fixture on avahi-daemon, the simulated Vesk device (vesk-sim) that announces
// itself once it has been moved onto a network, a device on simulated USB and the same Vesk
// device's setup network in scripted Wi-Fi scans. Every device is reported once, a network
// device with its services of every type, and each loss is reported: the setup network leaving
// the scans, the USB device unplugged, the Vesk device's announcement withdrawn.
//
// The peers all run on this machine; the manager is told that it runs on another host, so that
// its filter of this computer's own shared queues does not take them for such queues.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/manager/TVKDeviceDiscoveryManager.h"
#include "platform/dispatch/OperationQueue.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/discovery/manager/DiscoveryManagerFixture.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/sim/vesk/VeskSimDevice.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

const QString kVeskUUID = QStringLiteral("5A3C1E00-0000-4000-8000-00000000A1B2");
const QUrl kVeskBaseURL(QStringLiteral("http://127.0.0.1:8601/"));

// One plain request to the Vesk device; whether it answered 2xx.
bool veskRequest(const QByteArray &method, const QString &path, const QByteArray &body = QByteArray()) {
    QNetworkAccessManager network;
    QNetworkRequest request(kVeskBaseURL.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    const bool done = test::pollUntil([&] { return reply->isFinished(); }, 30s);
    const bool ok = done && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

std::shared_ptr<TVKNetworkPrinter> asNetworkPrinter(const TVKDiscoveredPrinterRef &printer) {
    return std::dynamic_pointer_cast<TVKNetworkPrinter>(printer);
}

QSet<QString> serviceTypesOf(const std::shared_ptr<TVKNetworkPrinter> &printer) {
    QSet<QString> types;
    for (const auto &service : printer->servicesGroup()->servicesList())
        types.insert(service->type());
    return types;
}

TEST(DiscoveryManagerPeers, EveryDeviceIsReportedOnceWithItsServicesAndItsLossIsReported) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    TVKBonjourServices::registerClasses();
    test::VeskSimControl vesk(kVeskBaseURL);
    ASSERT_TRUE(vesk.reset());
    ASSERT_TRUE(vesk.setJoin(QStringLiteral("join"), 300, true));

    const QString unique = QString::number(QCoreApplication::applicationPid());
    const QString ippeve = qEnvironmentVariable("IPPEVE_NAME", QStringLiteral("QZ Test Printer"));
    const QString setupName = "QZ-Setup-A1-Model " + unique;
    const QString usbSerial = "PEER" + unique;

    test::ScriptedWifiScans wifi;
    test::DiscoveryRecorder recorder;
    auto links = std::make_shared<test::ScriptedLinkStore>();
    auto otherHost = SimulatedDNSSDBackend::make();
    otherHost->setLocalHostName(QStringLiteral("another-computer"));
    auto usb = SimulatedUsbBackend::make();
    const auto loader = test::quietImageLoader();

    TVKDeviceDiscoveryManager::Parts parts;
    parts.wirelessNetworkBrowser = wifi.browser;
    parts.networkPrintersManager = TVKNetworkPrintersManager::make();
    parts.networkPrintersManager->setImageLoader(loader);
    parts.USBPrintersManager = TVKUSBPrintersManager::make(std::make_shared<TVKUSBDeviceManager>(usb));
    parts.networkInfoManager = std::make_shared<test::ScriptedWifiState>();
    parts.networkReachability = std::make_shared<TVKDynamicStoreNetworkReachability>(links);
    parts.DNSSDBackend = otherHost;
    auto manager = TVKDeviceDiscoveryManager::make(std::move(parts));
    manager->setDelegate(&recorder);

    // The Vesk device in setup mode, in range; and a device on USB.
    test::SetupBeacon beacon;
    beacon.model = "QZ Model 400";
    beacon.uuid = QByteArray::fromHex(QString(kVeskUUID).remove('-').toLatin1());
    const auto setupNetwork = test::scannedAccessPoint(setupName.toUtf8(), 2437, beacon.elements());
    const auto home = test::scannedAccessPoint("HomeNet", 2412);
    SimulatedUsbDevice::Blueprint blueprint = test::multifunctionBlueprint(usbSerial);
    blueprint.productID = 0x0422;
    blueprint.settings.erase(blueprint.settings.begin() + 1); // no IPP over USB
    const auto usbDevice = SimulatedUsbDevice::make(blueprint);
    usb->plug(usbDevice);

    manager->requestAllActivitiesStart();
    ASSERT_TRUE(test::spinUntil([&] { return manager->wirelessPrintersBrowser().isBrowsing(); }));
    ASSERT_TRUE(wifi.scan({setupNetwork, home}));

    const auto reportsOf = [&](const QList<TVKDiscoveredPrinterRef> &list, const std::function<bool(const TVKDiscoveredPrinterRef &)> &is) {
        QList<TVKDiscoveredPrinterRef> matching;
        for (const auto &p : list)
            if (is(p))
                matching.append(p);
        return matching;
    };
    const auto isSetupMode = [&](const TVKDiscoveredPrinterRef &p) {
        return p->locationType() == TVKPrinterLocationTypeWiFiSetupMode && p->identifier() == setupName;
    };
    const auto isUSB = [&](const TVKDiscoveredPrinterRef &p) {
        return p->locationType() == TVKPrinterLocationTypeUSB && p->serialNumber() == usbSerial;
    };
    const auto isTestPrinter = [&](const TVKDiscoveredPrinterRef &p) {
        const auto printer = asNetworkPrinter(p);
        if (!printer)
            return false;
        for (const auto &service : printer->servicesGroup()->servicesList())
            if (service->name() == ippeve)
                return true;
        return false;
    };
    const auto isVeskDevice = [&](const TVKDiscoveredPrinterRef &p) {
        return asNetworkPrinter(p) && p->deviceUUIDString().toUpper() == kVeskUUID;
    };

    ASSERT_TRUE(test::pollUntil(
        [&] {
            return !reportsOf(recorder.found, isSetupMode).isEmpty() && !reportsOf(recorder.found, isUSB).isEmpty() &&
                   !reportsOf(recorder.found, isTestPrinter).isEmpty();
        },
        60s))
        << recorder.events.join(", ").toStdString();
    // The test printer's services of both types joined one device (whichever came first).
    ASSERT_TRUE(test::pollUntil(
        [&] {
            const auto found = reportsOf(recorder.found, isTestPrinter);
            return serviceTypesOf(asNetworkPrinter(found.first())).contains(QSet<QString>{"_ipp._tcp.", "_ipps._tcp."});
        },
        30s));

    // The device is moved onto the network: it announces itself there.
    // Writing the wireless profile moves it; it tells that it joined, and announces itself,
    // when its adapters are read, as the configuration step does while it waits.
    ASSERT_TRUE(veskRequest("PUT", QStringLiteral("IoMgmt/Adapters/wifi0/Profiles/Active"),
                            "<Profile><SSID>HomeNet</SSID></Profile>"));
    ASSERT_TRUE(test::pollUntil(
        [&] {
            veskRequest("GET", QStringLiteral("IoMgmt/Adapters"));
            return vesk.state().value(QStringLiteral("announced")).toBool();
        },
        30s))
        << "the device did not announce itself (is avahi-publish installed?)";
    ASSERT_TRUE(test::pollUntil([&] { return !reportsOf(recorder.found, isVeskDevice).isEmpty(); }, 60s))
        << recorder.events.join(", ").toStdString();

    // Once each, and listed by kind.
    test::spinFor(2s);
    EXPECT_EQ(reportsOf(recorder.found, isSetupMode).size(), 1);
    EXPECT_EQ(reportsOf(recorder.found, isUSB).size(), 1);
    EXPECT_EQ(reportsOf(recorder.found, isTestPrinter).size(), 1);
    EXPECT_EQ(reportsOf(recorder.found, isVeskDevice).size(), 1);
    const QList<TVKDiscoveredPrinterRef> listed = manager->discoveredDevices();
    ASSERT_GE(listed.size(), 4);
    EXPECT_TRUE(isSetupMode(listed.at(0)));
    EXPECT_TRUE(isUSB(listed.at(1)));
    // None of this test's devices is lost. The daemon is shared with tests that publish and
    // withdraw devices of their own meanwhile, which the manager reports and loses too.
    const struct {
        const char *device;
        std::function<bool(const TVKDiscoveredPrinterRef &)> is;
    } ours[] = {{"setup network", isSetupMode}, {"USB device", isUSB}, {"test printer", isTestPrinter},
                {"Vesk device", isVeskDevice}};
    for (const auto &device : ours)
        EXPECT_TRUE(reportsOf(recorder.lost, device.is).isEmpty())
            << device.device << ": " << recorder.events.join(", ").toStdString();
    // A lost network printer has given up its services: losses are told by the object found.
    const TVKDiscoveredPrinterRef veskPrinter = reportsOf(recorder.found, isVeskDevice).first();
    const TVKDiscoveredPrinterRef testPrinter = reportsOf(recorder.found, isTestPrinter).first();

    // Losses: the setup network leaves the scans (gone with the third result without it), the
    // USB device is unplugged, the Vesk device withdraws its announcement.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(wifi.scan({home}));
    EXPECT_TRUE(reportsOf(recorder.lost, isSetupMode).isEmpty());
    ASSERT_TRUE(wifi.scan({home}));
    EXPECT_EQ(reportsOf(recorder.lost, isSetupMode).size(), 1);
    usb->unplug(usbDevice);
    ASSERT_TRUE(test::spinUntil([&] { return !reportsOf(recorder.lost, isUSB).isEmpty(); }));
    ASSERT_TRUE(vesk.reset());
    ASSERT_TRUE(test::pollUntil([&] { return recorder.lost.contains(veskPrinter); }, 60s))
        << recorder.events.join(", ").toStdString();
    test::spinFor(1s);
    EXPECT_EQ(reportsOf(recorder.lost, isSetupMode).size(), 1);
    EXPECT_EQ(reportsOf(recorder.lost, isUSB).size(), 1);
    EXPECT_EQ(recorder.lost.count(veskPrinter), 1);
    EXPECT_FALSE(recorder.lost.contains(testPrinter));

    recorder.takeEvents();
    manager->stopAllActivities();
    EXPECT_EQ(recorder.takeEvents(), QStringList({"stop wifi", "stop usb", "stop network"}));
    EXPECT_TRUE(manager->discoveredDevices().isEmpty());
    const std::shared_ptr<OperationQueue> browsing = manager->networkPrintersManager()->browserQueue();
    manager->setDelegate(nullptr);
    manager.reset();
    loader->operationQueue()->waitUntilAllOperationsAreFinished();
    TVKImageLoader::defaultLoader()->operationQueue()->waitUntilAllOperationsAreFinished();
    // The stopped network search ends on its own thread, soon after.
    EXPECT_TRUE(test::pollUntil([&] { return browsing->operationCount() == 0; }, 30s));
}

} // namespace
} // namespace pravon
