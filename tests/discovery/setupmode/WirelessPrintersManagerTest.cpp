// The setup-mode printers manager over a Wi-Fi browser whose scans the test scripts: setup
// networks become printers once, a vanished one outlives two scan results and goes with the
// third, devices joined and configured are not shown, every scan result is reported, and
// cancelling forgets everything silently.
#include "discovery/setupmode/TVKWirelessPrintersManager.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::scannedAccessPoint;
using test::SetupBeacon;

class SetupModeRecorder : public TVKWirelessPrintersManagerDelegate {
public:
    void wirelessPrintersManagerDidUpdateWirelessNetworks(TVKWirelessPrintersManager &) override {
        events.append("update");
    }
    void wirelessPrintersManagerDidAddPrinter(TVKWirelessPrintersManager &, const TVKWirelessPrinterRef &p) override {
        events.append("add " + p->identifier());
        added.append(p);
    }
    void wirelessPrintersManagerDidRemovePrinter(TVKWirelessPrintersManager &, const TVKWirelessPrinterRef &p) override {
        events.append("remove " + p->identifier());
        removed.append(p);
    }
    QStringList takeEvents() { return std::exchange(events, {}); }
    QStringList events;
    QList<TVKWirelessPrinterRef> added, removed;
};

class WirelessPrintersManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<TVKWirelessPrintersManager>(wifi.browser);
        manager->setDelegate(&recorder);
        ASSERT_TRUE(wifi.startMonitoring());
    }
    void TearDown() override { manager.reset(); }
    QStringList printerNames() const {
        QStringList names;
        for (const auto &p : manager->printers())
            names.append(p->identifier());
        names.sort();
        return names;
    }

    test::ScriptedWifiScans wifi;
    SetupModeRecorder recorder;
    std::unique_ptr<TVKWirelessPrintersManager> manager;
};

TEST_F(WirelessPrintersManagerTest, AVanishedSetupNetworkOutlivesTwoScansAndGoesWithTheThird) {
    const auto setup = scannedAccessPoint("QZ-Setup-7F-Model 400");
    const auto home = scannedAccessPoint("HomeNet", 5180);
    int printersChanges = 0;
    const Observation observation = manager->observePrinters([&] { ++printersChanges; });

    manager->startBrowsing();
    EXPECT_TRUE(manager->isBrowsing());
    EXPECT_TRUE(wifi.browser->isScanningNetworks());
    EXPECT_TRUE(recorder.takeEvents().isEmpty()) << "no scan result yet";

    ASSERT_TRUE(wifi.scan({setup, home}));
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update", "add QZ-Setup-7F-Model 400"}));
    EXPECT_EQ(printersChanges, 1);
    ASSERT_EQ(recorder.added.size(), 1);
    EXPECT_EQ(recorder.added.first()->humanReadableName(), "Model 400");

    // Seen again: the same printer, nothing to report but the scan.
    ASSERT_TRUE(wifi.scan({home, setup}));
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update"}));
    EXPECT_EQ(manager->printers(), QList<TVKWirelessPrinterRef>({recorder.added.first()}));

    // Missing from two scan results: kept.
    ASSERT_TRUE(wifi.scan({home}));
    ASSERT_TRUE(wifi.scan({}));
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update", "update"}));
    EXPECT_EQ(printerNames(), QStringList({"QZ-Setup-7F-Model 400"}));
    EXPECT_EQ(manager->networksCache().value("QZ-Setup-7F-Model 400"), 0);

    // The third result without it removes it, also when it equals the one before (nothing in
    // range either time): each scan result counts, not each change of the list.
    ASSERT_TRUE(wifi.scan({}));
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update", "remove QZ-Setup-7F-Model 400"}));
    EXPECT_EQ(recorder.removed, recorder.added);
    EXPECT_TRUE(manager->printers().isEmpty());
    EXPECT_TRUE(manager->networksCache().isEmpty());
    EXPECT_EQ(printersChanges, 2);

    // Back in range after its removal: a new printer.
    ASSERT_TRUE(wifi.scan({setup}));
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update", "add QZ-Setup-7F-Model 400"}));
    EXPECT_NE(recorder.added.last(), recorder.added.first());
}

TEST_F(WirelessPrintersManagerTest, JoinedAndConfiguredDevicesAreNotShown) {
    SetupBeacon configured;
    configured.connected = true;
    configured.configured = true;
    SetupBeacon onlyConnected;
    onlyConnected.connected = true;
    const auto done = scannedAccessPoint("QZ-Setup-Done", 2437, configured.elements());
    const auto waiting = scannedAccessPoint("QZ-Setup-Waiting", 2437, onlyConnected.elements());
    manager->startBrowsing();

    // Never shown while it reports joined and configured, however often it is seen.
    ASSERT_TRUE(wifi.scan({done, waiting}));
    ASSERT_TRUE(wifi.scan({done, waiting}));
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update", "add QZ-Setup-Waiting", "update"}));

    // A shown device whose beacon turns to joined and configured is removed at once; the
    // device that stopped reporting so appears.
    ASSERT_TRUE(wifi.scan({scannedAccessPoint("QZ-Setup-Done"),
                           scannedAccessPoint("QZ-Setup-Waiting", 2437, configured.elements())}));
    EXPECT_EQ(recorder.takeEvents(),
              QStringList({"update", "add QZ-Setup-Done", "remove QZ-Setup-Waiting"}));
    EXPECT_EQ(printerNames(), QStringList({"QZ-Setup-Done"}));
}

TEST_F(WirelessPrintersManagerTest, OneDevicePerNameAndOnlySetupNetworks) {
    manager->startBrowsing();
    // One device on both bands, a lower-case look-alike and an ordinary network.
    ASSERT_TRUE(wifi.scan({scannedAccessPoint("QZ-Setup-Model 400", 2437), scannedAccessPoint("QZ-Setup-Model 400", 5180),
                           scannedAccessPoint("qz-setup-Model 400"), scannedAccessPoint("HomeNet")}));
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update", "add QZ-Setup-Model 400"}));
    EXPECT_EQ(printerNames(), QStringList({"QZ-Setup-Model 400"}));
}

TEST_F(WirelessPrintersManagerTest, CancellingForgetsSilentlyAndStopsScanning) {
    manager->startBrowsing();
    ASSERT_TRUE(wifi.scan({scannedAccessPoint("QZ-Setup-A"), scannedAccessPoint("QZ-Setup-B")}));
    EXPECT_EQ(manager->printers().size(), 2);
    recorder.takeEvents();

    manager->cancelBrowsing();
    EXPECT_FALSE(manager->isBrowsing());
    EXPECT_FALSE(wifi.browser->isScanningNetworks());
    EXPECT_TRUE(manager->printers().isEmpty());
    EXPECT_TRUE(recorder.takeEvents().isEmpty());
    manager->cancelBrowsing();

    // Starting again takes the browser's last scan result at once.
    manager->startBrowsing();
    EXPECT_EQ(recorder.takeEvents(), QStringList({"update", "add QZ-Setup-A", "add QZ-Setup-B"}));
}

} // namespace
} // namespace pravon
