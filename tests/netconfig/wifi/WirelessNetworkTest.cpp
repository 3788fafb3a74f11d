// Network values: signal, security and band rules of a scanned network, the device's view of a
// network, and the authentication information.
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "netconfig/wifi/TVKWirelessNetwork.h"

#include <gtest/gtest.h>

using namespace pravon;
using Record = TVKWirelessScanRecord;

namespace {

// Signal, band and channel keep the record's defaults, so each test sets what it needs. With both
// lists empty, privacy alone separates an open network from WEP.
Record record(QStringList wpa, QStringList rsn, bool privacy) {
    Record r;
    r.ssid = "Home";
    r.BSSID = QStringLiteral("0a:0b:0c:0d:0e:0f");
    r.wpaKeyManagement = std::move(wpa);
    r.rsnKeyManagement = std::move(rsn);
    r.privacy = privacy;
    return r;
}

} // namespace

TEST(WirelessNetworkTest, SignalAndBand) {
    struct Case {
        int rssi;
        double strength;
    };
    // Strength is (rssi + 120) / 120, so -60 gives 60 / 120 = 0.5. It is not clamped: -130 gives
    // -10 / 120, below zero.
    for (const Case c : {Case{-60, 0.5}, Case{-120, 0.0}, Case{0, 1.0}, Case{-130, -10.0 / 120}}) {
        Record r = record({}, {}, false);
        r.rssi = c.rssi;
        EXPECT_DOUBLE_EQ(TVKWirelessNetwork(r).signalStrength(), c.strength) << c.rssi;
    }
    struct BandCase {
        Record::Band band;
        int channelBand;
        const char *text;
    };
    // Other and Unknown both map to band 0 and share one text, so the two cannot be told apart
    // afterwards.
    for (const BandCase c :
         {BandCase{Record::Band::Band2GHz, 1, "2GHz band"}, BandCase{Record::Band::Band5GHz, -1, "5GHz band"},
          BandCase{Record::Band::Other, 0, "Unknown band"},
          BandCase{Record::Band::Unknown, 0, "Unknown band"}}) {
        Record r = record({}, {}, false);
        r.band = c.band;
        // Channel 36 is a 5 GHz channel but is used for every band here, which shows that the band
        // comes from the record's band field and not from the channel number.
        r.channel = 36;
        const TVKWirelessNetwork network(r);
        EXPECT_EQ(network.channelBand(), c.channelBand);
        EXPECT_EQ(network.channelNumber(), 36);
        EXPECT_TRUE(network.description().endsWith(QLatin1String(c.text)))
            << network.description().toStdString();
    }
    Record noChannel = record({}, {}, false);
    EXPECT_FALSE(TVKWirelessNetwork(noChannel).channelNumber());
    Record hidden = record({}, {}, false);
    hidden.ssid.clear();
    // An empty SSID gives a null name, not an empty one. TVKWirelessNetworkSet leaves such
    // networks out of its groups.
    EXPECT_TRUE(TVKWirelessNetwork(hidden).name().isNull());
    hidden.ibss = true;
    EXPECT_FALSE(TVKWirelessNetwork(hidden).isInfrastructure());
}

TEST(WirelessNetworkTest, SecurityRulesFromKeyManagement) {
    struct Case {
        const char *name;
        Record record;
        // "none" is a real answer, an open network; null means that no type could be chosen.
        const char *vesk; // preferred Vesk encryption type, null for none
        bool encrypted;
        bool enterprise;
        bool defined;
    };
    // The RSN list decides over the WPA list when both are filled, so the mixed network becomes
    // "WPA2". The privacy bit matters for the two rows without key management: unset is open, set
    // is WEP.
    const Case cases[] = {
        {"open", record({}, {}, false), "none", false, false, true},
        {"WEP", record({}, {}, true), "WEP", true, false, true},
        {"WPA personal", record({"wpa-psk"}, {}, true), "WPA_PSK", true, false, true},
        {"WPA2 personal", record({}, {"wpa-psk"}, true), "WPA2", true, false, true},
        {"WPA/WPA2 mixed", record({"wpa-psk"}, {"wpa-psk"}, true), "WPA2", true, false, true},
        // WPA3 personal and the transition mode ask a pass phrase: nearest is WPA2 personal.
        {"WPA3 personal", record({}, {"sae"}, true), "WPA2", true, false, true},
        {"WPA3 transition", record({}, {"wpa-psk", "sae"}, true), "WPA2", true, false, true},
        // Opportunistic wireless encryption asks no password: nearest is an open network.
        {"OWE", record({}, {"owe"}, true), "none", false, false, true},
        {"dynamic WEP", record({"ieee8021x"}, {}, true), "WEP", true, false, true},
        {"WPA enterprise", record({"wpa-eap"}, {}, true), "WPA_Enterprise", true, true, true},
        {"WPA2 enterprise", record({}, {"wpa-eap"}, true), "WPA2_Enterprise", true, true, true},
        {"WPA3 enterprise", record({}, {"wpa-eap-sha256"}, true), "WPA2_Enterprise", true, true, true},
        // A suite the table does not know: no mode, undefined, counted as enterprise.
        {"unknown suite", record({}, {"wpa-foo"}, true), nullptr, false, true, false},
    };
    for (const Case &c : cases) {
        const TVKWirelessNetwork network(c.record);
        // Qt treats a null and an empty QString as equal, so this comparison accepts either where
        // no type is expected.
        EXPECT_EQ(network.preferredVeskEncryptionType(), c.vesk ? QString::fromLatin1(c.vesk) : QString())
            << c.name;
        // Encryption follows the recognised modes, not the privacy bit: OWE and the unknown suite
        // both have the bit set and still count as not encrypted.
        EXPECT_EQ(network.isEncrypted(), c.encrypted) << c.name;
        EXPECT_EQ(network.isEnterprise(), c.enterprise) << c.name;
        EXPECT_EQ(network.isSecurityModelDefined(), c.defined) << c.name;
    }
    // One network can carry several modes at once: the exact one and the broader personal mode
    // that covers it.
    const TVKWirelessNetwork mixed(record({"wpa-psk"}, {"wpa-psk"}, true));
    EXPECT_TRUE(mixed.securityModes().contains(TVKWirelessNetwork::SecurityWPAPersonalMixed));
    EXPECT_TRUE(mixed.securityModes().contains(TVKWirelessNetwork::SecurityPersonal));
    EXPECT_EQ(mixed.localizedEncryptionType(), QStringLiteral("WPA2 Personal")) << "the English text, not the key";
    EXPECT_EQ(TVKWirelessNetwork(record({}, {}, true)).localizedEncryptionType(), QStringLiteral("WEP"));
}

TEST(WirelessNetworkTest, VeskNetworkOfAScannedNetwork) {
    Record r = record({}, {"wpa-psk"}, true);
    // C3 A9 is the UTF-8 form of é, so the name has four characters but five bytes.
    r.ssid = "Caf\xc3\xa9";
    r.rssi = -60;
    const auto vesk = TVKWirelessNetwork(r).VeskNetwork();
    // The SSID is the name's bytes in upper-case hexadecimal: 43 61 66 for "Caf", then C3 A9. The
    // readable text is kept separately in networkName().
    EXPECT_EQ(vesk->SSID(), QStringLiteral("436166C3A9"));
    EXPECT_EQ(vesk->networkName(), QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(vesk->BSSID(), r.BSSID);
    EXPECT_DOUBLE_EQ(vesk->signalStrength(), 0.5);
    EXPECT_EQ(vesk->encryptionType(), QStringLiteral("WPA2"));
    EXPECT_EQ(vesk->communicationMode(), QStringLiteral("infrastructure"));
    EXPECT_TRUE(vesk->isDiscoverable());
    // The network is built anew from the changed record; an independent (IBSS) network is reported
    // as ad hoc.
    r.ibss = true;
    EXPECT_EQ(TVKWirelessNetwork(r).VeskNetwork()->communicationMode(), QStringLiteral("adHoc"));
}

// The device is given the name's own bytes, UTF-8 or not (a Latin-1 name, a lone continuation
// byte, a NUL inside), never the text shown for them.
TEST(WirelessNetworkTest, VeskNetworkCarriesTheRawNameBytes) {
    struct Row {
        // The name is held as bytes because a QString could not keep a lone E9 or 80 unchanged.
        // The row with a NUL needs its explicit length of 3, or the name would end after "a".
        QByteArray ssid;
        const char *hex;
    } rows[] = {
        {QByteArray("Caf\xe9"), "436166E9"},
        {QByteArray("\x80\xff"), "80FF"},
        {QByteArray("a\0b", 3), "610062"},
        {QByteArray("Home"), "486F6D65"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.hex);
        Record r = record({}, {"wpa-psk"}, true);
        r.ssid = row.ssid;
        const auto vesk = TVKWirelessNetwork(r).VeskNetwork();
        // Decoding to text and encoding again would turn E9 into the replacement character's EF BF
        // BD, and this comparison would fail.
        EXPECT_EQ(vesk->SSID(), QString::fromLatin1(row.hex));
    }
}

TEST(WirelessNetworkTest, KeychainLookupUsesTheNameBytes) {
    // The lookup records here what it was asked for. It captures this variable by reference, so it
    // must not be used after the test ends.
    QByteArray asked;
    const auto lookup = [&](const QByteArray &ssid) -> std::optional<QString> {
        asked = ssid;
        return QStringLiteral("secret");
    };
    // The network is open, yet the lookup is still made: the security type does not gate it.
    EXPECT_EQ(TVKWirelessNetwork(record({}, {}, false)).requestKeychainForPassword(lookup),
              QStringLiteral("secret"));
    EXPECT_EQ(asked, QByteArray("Home"));
    Record hidden = record({}, {}, false);
    hidden.ssid.clear();
    // The lookup would answer "secret" to any bytes, so the missing value comes from the network
    // having no name, not from a failed search.
    EXPECT_FALSE(TVKWirelessNetwork(hidden).requestKeychainForPassword(lookup));
}

TEST(WirelessNetworkTest, VeskWirelessNetworkTypes) {
    struct Case {
        const char *type;
        bool encrypted, defined, wpa, wep, enterprise;
        const char *authorization;
    };
    // A null type counts as "none", a defined open network, while "unknown" is undefined and not
    // encrypted. The WPA flag covers the personal types only; enterprise types have their own
    // flag. WPA_PSK_or_WPA2 is a WPA network without a preferred authorization, because the type
    // leaves the version open.
    const Case cases[] = {
        {nullptr, false, true, false, false, false, nullptr},
        {"none", false, true, false, false, false, nullptr},
        {"unknown", false, false, false, false, false, nullptr},
        {"WEP", true, true, false, true, false, nullptr},
        {"WPA_PSK", true, true, true, false, false, "autoWPA"},
        {"WPA2", true, true, true, false, false, "WPA2"},
        {"WPA_PSK_or_WPA2", true, true, true, false, false, nullptr},
        {"WPA_Enterprise", true, true, false, false, true, "WPA"},
        {"WPA2_Enterprise", true, true, false, false, true, "WPA2"},
    };
    for (const Case &c : cases) {
        // Only the type changes between rows. The SSID is hexadecimal, and 4869 spells "Hi".
        const TVKVeskWirelessNetwork n(QStringLiteral("4869"), {}, -1,
                                       c.type ? QString::fromLatin1(c.type) : QString(),
                                       QStringLiteral("infrastructure"), true);
        const char *name = c.type ? c.type : "null";
        // A null type reads back as "none", so callers see a type name in either case.
        EXPECT_EQ(n.encryptionType(), c.type ? QString::fromLatin1(c.type) : QStringLiteral("none")) << name;
        EXPECT_EQ(n.isEncrypted(), c.encrypted) << name;
        EXPECT_EQ(n.isSecurityModelDefined(), c.defined) << name;
        EXPECT_EQ(n.isWPANetwork(), c.wpa) << name;
        EXPECT_EQ(n.isWEPNetwork(), c.wep) << name;
        EXPECT_EQ(n.isEnterprise(), c.enterprise) << name;
        EXPECT_EQ(n.preferredWPAAuthorization(),
                  c.authorization ? QString::fromLatin1(c.authorization) : QString())
            << name;
    }
    EXPECT_EQ(TVKVeskWirelessNetwork::localizedEncryptionForType(QStringLiteral("WPA_PSK")),
              QStringLiteral("WPA Personal"));
    // "WPA" is accepted beside "WPA_PSK" and gives the same text, although it is not among the
    // types of the table above.
    EXPECT_EQ(TVKVeskWirelessNetwork::localizedEncryptionForType(QStringLiteral("WPA")),
              QStringLiteral("WPA Personal"));
    EXPECT_EQ(TVKVeskWirelessNetwork::localizedEncryptionForType(QStringLiteral("WPA_PSK_or_WPA2")),
              QStringLiteral("WPA/WPA2 Personal"));
    EXPECT_EQ(TVKVeskWirelessNetwork::localizedEncryptionForType(QStringLiteral("WEP")),
              QStringLiteral("WEP"));
    // A missing type gives an empty text here, unlike encryptionType(), which turns it into
    // "none".
    EXPECT_EQ(TVKVeskWirelessNetwork::localizedEncryptionForType(QString()), QString());
    // G is not a hexadecimal digit, so the SSID cannot be decoded and the name is null, with no
    // partial "H" from the valid first pair.
    const TVKVeskWirelessNetwork bad(QStringLiteral("48G9"), {}, -1, {}, QStringLiteral("adHoc"), false);
    EXPECT_TRUE(bad.networkName().isNull());
    EXPECT_FALSE(bad.hasInfrastructureCommunicationMode());
}

TEST(WirelessNetworkTest, AuthenticationInfo) {
    using namespace TVKWirelessAuthenticationInfo;
    // Each builder is checked through its matching reader, so the test does not depend on the keys
    // used in the map.
    const QVariantMap wpa = com_qz_tarvik_authenticationInfoWithWPAPassPhrase(QStringLiteral("pass phrase"));
    EXPECT_EQ(com_qz_tarvik_WPAPassPhrase(wpa), QStringLiteral("pass phrase"));
    // Asking for the other kind of secret gives no value, so a caller can tell from the map alone
    // whether it holds a pass phrase or WEP keys.
    EXPECT_FALSE(com_qz_tarvik_WEPKeys(wpa));
    const QVariantMap wep = com_qz_tarvik_authenticationInfoWithWEPKeys({QStringLiteral("abcde")});
    EXPECT_EQ(com_qz_tarvik_WEPKeys(wep), QStringList{QStringLiteral("abcde")});
    EXPECT_FALSE(com_qz_tarvik_WPAPassPhrase(wep));
    // An empty map is valid input and simply holds no pass phrase.
    EXPECT_FALSE(com_qz_tarvik_WPAPassPhrase({}));
}
