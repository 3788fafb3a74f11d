// A device in Wi-Fi setup mode seen through the mocked NetworkManager and wpa_supplicant on the
// isolated network's private system bus: its setup network, with the maker's beacon element in
// wpa_supplicant's BSS, becomes one setup-mode printer named by the beacon; once the access
// point is gone the printer goes with the third scan result that lacks it. The test adds a
// Wi-Fi device of its own.
#include "discovery/setupmode/TVKWirelessPrintersManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/wifi/NetworkManagerClient.h"
#include "platform/wifi/NetworkManagerWifiBackend.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

const QString kDBusMock = QStringLiteral("org.freedesktop.DBus.Mock");

// Blocks for up to 30 seconds until the mock answers. A failed call is recorded as a test failure,
// but the test goes on and gets an empty string, just as it does from a method that returns
// nothing. A caller that needs the returned object path must check it itself.
QString callMock(const QString &service, const QString &path, const QString &method, const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, kDBusMock, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": "
                                                        << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

QString callNetworkManager(const QString &method, const QVariantList &arguments) {
    return callMock(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath, method, arguments);
}

QString callSupplicant(const QString &method, const QVariantList &arguments) {
    return callMock(NetworkManagerClient::SupplicantService, NetworkManagerClient::SupplicantPath, method, arguments);
}

// Counts the scan results and, per result, whether the setup network was in it.
class ScanWatcher : public TVKWirelessPrintersManagerDelegate {
public:
    ScanWatcher(std::shared_ptr<TVKWirelessNetworkBrowser> browser, QString setupName)
        : browser_(std::move(browser)), setupName_(std::move(setupName)) {}
    // Reads the browser's latest published list rather than anything passed in. A list that is not
    // there yet counts as a result without the setup network. One sighting sets the count back to
    // 0, so it holds consecutive misses and not their total.
    void wirelessPrintersManagerDidUpdateWirelessNetworks(TVKWirelessPrintersManager &) override {
        bool seen = false;
        for (const auto &network : browser_->availableNetworks().get().value_or(TVKWirelessNetworkBrowser::Networks()))
            seen = seen || network->name() == setupName_;
        resultsWithout = seen ? 0 : resultsWithout + 1;
    }
    void wirelessPrintersManagerDidAddPrinter(TVKWirelessPrintersManager &, const TVKWirelessPrinterRef &p) override {
        added.append(p);
    }
    void wirelessPrintersManagerDidRemovePrinter(TVKWirelessPrintersManager &, const TVKWirelessPrinterRef &p) override {
        removed.append(p);
        // Copied at the moment of removal, because further scan results may raise the counter
        // before the test's poll looks at it.
        resultsWithoutAtRemoval = resultsWithout;
    }
    int resultsWithout = 0;
    // Stays at -1 until a removal is reported, so a missing removal cannot pass for one that came
    // after 0 results.
    int resultsWithoutAtRemoval = -1;
    QList<TVKWirelessPrinterRef> added, removed;

private:
    std::shared_ptr<TVKWirelessNetworkBrowser> browser_;
    QString setupName_;
};

TEST(SetupModeNetworkManager, ASetupNetworkBecomesAPrinterAndGoesAfterItsGrace) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    // The process id keeps names apart when several runs share the bus. With pid 4711 the
    // interface is wlsm4711 and the last BSSID octet is 4711 % 90 + 10 = 41; the formula gives 10
    // to 99, so the octet has two digits.
    const QString unique = QString::number(::getpid());
    const QString interfaceName = "wlsm" + unique;
    const QString setupName = "QZ-Setup-7F-M" + unique;
    const QString setupBSSID = QStringLiteral("0A:51:7E:00:00:%1").arg(::getpid() % 90 + 10);
    const QString device = callNetworkManager("AddWiFiDevice", {"pravon_setupmode_" + unique, interfaceName, uint(30)});
    ASSERT_FALSE(device.isEmpty());
    const QString setupAP = callNetworkManager("AddAccessPoint", {device, "pravon_setupmode_ap_" + unique, setupName,
                                                                  setupBSSID, uint(2), uint(2437), uint(54000),
                                                                  uchar(90), uint(0)});
    // An ordinary network that stays in range throughout. It must not become a printer, and it
    // keeps the scan from being empty once the setup network has gone.
    callNetworkManager("AddAccessPoint", {device, "pravon_setupmode_home_" + unique, "HomeNet-" + unique,
                                          QStringLiteral("00:11:22:33:55:%1").arg(::getpid() % 90 + 10), uint(2),
                                          uint(2412), uint(54000), uchar(60), uint(0x100)});
    const QString supplicant = callSupplicant("AddInterface", {interfaceName});
    test::SetupBeacon beacon;
    beacon.model = "QZ Model 400";
    beacon.serial = "CN4711";
    // The access point call above carries no beacon elements; they are given here, in a BSS with
    // the same BSSID, name and frequency.
    const QString bss = callSupplicant(
        "AddBSS", {supplicant, "setupmode", setupBSSID, setupName, QVariant::fromValue(quint16(2437)),
                   QVariant::fromValue(qint16(-40)), false, QStringList(), QStringList(), beacon.elements()});

    NetworkManagerWifiBackend::Options options;
    options.interfaceName = interfaceName;
    options.scanTimeout = 5s;
    // The monitoring loop turns every 100 ms here (a scan every five turns).
    TVKWirelessNetworkBrowser::Timing timing;
    // The delay the browser asks for is ignored, so every wait of its loop shrinks to the same
    // length.
    timing.after = [](std::chrono::milliseconds, std::function<void()> fn) {
        DispatchQueue::global()->after(100ms, std::move(fn));
    };
    const auto browser = TVKWirelessNetworkBrowser::make(
        std::make_shared<NetworkManagerWifiBackend>(NetworkManagerClient(), options), timing);
    // Declared before the manager, so it is destroyed after it and the delegate pointer stays
    // valid for the manager's whole life.
    ScanWatcher watcher(browser, setupName);
    TVKWirelessPrintersManager manager(browser);
    manager.setDelegate(&watcher);
    manager.startBrowsing();
    browser->startMonitoringInterfaceState();

    ASSERT_TRUE(test::pollUntil([&] { return !watcher.added.isEmpty(); }, 90s));
    // Later scans that show the same network again must not add a second printer, nor may the home
    // network add one.
    ASSERT_EQ(watcher.added.size(), 1);
    const TVKWirelessPrinterRef printer = watcher.added.first();
    EXPECT_EQ(printer->identifier(), setupName);
    // The network name alone would give "M" and the pid, so this name and the serial number prove
    // that the beacon was read. The code 7F comes from the network name.
    EXPECT_EQ(printer->humanReadableName(), "QZ Model 400");
    EXPECT_EQ(printer->serialNumber(), "CN4711");
    EXPECT_EQ(printer->networkNameCode(), "7F");
    EXPECT_EQ(printer->network()->channelBand(), 1);

    // The device leaves setup mode: its access point and BSS go.
    callNetworkManager("RemoveAccessPoint", {device, setupAP});
    callSupplicant("RemoveBSS", {supplicant, bss});
    ASSERT_TRUE(test::pollUntil([&] { return !watcher.removed.isEmpty(); }, 120s));
    EXPECT_EQ(watcher.removed, watcher.added);
    // The count goes 0 while the network is seen, then 1, 2, 3. To read 3 here, the manager must
    // report the update of a scan before the removal that the same scan causes.
    EXPECT_EQ(watcher.resultsWithoutAtRemoval, 3);
    EXPECT_TRUE(manager.printers().isEmpty());

    manager.cancelBrowsing();
    browser->shutDown(true);
}

} // namespace
} // namespace pravon
