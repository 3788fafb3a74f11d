// The device documents, read from the simulated device's fixtures.
#include "DeviceDocuments.h"

#include "netconfig/vesk/TVKNetAppsSecureCapabilities.h"
#include "netconfig/vesk/TVKNetAppsSecureConfiguration.h"
#include "netconfig/vesk/TVKNetAppsSecureManifest.h"
#include "netconfig/vesk/TVKVeskBonjourNameInfo.h"
#include "netconfig/vesk/TVKVeskDiscoveryTree.h"
#include "netconfig/vesk/TVKVeskIOConfigCapabilities.h"
#include "netconfig/vesk/TVKVeskIOConfiguration.h"
#include "netconfig/vesk/TVKVeskIOManagementCapabilities.h"
#include "netconfig/vesk/TVKVeskIOManagementManifest.h"
#include "netconfig/vesk/TVKVeskNetApsConfiguration.h"
#include "netconfig/vesk/TVKVeskProductConfiguration.h"
#include "netconfig/vesk/TVKVeskWirelessAdapters.h"
#include "netconfig/vesk/TVKVeskWirelessNetworks.h"
#include "netconfig/vesk/TVKVeskWirelessProfile.h"

using namespace pravon;
using namespace pravon::test;

namespace {
// Both paths are loaded more than once in their tests, first as the fixture stands and then with
// edits applied to its text.
const QString kTree = QStringLiteral("/DevMgmt/DiscoveryTree.xml");
const QString kManifest = QStringLiteral("/IoMgmt/IoMgmt.xml");
} // namespace

// Like the tests after it, this one loads a fixture and checks what the parsed object reports,
// then loads it again with pairs of old and new text that edit the fixture. An expectation that
// changes between the two loads therefore depends on the edited text alone. The old text must
// match the fixture exactly, spaces and line breaks included, so reformatting a fixture can leave
// an edit without effect.
TEST(VeskDocumentsTest, DiscoveryTree) {
    const auto tree = deviceDocument<TVKVeskDiscoveryTree>(kTree);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->productConfigurationPath(), QStringLiteral("/DevMgmt/ProductConfigDyn.xml"));
    EXPECT_EQ(tree->pathForResource(QStringLiteral("vesk:qzVeskNetAppsCap")),
              QStringLiteral("/DevMgmt/NetAppsCap.xml"));
    // This path comes from a SupportedIfc entry, where the file's address stands in ManifestURI.
    // The product configuration and NetApps paths are looked up by resource type too, but the kind
    // of entry decides which lookup finds them.
    EXPECT_EQ(tree->IOManagementManifestPath(), QStringLiteral("/IoMgmt/IoMgmt.xml"));
    EXPECT_EQ(tree->netAppsSecureManifestPath(), QStringLiteral("/DevMgmt/NetAppsSecureManifest.xml"));
    EXPECT_EQ(tree->supportedFeaturePathForResourceType(QStringLiteral("vesk:qzVeskFirmwareUpdate")),
              QStringLiteral("/DevMgmt/Firmware.xml"));
    EXPECT_TRUE(tree->isScanManifestDeclared());
    EXPECT_TRUE(
        tree->treePathForResourceType(QStringLiteral("vesk:qzVeskIoMgmt")).isNull()); // only an interface
    // The resource type has to be matched as plain text. If its quotes could end a string inside a
    // path expression, the part '1'='1' would be true for every node and some path would come back
    // instead of null.
    EXPECT_TRUE(tree->treePathForResourceType(QStringLiteral("x' or '1'='1")).isNull());
    // An XPath 1.0 string literal has no escape for its own quote, so a text with both kinds of
    // quote can't be written as one literal. Such a type must still give a plain null.
    EXPECT_TRUE(tree->treePathForResourceType(QStringLiteral("both ' and \"")).isNull());
    // Path expressions reach the operations by name.
    EXPECT_EQ(
        tree->invoke(QStringLiteral("treePathForResourceType:"), {QStringLiteral("vesk:qzVeskNetAppsDyn")}),
        QVariant(QStringLiteral("/DevMgmt/NetAppsDyn.xml")));

    // The IoMgmt interface listed only as a tree resource gives no manifest path.
    const auto moved = deviceDocument<TVKVeskDiscoveryTree>(
        kTree, {{QStringLiteral(
                     "<vesk:SupportedIfc>\n    <vesk:ManifestURI>/IoMgmt/IoMgmt.xml</vesk:ManifestURI>\n    "
                     "<dd:ResourceType>vesk:qzVeskIoMgmt</dd:ResourceType>\n  </vesk:SupportedIfc>"),
                 QStringLiteral("<vesk:SupportedTree><dd:ResourceURI>/IoMgmt/IoMgmt.xml</dd:ResourceURI>"
                                "<dd:ResourceType>vesk:qzVeskIoMgmt</dd:ResourceType></vesk:SupportedTree>")},
                {QStringLiteral("eSCL:eSclManifest"), QStringLiteral("eSCL:other")}});
    // Two edits are made in one load. The first turns the interface entry into a tree entry with
    // the same resource type and address, which shows that the manifest path is taken from
    // interface entries only. The second renames the eSCL resource type, and with it the scan
    // manifest is no longer declared.
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->IOManagementManifestPath().isNull());
    EXPECT_FALSE(moved->isScanManifestDeclared());
}

// The manifest is a tree of resources. The paths below are built from its base path and the
// components that lead to a resource, so the Wi-Fi ones all start with the adapter's own path,
// /IoMgmt/Adapters/wifi0.
TEST(VeskDocumentsTest, IoManagementManifestPaths) {
    const auto manifest = deviceDocument<TVKVeskIOManagementManifest>(kManifest);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->basePath(), QStringLiteral("/IoMgmt"));
    EXPECT_EQ(manifest->adaptersPath(), QStringLiteral("/IoMgmt/Adapters"));
    EXPECT_EQ(manifest->wirelessNetworksPath(), QStringLiteral("/IoMgmt/Adapters/wifi0/WifiNetworks"));
    EXPECT_EQ(manifest->activeWirelessProfilePath(),
              QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active"));
    EXPECT_EQ(manifest->capabilitiesPath(), QStringLiteral("/IoMgmt/IoMgmtCap.xml"));
    // With no components the result is the base path itself, without a trailing slash.
    EXPECT_EQ(manifest->pathForComponents({}), QStringLiteral("/IoMgmt"));
    EXPECT_TRUE(manifest->isWirelessConfigurationSupported());
    // The network name becomes a single path segment, percent-encoded from its UTF-8 bytes: é
    // gives %C3%A9, the space %20 and the ampersand %26. Left as it is, a reserved character in a
    // name could change the meaning of the address.
    EXPECT_EQ(manifest->pathForWirelessNetworkWithName(QStringLiteral("Caf\u00e9 & Bar")),
              QStringLiteral("/IoMgmt/Adapters/wifi0/WifiNetworks/Caf%C3%A9%20%26%20Bar"));

    // A Wi-Fi adapter without Profiles: no active-profile path; the read-only profile: no PUT.
    const auto noProfiles = deviceDocument<TVKVeskIOManagementManifest>(
        kManifest, {{QStringLiteral(">Profiles<"), QStringLiteral(">Other<")}});
    EXPECT_TRUE(noProfiles->activeWirelessProfilePath().isNull());
    // Configuration support needs both the Profiles resource and a Put method. This edit takes
    // away the first, the next one the second, and either is enough to turn support off.
    EXPECT_FALSE(noProfiles->isWirelessConfigurationSupported());
    const auto readOnly = deviceDocument<TVKVeskIOManagementManifest>(
        kManifest, {{QStringLiteral("<map:Method><map:Verb>Put</map:Verb></map:Method>"), QString()}});
    EXPECT_FALSE(readOnly->isWirelessConfigurationSupported());
}

// The capability lists are optional values: an absent list means that the device does not offer
// the setting, which is not the same as an empty list. The tests for truth below ask whether there
// is a list at all.
TEST(VeskDocumentsTest, IoManagementCapabilities) {
    const QString path = QStringLiteral("/IoMgmt/IoMgmtCap.xml");
    const auto caps = deviceDocument<TVKVeskIOManagementCapabilities>(path);
    ASSERT_TRUE(caps);
    EXPECT_TRUE(caps->wirelessProfileSupportsEncryption());
    EXPECT_EQ(caps->wirelessProfileCommunicationModes(), (QStringList{"infrastructure", "adHoc"}));
    EXPECT_EQ(caps->wirelessProfileEncryptionTypes(), (QStringList{"none", "WEP", "WPA_PSK", "WPA2"}));
    EXPECT_EQ(caps->wirelessProfileAuthenticationModes(),
              (QStringList{"open", "openThenShared", "WPA_PSK", "WPA2"}));
    EXPECT_EQ(caps->supportedFrequencyBands(), (QStringList{"2.4GHz", "5GHz"}));
    // The fixture gives 1023 here, the text that the cases below replace. In binary it is ten one
    // bits, as many as the channels expected.
    EXPECT_EQ(caps->supported5GHzChannels(), (QList<int>{34, 36, 38, 40, 42, 44, 46, 48, 52, 56}));

    struct Case {
        const char *channels;
        bool any;
    };
    // A value of zero, no text, text that is not a number and a number too large for 32 bits (the
    // limit is 4294967295) all give no list, not an empty or a cut-off one. 4096 is above the
    // fixture's 1023 and still gives a list, so the reading does not stop at the fixture's own
    // range.
    for (const Case c : {Case{"0", false}, Case{"", false}, Case{"junk", false}, Case{"99999999999", false},
                         Case{"4096", true}}) {
        const auto other = deviceDocument<TVKVeskIOManagementCapabilities>(
            path, {{QStringLiteral(">1023<"), QStringLiteral(">%1<").arg(QString::fromLatin1(c.channels))}});
        EXPECT_EQ(bool(other->supported5GHzChannels()), c.any) << c.channels;
    }
    // The EncryptionTypeSupport element is still there with its content; only its access changes.
    // Encryption counts as supported for a profile when it can be written, not merely when it is
    // listed.
    const auto readOnly = deviceDocument<TVKVeskIOManagementCapabilities>(
        path, {{QStringLiteral("<iocap:EncryptionTypeSupport access=\"readWrite\">"),
                QStringLiteral("<iocap:EncryptionTypeSupport access=\"readOnly\">")}});
    EXPECT_FALSE(readOnly->wirelessProfileSupportsEncryption());
    // The opening and the closing tag are renamed together so that the document stays well formed.
    // The result then shows a missing element, not a parsing failure.
    const auto none = deviceDocument<TVKVeskIOManagementCapabilities>(
        path, {{QStringLiteral("<iocap:FrequencyBandSupport>"), QStringLiteral("<iocap:Other>")},
               {QStringLiteral("</iocap:FrequencyBandSupport>"), QStringLiteral("</iocap:Other>")}});
    EXPECT_FALSE(none->supportedFrequencyBands());
}

TEST(VeskDocumentsTest, AdaptersAndNetworks) {
    const QString path = QStringLiteral("/IoMgmt/Adapters.xml");
    const auto adapters = deviceDocument<TVKVeskWirelessAdapters>(path);
    ASSERT_TRUE(adapters);
    // adapter() picks the Wi-Fi adapter out of a document that lists an Ethernet adapter as well.
    const auto wifi = adapters->adapter();
    ASSERT_TRUE(wifi);
    EXPECT_TRUE(wifi->isPowerOn());
    EXPECT_TRUE(wifi->isConnected());
    ASSERT_TRUE(wifi->wirelessNetwork());
    EXPECT_EQ(wifi->wirelessNetwork()->networkName(), QStringLiteral("Office"));
    EXPECT_DOUBLE_EQ(wifi->wirelessNetwork()->signalStrength(), 0.8);
    EXPECT_EQ(adapters->adaptersWithType(QStringLiteral("EthernetAdapter")).size(), 1);
    // A null type finds no adapter, rather than the first one or one without a type.
    EXPECT_FALSE(adapters->adapterWithType(QString()));
    // Adapter names are compared without regard to letter case: WIFI0 finds the adapter named
    // wifi0.
    EXPECT_EQ(adapters->adapterWithName(QStringLiteral("WIFI0")), wifi);
    const auto eth = adapters->adapterWithName(QStringLiteral("eth0"));
    ASSERT_TRUE(eth);
    EXPECT_FALSE(eth->isPowerOn());
    EXPECT_FALSE(eth->isConnected());
    // An adapter without a network gives a null pointer, so callers have to test it before they
    // read a name or a strength.
    EXPECT_FALSE(eth->wirelessNetwork());

    // Power in any letter case; a missing Power is off; the later of two same-named adapters.
    struct Case {
        const char *power;
        bool on;
    };
    for (const Case c :
         {Case{"<io:Power>ON</io:Power>", true}, Case{"<io:Power>On</io:Power>", true}, Case{"", false}}) {
        const auto other = deviceDocument<TVKVeskWirelessAdapters>(
            path, {{QStringLiteral("<io:Power>on</io:Power>"), QString::fromLatin1(c.power)}});
        EXPECT_EQ(other->adapter()->isPowerOn(), c.on) << c.power;
    }
    const auto twins = deviceDocument<TVKVeskWirelessAdapters>(
        path, {{QStringLiteral("<dd:Name>eth0</dd:Name>"), QStringLiteral("<dd:Name>wifi0</dd:Name>")}});
    // After the edit both adapters are named wifi0, so the expected one is found by its type,
    // which the edit left alone.
    EXPECT_EQ(twins->adapterWithName(QStringLiteral("wifi0")),
              twins->adapterWithType(QStringLiteral("EthernetAdapter")));
    // Without a typed Wi-Fi adapter, the one named wifi0.
    const auto untyped = deviceDocument<TVKVeskWirelessAdapters>(
        path, {{QStringLiteral(">WifiAdapter<"), QStringLiteral(">OtherAdapter<")}});
    EXPECT_EQ(untyped->adapter(), untyped->adapterWithName(QStringLiteral("wifi0")));
    // The comparison above would also hold if both lookups found nothing, so the result is checked
    // for being there too.
    EXPECT_TRUE(untyped->adapter());

    const auto list =
        deviceDocument<TVKVeskWirelessNetworks>(QStringLiteral("/IoMgmt/Adapters/wifi0/WifiNetworks.xml"));
    ASSERT_TRUE(list);
    const auto networks = list->networks();
    // This has to stop the test on a mismatch, since the lines below index the list without a
    // further check.
    ASSERT_EQ(networks.size(), 3);
    EXPECT_EQ(networks[0]->networkName(), QStringLiteral("Home"));
    EXPECT_EQ(networks[0]->encryptionType(), QStringLiteral("WPA2"));
    // The strength is the place of the value within its own range, from 0 to 1: (3 - 0) / (5 - 0)
    // = 0.6.
    EXPECT_DOUBLE_EQ(networks[0]->signalStrength(), 0.6); // 3 of 0..5
    // A value outside its range is not clamped to 1. It gives -1, which no valid value can
    // produce, so callers can tell an unknown strength from a weak one.
    EXPECT_DOUBLE_EQ(networks[1]->signalStrength(), -1);  // 7 is outside 0..5
    // The lower bound is subtracted first, so negative ranges work as well: (-70 + 90) / (-40 +
    // 90) = 20 / 50 = 0.4.
    EXPECT_DOUBLE_EQ(networks[2]->signalStrength(), 0.4); // -70 in -90..-40
    EXPECT_EQ(networks[2]->encryptionType(), QStringLiteral("none"));
    // The encryption type is the text none, not a missing value, so telling whether a network is
    // encrypted takes more than a test for null.
    EXPECT_FALSE(networks[2]->isEncrypted());
    EXPECT_TRUE(networks[2]->BSSID().isNull());
    EXPECT_TRUE(networks[2]->isDiscoverable());
}

TEST(VeskDocumentsTest, ProductConfiguration) {
    const auto product =
        deviceDocument<TVKVeskProductConfiguration>(QStringLiteral("/DevMgmt/ProductConfigDyn.xml"));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->modelName(), QStringLiteral("QZ Tarrow 300")); // family "undefined", base trimmed
    EXPECT_EQ(product->modelDescription(), QStringLiteral("QZ Tarrow 300 Series"));
    EXPECT_EQ(product->serialNumber(), QStringLiteral("SIM0000001"));
    EXPECT_EQ(product->deviceUUID(), QStringLiteral("5A3C1E00-0000-4000-8000-00000000A1B2"));
    EXPECT_EQ(product->productNumber(), QStringLiteral("T3X00A"));
    EXPECT_EQ(product->SKUIdentifier(), QStringLiteral("T3X00A#ABA"));
    EXPECT_EQ(product->serviceIdentifier(), QStringLiteral("20157"));
    // The answer has three states, and this comparison holds only when a value is present and
    // false. An absent answer would not equal false.
    EXPECT_EQ(product->passwordIsSet(), false);
    EXPECT_EQ(product->deviceLanguage(), QStringLiteral("en"));
    EXPECT_EQ(product->controlPanelAccess(), QStringLiteral("unlocked"));
    EXPECT_EQ(product->OOBEPhase(), QStringLiteral("networkSetup"));
    EXPECT_EQ(product->countryAndRegionName(), QStringLiteral("unitedStates"));
    EXPECT_TRUE(product->countryAndRegionNameNoReboot().isNull());
    struct Case {
        const char *text;
        const char *model;
    };
    // Names are trimmed first and then compared with the word undefined in any letter case. Both
    // that word and an empty text mean no model name. In Qt a null string equals an empty one, so
    // these cases do not tell the two apart.
    for (const Case c : {Case{" Undefined\n", nullptr}, Case{"", nullptr}, Case{"  x  ", "x"}})
        EXPECT_EQ(TVKVeskProductConfiguration::validModelForName(QString::fromLatin1(c.text)),
                  c.model ? QString::fromLatin1(c.model) : QString())
            << c.text;
    const auto set =
        deviceDocument<TVKVeskProductConfiguration>(QStringLiteral("/DevMgmt/ProductConfigDyn.xml"),
                                                    {{QStringLiteral(">notSet<"), QStringLiteral(">set<")}});
    EXPECT_EQ(set->passwordIsSet(), true);
    const auto other = deviceDocument<TVKVeskProductConfiguration>(
        QStringLiteral("/DevMgmt/ProductConfigDyn.xml"),
        {{QStringLiteral(">notSet<"), QStringLiteral(">unknown<")}});
    // A text other than set or notSet gives no answer, so an unknown state is not passed off as a
    // device without a password.
    EXPECT_EQ(other->passwordIsSet(), std::nullopt);
}

// Two kinds of capabilities document can describe the Bonjour name: the NetApps one and the
// IoConfig one. TVKVeskBonjourNameInfo takes either and reports the length limit, the names of the
// requests to use and the resource type that a rename is sent to, so callers need not tell the two
// apart.
TEST(VeskDocumentsTest, BonjourNameAndNetApps) {
    const auto caps = deviceDocument<TVKVeskNetApsCapabilities>(QStringLiteral("/DevMgmt/NetAppsCap.xml"));
    const auto config = deviceDocument<TVKVeskNetApsConfiguration>(QStringLiteral("/DevMgmt/NetAppsDyn.xml"));
    ASSERT_TRUE(caps && config);
    EXPECT_TRUE(caps->isBonjourNameChangeSupported());
    EXPECT_EQ(caps->maxBonjourNameLength(), 63);
    EXPECT_EQ(config->bonjourNameForCapabilities(*caps), QStringLiteral("QZ Tarrow 300 [1A2B3C]"));
    EXPECT_EQ(config->bonjourEnabledState(), QStringLiteral("disabled"));
    EXPECT_EQ(config->directPrintState(), QStringLiteral("enabled"));
    EXPECT_TRUE(caps->isBounjourEnablingStateSupported(QStringLiteral("enabled")));
    // A null state and a state the capabilities don't list are both refused, even though the
    // setting itself can be changed.
    EXPECT_FALSE(caps->isBounjourEnablingStateSupported(QString()));
    EXPECT_FALSE(caps->isBounjourEnablingStateSupported(QStringLiteral("auto")));
    EXPECT_TRUE(caps->isDirectPrintStateSupported(QStringLiteral("disabled")));

    // The info object gets a plain pointer, and caps keeps ownership of the document.
    const TVKVeskBonjourNameInfo info(caps.get());
    EXPECT_EQ(info.maxBonjourNameLength(), 63);
    EXPECT_EQ(info.configurationAccessRequestName(), QStringLiteral("NetApsConfiguration"));
    EXPECT_EQ(info.capabilitiesAccessRequestName(), QStringLiteral("NetApsCapabilities"));
    EXPECT_EQ(info.renameOperationResourceType(), QStringLiteral("vesk:qzVeskNetAppsDyn"));
    EXPECT_TRUE(info.isBonjourNameChangeSupported());
    // Null capabilities are accepted and read as no support for a rename, with a length limit of
    // 0.
    EXPECT_FALSE(TVKVeskBonjourNameInfo(nullptr).isBonjourNameChangeSupported());
    EXPECT_EQ(TVKVeskBonjourNameInfo(nullptr).maxBonjourNameLength(), 0);

    // "ReadWrite" allows a rename (any letter case) but no mDNS change (exactly "readWrite").
    const auto mixedCase = deviceDocument<TVKVeskNetApsCapabilities>(
        QStringLiteral("/DevMgmt/NetAppsCap.xml"),
        {{QStringLiteral("access=\"readWrite\" length"), QStringLiteral("access=\"ReadWrite\" length")},
         {QStringLiteral("<nacap:MDNSSupport access=\"readWrite\">"),
          QStringLiteral("<nacap:MDNSSupport access=\"ReadWrite\">")}});
    EXPECT_TRUE(mixedCase->isBonjourNameChangeSupported());
    EXPECT_FALSE(mixedCase->isBounjourEnablingStateSupported(QStringLiteral("enabled")));

    // The IoConfig flavour: a read-only name is read but gives no rename requests.
    const auto ioCaps =
        deviceDocument<TVKVeskIOConfigCapabilities>(QStringLiteral("/IoMgmt/IoConfigCap.xml"));
    const auto ioConfig = deviceDocument<TVKVeskIOConfiguration>(QStringLiteral("/IoMgmt/IoConfigDyn.xml"));
    ASSERT_TRUE(ioCaps && ioConfig);
    EXPECT_EQ(ioConfig->bonjourNameForCapabilities(*ioCaps), QStringLiteral("QZ Tarrow 300 [IoConfig]"));
    const TVKVeskBonjourNameInfo ioInfo(ioCaps.get());
    // The limit is read from the document even when the name can't be changed, so a positive
    // length alone does not mean that a rename is possible.
    EXPECT_EQ(ioInfo.maxBonjourNameLength(), 32);
    EXPECT_FALSE(ioInfo.isBonjourNameChangeSupported());
    // The new text is all lower case, so the IoConfig flavour does not ask for the exact spelling
    // readWrite either.
    const auto writable = deviceDocument<TVKVeskIOConfigCapabilities>(
        QStringLiteral("/IoMgmt/IoConfigCap.xml"),
        {{QStringLiteral("readOnly"), QStringLiteral("readwrite")}});
    const TVKVeskBonjourNameInfo writableInfo(writable.get());
    // These names differ from the NetApps ones above: a rename must go to the document that holds
    // the name on this device.
    EXPECT_EQ(writableInfo.configurationAccessRequestName(), QStringLiteral("IOConfigurationAccess"));
    EXPECT_EQ(writableInfo.capabilitiesAccessRequestName(), QStringLiteral("IOConfigCapabilities"));
    EXPECT_EQ(writableInfo.renameOperationResourceType(), QStringLiteral("vesk:qzVeskIoConfigDyn"));
    EXPECT_TRUE(ioConfig->bonjourNameForConfigurationPath(QString()).isNull());
}

// The manifest leads to the capabilities and the configuration, and the capabilities then decide
// whether the configuration may give out a ticket for a change.
TEST(VeskDocumentsTest, SecureNetApps) {
    const auto manifest =
        deviceDocument<TVKNetAppsSecureManifest>(QStringLiteral("/DevMgmt/NetAppsSecureManifest.xml"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->secureConfigurationPath(),
              QStringLiteral("/DevMgmt/NetAppsSecure/Configuration.xml"));
    EXPECT_EQ(manifest->secureCapabilitiesPath(), QStringLiteral("/DevMgmt/NetAppsSecure/Capabilities.xml"));
    const QString capsPath = QStringLiteral("/DevMgmt/NetAppsSecure/Capabilities.xml");
    const auto caps = deviceDocument<TVKNetAppsSecureCapabilities>(capsPath);
    EXPECT_EQ(caps->supportedAutoWirelessConfigStates(), (QStringList{"enabled", "disabled"}));
    const auto readOnly = deviceDocument<TVKNetAppsSecureCapabilities>(
        capsPath, {{QStringLiteral("access=\"ReadWrite\""), QStringLiteral("access=\"readOnly\"")}});
    // Without write access there is no list of states at all, though the document still names
    // them.
    EXPECT_FALSE(readOnly->supportedAutoWirelessConfigStates());
    const auto config = deviceDocument<TVKNetAppsSecureConfiguration>(
        QStringLiteral("/DevMgmt/NetAppsSecure/Configuration.xml"));
    EXPECT_EQ(config->autoWirelessConfigState(), QStringLiteral("enabled"));
    // A ticket is refused in two separate cases: here the state is valid but the setting is
    // read-only, and on the next line the setting is writable but the state is not among those
    // listed.
    EXPECT_FALSE(config->ticketForChangeAutoWirelessConfigState(QStringLiteral("disabled"), *readOnly));
    EXPECT_FALSE(config->ticketForChangeAutoWirelessConfigState(QStringLiteral("off"), *caps));
    const auto ticket = config->ticketForChangeAutoWirelessConfigState(QStringLiteral("disabled"), *caps);
    ASSERT_TRUE(ticket);
    // The ticket holds just the element that changes, inside the root element, and not a copy of
    // the whole configuration. Both namespaces are declared on the root, although no element in
    // this body uses the dd prefix.
    EXPECT_EQ(
        ticket->XMLData(),
        canonical(
            "<nasdyn:NetAppsSecureDyn xmlns:nasdyn=\"http://schemas.qz.example/nasdyn/2009/06/24\" "
            "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><nasdyn:AutoWirelessConfig>"
            "<nasdyn:State>disabled</nasdyn:State></nasdyn:AutoWirelessConfig></nasdyn:NetAppsSecureDyn>"));
    // The document itself is unchanged.
    EXPECT_EQ(config->autoWirelessConfigState(), QStringLiteral("enabled"));
}
