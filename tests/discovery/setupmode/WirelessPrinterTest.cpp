// Setup-mode printers from single networks: what the setup-network name and the maker's beacon
// element make of a printer, updates from a later scan, the fit of a network the device might
// join, the printer protocol's fixed answers and the placeholder of a new wireless device.
#include "discovery/setupmode/TVKUnconfiguredPrinter.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "platform/foundation/UserDefaults.h"
#include "netconfig/wifi/TVKWirelessNetworkCompatibility.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::scannedNetwork;
using test::SetupBeacon;

// The UUID as the beacon carries it: 16 raw bytes in the order in which the text form prints them.
const QByteArray kUUIDBytes = QByteArray::fromHex("6d4ff0ce715611f59d3b00155d0a0b0c");

TEST(WirelessPrinter, NameAndBeaconMakeThePrinter) {
    SetupBeacon full;
    full.model = "QZ Model 400";
    full.serial = "CN12345678";
    full.uuid = kUUIDBytes;
    SetupBeacon modelOnly;
    modelOnly.model = "QZ Model 410";
    // The maker's element is still present with its flags field, which sets this case apart from a
    // network scanned without elements.
    SetupBeacon bare; // flags only: no model, no serial
    // The fields equal those of the full beacon, so the vendor prefix alone decides that they are
    // ignored.
    SetupBeacon foreign = full;
    foreign.oui = QByteArray::fromHex("001122");
    // The two flags make the flag byte 0x02 | 0x04 = 0x06.
    SetupBeacon joined = full;
    joined.connected = true;
    joined.configured = true;

    struct Case {
        const char *name;
        QByteArray ssid;
        QByteArray elements;
        bool made;
        QString humanReadableName, networkNameCode, serialNumber, displayIdentifier, uuid;
        bool connected, configured;
    };
    const QString uuid = "6D4FF0CE-7156-11F5-9D3B-00155D0A0B0C";
    // In "QZ-Setup-7F-Model 123" the prefix is followed by the code 7F and the readable name, with
    // "-", ">", "<" or "_" as separators in these cases. The code is reported once the scan has
    // any elements, even another vendor's, but not for a scan without them. A name without a code,
    // such as "QZ-Setup-Model 123", leaves it empty. The display identifier is the serial number,
    // else the code, else empty.
    const Case cases[] = {
        {"name only: the code stays unset", "QZ-Setup-7F-Model 123", {}, true, "Model 123", "", "", "", "", false, false},
        {"the beacon's model wins, the code is read", "QZ-Setup-7F-Model 123", full.elements(), true, "QZ Model 400",
         "7F", "CN12345678", "CN12345678", uuid, false, false},
        {"without a serial number the code identifies", "QZ-Setup>3A_Model 123", modelOnly.elements(), true,
         "QZ Model 410", "3A", "", "3A", "", false, false},
        {"a beacon without model names the device by its network", "QZ-Setup<Model 9", bare.elements(), true,
         "Model 9", "", "", "", "", false, false},
        {"another vendor's element tells nothing", "QZ-Setup-7F-Model 123", foreign.elements(), true, "Model 123",
         "7F", "", "7F", "", false, false},
        {"station flags", "QZ-Setup-Model 123", joined.elements(), true, "QZ Model 400", "", "CN12345678",
         "CN12345678", uuid, true, true},
        {"the prefix is case-sensitive", "qz-setup-Model 123", {}, false, "", "", "", "", "", false, false},
        {"another network", "HomeNet", {}, false, "", "", "", "", "", false, false},
        {"the prefix alone is a setup network without a readable name", "QZ-Setup", {}, true, "", "", "", "", "",
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto printer = TVKWirelessPrinter::printerWithWirelessNetwork(scannedNetwork(c.ssid, 2437, c.elements));
        // Ends the test on a mismatch, since a printer that is missing against expectation must
        // not be dereferenced below. Names that are rightly refused are skipped by the next check.
        ASSERT_EQ(bool(printer), c.made);
        if (!printer)
            continue;
        EXPECT_EQ(printer->identifier(), QString::fromUtf8(c.ssid));
        EXPECT_EQ(printer->humanReadableName(), c.humanReadableName);
        // Model name and description repeat the readable name, whether it came from the beacon or
        // from the network name.
        EXPECT_EQ(printer->modelName(), c.humanReadableName);
        EXPECT_EQ(printer->modelDescription(), c.humanReadableName);
        EXPECT_EQ(printer->networkNameCode(), c.networkNameCode);
        EXPECT_EQ(printer->serialNumber(), c.serialNumber);
        EXPECT_EQ(printer->displayIdentifier(), c.displayIdentifier);
        // Compared in upper case, so the test does not fix the letter case of the UUID string.
        EXPECT_EQ(printer->deviceUUIDString().toUpper(), c.uuid);
        EXPECT_EQ(printer->isConnected(), c.connected);
        EXPECT_EQ(printer->isConfigured(), c.configured);
    }
    EXPECT_FALSE(TVKWirelessPrinter::printerWithWirelessNetwork(nullptr));
}

TEST(WirelessPrinter, UpdatesComeOnlyFromItsOwnNetwork) {
    SetupBeacon first;
    first.model = "QZ Model 400";
    first.serial = "CN1";
    first.uuid = kUUIDBytes;
    // Set here so that the later beacon without the flag shows a change from true to false.
    first.supports5GHz = true;
    const auto printer =
        TVKWirelessPrinter::printerWithWirelessNetwork(scannedNetwork("QZ-Setup-7F-Model 400", 2437, first.elements()));
    ASSERT_TRUE(printer);

    // Another network changes nothing.
    const auto other = scannedNetwork("QZ-Setup-11-Model 500", 2437, SetupBeacon().elements());
    // A refused update returns false and must leave the printer as it was; a null network is
    // refused the same way.
    EXPECT_FALSE(printer->updateWithNetwork(other));
    EXPECT_FALSE(printer->updateWithNetwork(nullptr));
    EXPECT_EQ(printer->humanReadableName(), "QZ Model 400");
    EXPECT_EQ(printer->identifier(), "QZ-Setup-7F-Model 400");

    // The same network with a beacon that now reports the device joined and configured.
    SetupBeacon later;
    // This beacon has no model, serial number, UUID or 5 GHz flag. A new beacon replaces what the
    // earlier one told instead of merging with it: the name falls back to "Model 400" from the
    // network name and the UUID is cleared.
    later.connected = true;
    later.configured = true;
    const auto again = scannedNetwork("QZ-Setup-7F-Model 400", 2437, later.elements());
    EXPECT_TRUE(printer->updateWithNetwork(again));
    // Compares pointers: the printer holds the very network object it was last updated with.
    EXPECT_EQ(printer->network(), again);
    EXPECT_EQ(printer->humanReadableName(), "Model 400");
    EXPECT_TRUE(printer->deviceUUIDString().isEmpty());
    EXPECT_TRUE(printer->isConnected() && printer->isConfigured());
    // The beacon was read and lacks the flag, so the answer is a definite false and not an empty
    // optional.
    EXPECT_EQ(printer->supports5GHzNetwork(), std::optional<bool>(false));

    // A scan without elements renews the name only: what the beacon told before is kept.
    SetupBeacon withSerial;
    // Its flag byte is 0, so this update already takes back the connected state. The false checked
    // at the end comes from here, not from the scan without elements.
    withSerial.serial = "CN2";
    ASSERT_TRUE(printer->updateWithNetwork(scannedNetwork("QZ-Setup-7F-Model 400", 2437, withSerial.elements())));
    EXPECT_TRUE(printer->updateWithNetwork(scannedNetwork("QZ-Setup-7F-Model 400")));
    EXPECT_EQ(printer->serialNumber(), "CN2");
    // A printer first made from a scan without elements has no code; here the code read earlier
    // survives such a scan.
    EXPECT_EQ(printer->networkNameCode(), "7F");
    EXPECT_FALSE(printer->isConnected());
}

TEST(WirelessPrinter, CompatibilityOfANetworkToJoin) {
    SetupBeacon no5GHz;
    SetupBeacon any5GHz;
    any5GHz.supports5GHz = true;
    SetupBeacon someChannels = any5GHz;
    // A bit stands for a place in the channel list, not for a step of two channels: bit 23 is 149,
    // while 34 + 2 * 23 would be 80. The mask is 0x00800002 and goes into the beacon as the bytes
    // 00 80 00 02.
    someChannels.channelBits = (1u << 1) | (1u << 23); // 36 and 149
    // The setup network itself is always on 2437 MHz, so the answers depend on the beacon and on
    // the network to join, not on where the device was found.
    const auto device = [](const SetupBeacon &beacon) {
        return TVKWirelessPrinter::printerWithWirelessNetwork(scannedNetwork("QZ-Setup-Model", 2437, beacon.elements()));
    };
    const auto withoutChannel = std::make_shared<const TVKWirelessNetwork>(
        "Home5", "00:11:22:33:44:55", 0.5, QSet<QString>(), -1, std::nullopt);
    // Has a channel but no band. The expected answer is still unknown, so the band must not be
    // derived from the channel number.
    const auto unknownBand = std::make_shared<const TVKWirelessNetwork>(
        "Odd", "00:11:22:33:44:56", 0.5, QSet<QString>(), 0, std::optional<int>(1));

    struct Case {
        const char *name;
        SetupBeacon beacon;
        TVKWirelessNetworkPtr network;
        int compatibility;
    };
    // The order of the decisions shows here: a missing network or band is unknown, 2.4 GHz fits, 5
    // GHz needs the device's flag, and the channel list counts only when both the list and the
    // channel are known. 5745 MHz is channel (5745 - 5000) / 5 = 149 and is listed; 5500 MHz is
    // channel 100 and is not.
    const Case cases[] = {
        {"no network", any5GHz, nullptr, TVKWirelessNetworkCompatibilityUnknown},
        {"band not determined", any5GHz, unknownBand, TVKWirelessNetworkCompatibilityUnknown},
        {"2.4 GHz fits any device", no5GHz, scannedNetwork("Home", 2412), TVKWirelessNetworkCompatibilityFits},
        {"5 GHz without the device's flag", no5GHz, scannedNetwork("Home5", 5180),
         TVKWirelessNetworkCompatibilityBandUnsupported},
        {"5 GHz, flag, no channel list", any5GHz, scannedNetwork("Home5", 5500), TVKWirelessNetworkCompatibilityFits},
        {"5 GHz on a listed channel", someChannels, scannedNetwork("Home5", 5745), TVKWirelessNetworkCompatibilityFits},
        {"5 GHz on a channel not listed", someChannels, scannedNetwork("Home5", 5500),
         TVKWirelessNetworkCompatibilityChannelUnsupported},
        {"5 GHz without a channel number", someChannels, withoutChannel, TVKWirelessNetworkCompatibilityFits},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto printer = device(c.beacon);
        ASSERT_TRUE(printer);
        EXPECT_EQ(printer->compatibilityForNetwork(c.network), c.compatibility);
    }
}

TEST(WirelessPrinter, FixedAnswersOfSetupModeAndPlaceholderPrinters) {
    const auto printer = TVKWirelessPrinter::printerWithWirelessNetwork(scannedNetwork("QZ-Setup-Model 400"));
    ASSERT_TRUE(printer);
    TVKUnconfiguredPrinter placeholder;
    const QSet<QString> setupAddress{"192.168.223.1"};

    for (const TVKQueueType type : {TVKQueueTypeMakersDriver, TVKQueueTypeAirPrint, TVKQueueTypeAirPrintFax,
                                    TVKQueueTypeSharedQueue, TVKQueueTypeScannerOnly}) {
        // The setup address is the answer for every queue type in the list, while the placeholder,
        // which has no device behind it, answers with an empty optional.
        EXPECT_EQ(printer->printSystemURLForQueueType(type), std::optional<QString>("ipp://192.168.223.1/"));
        EXPECT_EQ(placeholder.printSystemURLForQueueType(type), std::nullopt);
    }
    EXPECT_EQ(printer->printerURI(), std::optional<QUrl>(QUrl("ipp://192.168.223.1/")));
    EXPECT_EQ(printer->baseVeskURL(), std::optional<QUrl>(QUrl("https://192.168.223.1/")));
    // The setting names the device's Vesk URL in place of the setup address (a host is needed).
    for (const auto &[setting, expected] :
         {std::pair{QStringLiteral("http://127.0.0.1:8601/"), QUrl("http://127.0.0.1:8601/")},
          std::pair{QStringLiteral("not a url"), QUrl("https://192.168.223.1/")}}) {
        // The printer already exists when the setting changes, so it has to look the setting up on
        // each call and not once when it is made. "not a url" has no host and falls back to the
        // setup address.
        UserDefaults::standard().setValue(TVKWirelessPrinter::SetupModeVeskURLKey, setting);
        EXPECT_EQ(printer->baseVeskURL(), std::optional<QUrl>(expected)) << setting.toStdString();
    }
    // The defaults are shared by the whole process, so a value left behind would change the Vesk
    // URL in tests that run later. A failed EXPECT above does not return, so this line is still
    // reached.
    UserDefaults::standard().removeObject(TVKWirelessPrinter::SetupModeVeskURLKey);
    EXPECT_EQ(printer->hostIPAddresses(), setupAddress);
    EXPECT_EQ(printer->locationDetails(), "[Ready to Connect]");
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeWiFiSetupMode);
    EXPECT_EQ(printer->representationOrder(), 0);
    ASSERT_TRUE(printer->queueMatchingBlock());
    // An empty list inside a filled optional: the printer answers that it has no products, which
    // differs from giving no answer.
    EXPECT_EQ(printer->products(), std::optional<QStringList>(QStringList()));
    EXPECT_TRUE(printer->isPrintCapable());
    EXPECT_FALSE(printer->isScanCapable() || printer->isAirPrintCapable() || printer->isAirScanCapable() ||
                 printer->isSecureAirPrintCapable() || printer->isAirFaxCapable());
    // There is no image and none on its way, so a caller has nothing to wait for.
    EXPECT_FALSE(printer->isLoadingPrinterImage());
    EXPECT_TRUE(printer->printerImage().isNull());

    EXPECT_EQ(placeholder.identifier(), "com.qz.tarvik.unconfigured.printer");
    EXPECT_EQ(placeholder.humanReadableName(), "New Wireless Device");
    // The placeholder shares the setup address although its printer URI and Vesk URL are empty, so
    // an address here does not imply a usable URL.
    EXPECT_EQ(placeholder.hostIPAddresses(), setupAddress);
    EXPECT_EQ(placeholder.locationType(), TVKPrinterLocationTypeWiFiSetupMode);
    EXPECT_EQ(placeholder.representationOrder(), 0);
    EXPECT_FALSE(placeholder.queueMatchingBlock());
    EXPECT_EQ(placeholder.printerURI(), std::nullopt);
    EXPECT_EQ(placeholder.baseVeskURL(), std::nullopt);
    // Unlike a real setup-mode printer, the placeholder also claims AirPrint.
    EXPECT_TRUE(placeholder.isPrintCapable() && placeholder.isAirPrintCapable());
    EXPECT_FALSE(placeholder.isScanCapable() || placeholder.isAirScanCapable() || placeholder.isAirFaxCapable());
    EXPECT_EQ(placeholder.products(), std::optional<QStringList>(QStringList()));
    // isNull is stricter than isEmpty: an empty but non-null string would fail here.
    EXPECT_TRUE(placeholder.modelName().isNull() && placeholder.locationDetails().isNull());
}

} // namespace
} // namespace pravon
