// The discovery manager on scripted links, Wi-Fi state and scans and simulated USB: which
// searches run for each Wi-Fi power and link state and how they follow changes, the network
// search's service filter, the reports of devices found and lost and of searches started and
// stopped, and the wait for the first Wi-Fi scan result.
#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKRestoredNetServiceInfo.h"
#include "discovery/manager/TVKDeviceDiscoveryManager.h"
#include "tests/discovery/manager/DiscoveryManagerFixture.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/discovery/network/FakeService.h"
#include "tests/discovery/usb/FakeUSBDevice.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::scannedAccessPoint;

class DeviceDiscoveryManagerTest : public ::testing::Test {
protected:
    void TearDown() override { dropManager(); }
    // Ends the manager (and with it its searches), then its parts().
    void dropManager() {
        if (manager)
            manager->setDelegate(nullptr);
        manager.reset();
        partsHolder.reset();
    }
    test::DiscoveryParts &parts() { return *partsHolder; }
    // Requests everything and waits until the Wi-Fi power has been read.
    void requestAll() {
        manager->requestAllActivitiesStart();
        ASSERT_TRUE(test::spinUntil([&] { return parts().wifi.browser->powerState().get().has_value(); }));
    }
    // Starts with the Wi-Fi off and no link, waits for the Wi-Fi monitoring's first turn, then
    // powers the Wi-Fi: the setup-mode search runs and no scan has happened yet.
    void startWithWifiPoweredAfterTheFirstTurn() {
        makeManager(false, false);
        requestAll();
        ASSERT_TRUE(test::pollUntil([&] { return parts().wifi.clock.scheduled() >= 1; }));
        setWifiPower(true);
        ASSERT_TRUE(test::spinUntil([&] { return wifiRuns(); }));
        parts().recorder.takeEvents();
    }
    // A manager whose parts start with the given Wi-Fi power and link.
    void makeManager(bool wifiOn, bool linkUp, bool linksWatchable = true) {
        dropManager();
        partsHolder = std::make_unique<test::DiscoveryParts>();
        parts().wifi.backend->setPowered(wifiOn);
        parts().links->linkUp = linkUp;
        parts().links->watchable = linksWatchable;
        manager = parts().makeManager();
        manager->setDelegate(&parts().recorder);
    }
    // The radio's power changes and the browser publishes it, as its monitoring loop would.
    void setWifiPower(bool on) {
        parts().wifi.backend->setPowered(on);
        parts().wifi.browser->powerState().set(on);
    }
    bool wifiRuns() const { return manager->wirelessPrintersBrowser().isBrowsing(); }
    bool USBRuns() const { return manager->USBPrintersManager()->isBrowsing(); }
    bool networkRuns() const { return manager->networkPrintersManager()->isBrowsing(); }

    std::unique_ptr<test::DiscoveryParts> partsHolder;
    std::shared_ptr<TVKDeviceDiscoveryManager> manager;
};

// An image loader that never reaches a network.
std::shared_ptr<TVKImageLoader> offlineLoader() {
    TVKImageLoader::Configuration configuration;
    configuration.deviceDataServerURL = QUrl("http://127.0.0.1:9/");
    return TVKImageLoader::make(configuration);
}

std::shared_ptr<TVKNetworkPrinter> networkPrinter(const QString &name) {
    auto service = std::make_shared<test::FakeService>(name, "_ipp._tcp.", name);
    service->makeAndModel = "QZ Model 400";
    service->addresses = {"10.0.0.5"};
    auto group = TVKPrintServicesGroup::make();
    group->appendService(service);
    group->cancelResolveServices();
    return TVKNetworkPrinter::printerWithServicesGroup(group, offlineLoader());
}

TVKUSBPrinterRef USBPrinter(const QString &serial) {
    auto device = std::make_shared<test::FakeUSBDevice>();
    device->serial = serial;
    auto printer = TVKUSBPrinter::printerForUSBDevice(device);
    if (printer)
        printer->setImageLoader(offlineLoader());
    return printer;
}

TEST_F(DeviceDiscoveryManagerTest, SearchesRunAsWifiPowerAndLinksAllow) {
    struct Case {
        const char *name;
        bool wifiOn, linkUp, linksWatchable;
        bool wifi, network;
        QStringList started;
    };
    const Case cases[] = {
        {"Wi-Fi on, link up", true, true, true, true, true, {"start usb", "start network", "start wifi"}},
        {"Wi-Fi off, link up", false, true, true, false, true, {"start usb", "start network"}},
        {"Wi-Fi on, no link", true, false, true, true, false, {"start usb", "start wifi"}},
        {"Wi-Fi off, no link", false, false, true, false, false, {"start usb"}},
        {"links cannot be watched: the network search runs anyway", false, false, false, false, true,
         {"start usb", "start network"}},
        {"links cannot be watched, link up: started once", true, true, false, true, true,
         {"start usb", "start network", "start wifi"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(c.wifiOn, c.linkUp, c.linksWatchable);
        requestAll();
        // The Wi-Fi power arrives after the request returned: the Wi-Fi search starts last.
        EXPECT_EQ(parts().recorder.takeEvents(), c.started);
        EXPECT_EQ(wifiRuns(), c.wifi);
        EXPECT_TRUE(USBRuns());
        EXPECT_EQ(networkRuns(), c.network);
        EXPECT_EQ(manager->isConnectedToNetwork(), c.linkUp || c.wifiOn);
        EXPECT_TRUE(manager->wirelessPrintersBrowseRequested() && manager->USBDevicesBrowseRequested() &&
                    manager->networkDevicesBrowseRequested());

        // Requesting again starts nothing twice.
        manager->requestAllActivitiesStart();
        test::spinFor(100ms);
        EXPECT_TRUE(parts().recorder.takeEvents().isEmpty());

        // Stopping reports a stop for each search that ran, in the order Wi-Fi, USB, network.
        manager->stopAllActivities();
        QStringList stopped;
        if (c.wifi)
            stopped.append("stop wifi");
        stopped.append("stop usb");
        if (c.network)
            stopped.append("stop network");
        EXPECT_EQ(parts().recorder.takeEvents(), stopped);
        EXPECT_FALSE(wifiRuns() || USBRuns() || networkRuns());
        EXPECT_FALSE(parts().wifi.browser->isMonitoringInterfaceState());
        EXPECT_FALSE(parts().links->watching);
    }
}

TEST_F(DeviceDiscoveryManagerTest, SearchesFollowWifiPowerAndLinkChanges) {
    makeManager(false, false);
    requestAll();
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"start usb"}));

    // With the Wi-Fi off the first-scan wait ends at once.
    int shown = 0;
    manager->setWirelessNetworksUpdateBlock([&] { ++shown; }, 3.0);
    EXPECT_EQ(shown, 1);

    // The Wi-Fi comes on: the setup-mode search starts and a setup network becomes a device.
    setWifiPower(true);
    ASSERT_TRUE(test::spinUntil([&] { return wifiRuns(); }));
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"start wifi"}));
    ASSERT_TRUE(parts().wifi.scan({scannedAccessPoint("QZ-Setup-Model 400")}));
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"found QZ-Setup-Model 400"}));

    // A link comes up: the network search starts; a device is found on it.
    parts().links->setLink(true);
    EXPECT_TRUE(networkRuns());
    const auto onNetwork = networkPrinter("QZ Model 400 [NET1]");
    manager->networkPrintersManagerDidAddPrinter(*manager->networkPrintersManager(), onNetwork);
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"start network", "found " + onNetwork->identifier()}));
    EXPECT_EQ(manager->networkDevices().size(), 1);

    // The link goes down: the search stops and forgets its device, reporting no single loss.
    parts().links->setLink(false);
    EXPECT_FALSE(networkRuns());
    EXPECT_TRUE(manager->networkDevices().isEmpty());
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"stop network"}));
    // A reconnect starts a fresh search.
    parts().links->setLink(true);
    EXPECT_TRUE(networkRuns());
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"start network"}));

    // The Wi-Fi goes off: the setup-mode search stops and forgets its device.
    setWifiPower(false);
    ASSERT_TRUE(test::spinUntil([&] { return !wifiRuns(); }));
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"stop wifi"}));
    EXPECT_TRUE(manager->wirelessDevices().isEmpty());
    EXPECT_FALSE(parts().wifi.browser->isScanningNetworks());
}

TEST_F(DeviceDiscoveryManagerTest, DevicesAreListedByKindAndReportedOnceFoundAndOnceLost) {
    makeManager(false, false);
    requestAll();
    parts().recorder.takeEvents();

    const auto net = networkPrinter("QZ Model 400 [NET1]");
    const auto usb = USBPrinter("USBSERIAL1");
    ASSERT_TRUE(net && usb);
    const auto wifi = TVKWirelessPrinter::printerWithWirelessNetwork(test::scannedNetwork("QZ-Setup-Model 410"));
    auto &network = *manager->networkPrintersManager();
    auto &usbManager = *manager->USBPrintersManager();
    auto &wifiManager = manager->wirelessPrintersBrowser();

    // Found network first, setup mode last: listed setup mode, USB, network.
    manager->networkPrintersManagerDidAddPrinter(network, net);
    manager->USBPrintersManagerDidAddPrinter(usbManager, usb);
    manager->wirelessPrintersManagerDidAddPrinter(wifiManager, wifi);
    manager->USBPrintersManagerDidAddPrinter(usbManager, usb); // reported again by its manager
    EXPECT_EQ(parts().recorder.takeEvents(),
              QStringList({"found " + net->identifier(), "found " + usb->identifier(), "found " + wifi->identifier()}));
    EXPECT_EQ(manager->discoveredDevices(), QList<TVKDiscoveredPrinterRef>({wifi, usb, net}));

    // A loss of a device never reported is not passed on; a real loss once.
    manager->networkPrintersManagerDidRemovePrinter(network, networkPrinter("QZ Model 500 [NET2]"));
    manager->USBPrintersManagerDidRemovePrinter(usbManager, usb);
    manager->USBPrintersManagerDidRemovePrinter(usbManager, usb);
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"lost " + usb->identifier()}));
    EXPECT_EQ(manager->discoveredDevices(), QList<TVKDiscoveredPrinterRef>({wifi, net}));
    EXPECT_EQ(parts().recorder.lost, QList<TVKDiscoveredPrinterRef>({usb}));

    // Without a delegate the manager still collects what it finds.
    manager->setDelegate(nullptr);
    manager->USBPrintersManagerDidAddPrinter(usbManager, usb);
    EXPECT_EQ(manager->USBDevices().size(), 1);
    EXPECT_TRUE(parts().recorder.takeEvents().isEmpty());

    // Stopping the USB search forgets its devices, reporting only the stop.
    manager->setDelegate(&parts().recorder);
    manager->stopUSBDevicesBrowsing();
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"stop usb"}));
    EXPECT_TRUE(manager->USBDevices().isEmpty());
    net->cancelLoadPrinterImage();
}

TEST_F(DeviceDiscoveryManagerTest, USBDevicesComeAndGoWithThePlug) {
    makeManager(false, false);
    SimulatedUsbDevice::Blueprint blueprint = test::multifunctionBlueprint(QStringLiteral("PLUG0001"));
    blueprint.productID = 0x0422;
    blueprint.settings.erase(blueprint.settings.begin() + 1); // no IPP over USB: no service to wait for
    const auto device = SimulatedUsbDevice::make(blueprint);
    parts().usb->plug(device);
    requestAll();

    ASSERT_TRUE(test::pollUntil([&] { return parts().recorder.found.size() == 1; }, 60s));
    const auto printer = parts().recorder.found.first();
    EXPECT_EQ(printer->serialNumber(), "PLUG0001");
    EXPECT_EQ(manager->USBDevices(), QList<TVKDiscoveredPrinterRef>({printer}));
    parts().usb->unplug(device);
    ASSERT_TRUE(test::pollUntil([&] { return parts().recorder.lost.size() == 1; }, 60s));
    EXPECT_EQ(parts().recorder.lost.first(), printer);
    EXPECT_TRUE(manager->USBDevices().isEmpty());
}

TEST_F(DeviceDiscoveryManagerTest, TheServiceFilterKeepsSetupAddressesAndThisHostsQueuesOut) {
    makeManager(false, true);
    parts().dnssd->setLocalHostName("pravonhost");
    parts().wifiState->onSetupNetwork = true;
    manager->requestNetworkDevicesBrowsing();
    ASSERT_TRUE(networkRuns());
    EXPECT_TRUE(manager->isConnectedToQZSetup());
    const auto filter = manager->networkPrintersManager()->serviceFilter();
    ASSERT_TRUE(filter);

    const auto bonjour = [](const QString &host, const QSet<QString> &addresses) {
        TVKRestoredNetServiceInfo::Values v;
        v.name = "Dev";
        v.type = "_ipp._tcp.";
        v.identifier = "Dev._ipp._tcp.local.";
        v.hostName = host;
        v.hostIPAddresses = addresses;
        v.bonjourDiscoveryInfo = {{"ty", "QZ Model 400"}};
        return std::make_shared<TVKIPPPrintService>(std::make_shared<TVKRestoredNetServiceInfo>(v));
    };
    const auto wsd = [](const QSet<QString> &addresses) {
        auto s = std::make_shared<test::FakeService>("Dev", "wsd", "dev", TVKService::WSDiscovery);
        s->addresses = addresses;
        return s;
    };
    struct Case {
        const char *name;
        std::shared_ptr<TVKService> service;
        bool passesOnSetupNetwork, passesOnHomeNetwork;
    };
    const Case cases[] = {
        {"a device at the setup address", bonjour("QZ-Device.local.", {"192.168.223.1"}), false, true},
        {"a device at the setup address among others", bonjour("QZ-Device.local.", {"10.0.0.7", "192.168.223.1"}),
         false, true},
        {"a WS-Discovery device at the setup address", wsd({"192.168.223.1"}), false, true},
        {"a device elsewhere", bonjour("QZ-Device.local.", {"10.0.0.7"}), true, true},
        {"this computer's own shared queue", bonjour("PravonHost.local.", {"10.0.0.2"}), false, false},
        {"this computer's own shared queue, trailing dot", bonjour("pravonhost.local", {"10.0.0.2"}), false, false},
        // The system announces IPP-over-USB services on "localhost.", not on this computer's host
        // name: the filter leaves them to the print-services browser.
        {"an IPP-over-USB service on localhost is not this computer's queue", bonjour("localhost.", {"127.0.0.1"}),
         true, true},
        {"a service on this computer's host name at a loopback address is its queue",
         bonjour("pravonhost.local.", {"127.0.0.1"}), false, false},
        {"a WS-Discovery device elsewhere", wsd({"10.0.0.8"}), true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filter(*c.service), c.passesOnSetupNetwork) << c.name;

    // Back on the home network: the configuration watch clears the flag the filter reads.
    parts().wifiState->setOnSetupNetwork(false);
    EXPECT_FALSE(manager->isConnectedToQZSetup());
    for (const Case &c : cases)
        EXPECT_EQ(filter(*c.service), c.passesOnHomeNetwork) << c.name;

    manager->stopNetworkDevicesBrowsing();
    EXPECT_FALSE(parts().wifiState->block) << "the configuration watch ends with the search";
}

TEST_F(DeviceDiscoveryManagerTest, WithoutAScanTheTimeoutReleasesTheWaitingBlock) {
    startWithWifiPoweredAfterTheFirstTurn();
    QStringList &events = parts().recorder.events;

    // A second block releases the first at once; the second waits for the time-out, once. The
    // time-out is far longer than the look for an early run, so that a loaded machine cannot
    // reach it first.
    manager->setWirelessNetworksUpdateBlock([&] { events.append("first"); }, 3.0);
    manager->setWirelessNetworksUpdateBlock([&] { events.append("second"); }, 10.0);
    EXPECT_EQ(events, QStringList({"first"}));
    test::spinFor(300ms); // far less than the time-out: the second may not run yet
    EXPECT_EQ(events, QStringList({"first"}));
    EXPECT_TRUE(manager->hasWirelessNetworksUpdateBlock());
    ASSERT_TRUE(test::spinUntil([&] { return events.size() == 2; }, 60s));
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"first", "second"}));
    EXPECT_FALSE(manager->hasWirelessNetworksUpdateBlock());
    EXPECT_FALSE(manager->wirelessNetworkDiscoveryNotified());

    // A reset without firing drops the block and its timer.
    manager->setWirelessNetworksUpdateBlock([&] { events.append("dropped"); }, 0.2);
    manager->resetWirelessNetworksUpdateBlock(false);
    test::spinFor(500ms);
    EXPECT_TRUE(events.isEmpty());

    // Stopping the searches releases a waiting block before the stops are reported.
    manager->setWirelessNetworksUpdateBlock([&] { events.append("released"); }, 3.0);
    manager->stopAllActivities();
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"released", "stop wifi", "stop usb"}));
}

TEST_F(DeviceDiscoveryManagerTest, TheFirstScanResultReleasesTheWaitingBlock) {
    startWithWifiPoweredAfterTheFirstTurn();
    QStringList &events = parts().recorder.events;

    // The first scan result releases the block, before the devices it brings are reported.
    manager->setWirelessNetworksUpdateBlock([&] { events.append("shown"); }, 3.0);
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(parts().wifi.scan({scannedAccessPoint("QZ-Setup-Model 400")}));
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"shown", "found QZ-Setup-Model 400"}));
    EXPECT_TRUE(manager->wirelessNetworkDiscoveryNotified());
    EXPECT_FALSE(manager->hasWirelessNetworksUpdateBlock());

    // A result came in before: a new block runs at once.
    manager->setWirelessNetworksUpdateBlock([&] { events.append("again"); }, 3.0);
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"again"}));

    // The Wi-Fi goes off: the setup-mode device goes with its search, reported as a stop only.
    setWifiPower(false);
    ASSERT_TRUE(test::spinUntil([&] { return !wifiRuns(); }));
    EXPECT_EQ(parts().recorder.takeEvents(), QStringList({"stop wifi"}));
    EXPECT_FALSE(manager->wirelessNetworkDiscoveryNotified());
    EXPECT_TRUE(manager->discoveredDevices().isEmpty());
}

TEST_F(DeviceDiscoveryManagerTest, JoinedNetworkNamesComeFromTheWifiState) {
    makeManager(false, false);
    EXPECT_EQ(manager->nonQZSetupNetworkNames(), QSet<QString>({"HomeNet"}));
    EXPECT_TRUE(manager->networkPrintersManager()->useExtendedBrowseProtocols());
    EXPECT_FALSE(manager->networkPrintersManager()->reportIPPUSBPrinters());
}

} // namespace
} // namespace pravon
