// Wireless-profile tickets from the simulated device's profile and capabilities, compared as
// canonical XML, and the order of the WPA candidates.
#include "DeviceDocuments.h"

#include "netconfig/vesk/TVKVeskWirelessProfile.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"

#include <QRegularExpression>

using namespace pravon;
using namespace pravon::test;
using namespace pravon::TVKWirelessAuthenticationInfo;

namespace {

// These are files below the device folder, read from disk by deviceText, hence the .xml ending on
// the profile, which its request path lacks. The tests here send no requests.
const QString kCaps = QStringLiteral("/IoMgmt/IoMgmtCap.xml");
const QString kProfile = QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active.xml");
const QString kHome = QStringLiteral("486F6D65"); // "Home"

// The device's capabilities with the encryption-type and authentication-mode lists replaced;
// nullopt drops the list's element altogether.
std::shared_ptr<TVKVeskIOManagementCapabilities> capsWith(const std::optional<QStringList> &types,
                                                          const std::optional<QStringList> &modes) {
    // Starts from the unchanged file on each call, so one variant never carries over into the
    // next.
    QString text = QString::fromUtf8(deviceText(kCaps));
    // A missing list and an empty one differ: nullopt leaves the block empty and so removes the
    // element, while an empty list writes the element with no children.
    const auto replaceBlock = [&](const QString &element, const QString &child,
                                  const std::optional<QStringList> &values) {
        QString block;
        if (values) {
            // The access attribute has to be written back as readWrite, because an encryption list
            // marked readOnly makes the profile refuse to build tickets.
            block = QStringLiteral("<iocap:%1 access=\"readWrite\">").arg(element);
            for (const QString &v : *values)
                block += QStringLiteral("<wifi:%1>%2</wifi:%1>").arg(child, v);
            block += QStringLiteral("</iocap:%1>").arg(element);
        }
        // The dot must match line breaks, as the element can span several lines. The match is
        // greedy and runs to the last closing tag of that name, so it relies on the element
        // occurring once. The blank after the name requires an attribute in the opening tag.
        const QRegularExpression expression(QStringLiteral("<iocap:%1 .*</iocap:%1>").arg(element),
                                            QRegularExpression::DotMatchesEverythingOption);
        // Without a match the replacement would change nothing, and the case would be tested
        // against the device's own list.
        EXPECT_TRUE(text.contains(expression)) << element.toStdString();
        text.replace(expression, block);
    };
    replaceBlock(QStringLiteral("EncryptionTypeSupport"), QStringLiteral("EncryptionType"), types);
    replaceBlock(QStringLiteral("AuthenticationModeSupport"), QStringLiteral("AuthenticationMode"), modes);
    return VKXMLDocument::documentWithData<TVKVeskIOManagementCapabilities>(text.toUtf8()).value();
}

// A null type becomes a null QString, which stands for a network that names no encryption. The
// SSID, address and signal value are the same for each network, so only type and mode vary between
// cases.
TVKVeskWirelessNetwork network(const char *type, const char *mode = "infrastructure") {
    return TVKVeskWirelessNetwork(kHome, QStringLiteral("0a0b0c0d0e01"), 0.6, QString::fromLatin1(type),
                                  QString::fromLatin1(mode), true);
}

// The ticket as the device reads it: its serialised form parsed again.
VKXMLDocumentPtr asSent(const TVKVeskWirelessProfilePtr &ticket) {
    // Going through the serialised text means that the checks see what is written out, including
    // its namespaces, and not the nodes in memory.
    return VKXMLDocument::documentWithData(ticket->XMLData()).value();
}

// Returns the text of the node found for the expression, or a null string if there is none.
// Expressions without leading slashes start at the io:Profile root; those with "//" search the
// whole document.
QString text(const TVKVeskWirelessProfilePtr &ticket, const char *expression) {
    const auto document = asSent(ticket); // held while its node is read
    const auto node = document->rootElement()->nodeForXPath(QString::fromLatin1(expression));
    return node ? node->stringValue() : QString();
}

// Wraps the expected Wi-Fi profile content in the elements and namespaces of a ticket. Passing it
// through canonical lets the result be compared byte for byte with a ticket's XMLData, and a
// typing error in the expected XML shows up as "unparsable: ".
QByteArray ticketXML(const QString &wifiProfileContent) {
    return canonical(
        ("<io:Profile xmlns:io=\"http://schemas.qz.example/io/2009/04/08\" "
         "xmlns:wifi=\"http://schemas.qz.example/wifi/2009/06/26\" "
         "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><io:AdapterProfile><io:WifiProfile>" +
         wifiProfileContent + "</io:WifiProfile></io:AdapterProfile></io:Profile>")
            .toUtf8());
}

} // namespace

// Compares one whole ticket, so that an extra, missing or misplaced element is noticed, where the
// later tests pick out single values.
TEST(ProfileTicketsTest, WPATicketInFull) {
    const auto profile = deviceDocument<TVKVeskWirelessProfile>(kProfile);
    const auto caps = deviceDocument<TVKVeskIOManagementCapabilities>(kCaps);
    ASSERT_TRUE(profile && caps);
    EXPECT_EQ(profile->frequencyBand(), QStringLiteral("2.4GHz"));
    const auto tickets = profile->profilesForNetwork(
        network("WPA2"), com_qz_tarvik_authenticationInfoWithWPAPassPhrase("pass phrase 1"), *caps);
    ASSERT_TRUE(tickets);
    // Two candidates for the one type WPA2, differing in authentication mode. The first, compared
    // below, carries WPA_PSK.
    ASSERT_EQ(tickets->size(), 2);
    // The profile keeps only the Wi-Fi profile's four values; the key information follows them.
    // The device's RSN encryptions [TKIP, AES] give AES; its authorizations hold the network's WPA2.
    EXPECT_EQ(
        tickets->first()->XMLData(),
        ticketXML(
            "<wifi:SSID>486F6D65</wifi:SSID><wifi:CommunicationMode>infrastructure</wifi:CommunicationMode>"
            "<wifi:EncryptionType>WPA2</wifi:EncryptionType><wifi:AuthenticationMode>WPA_PSK</"
            "wifi:AuthenticationMode>"
            "<io:KeyInfo><io:WpaPassPhraseInfo><wifi:PassPhrase>70617373207068726173652031</wifi:PassPhrase>"
            "<wifi:RsnEncryption>AES</wifi:RsnEncryption><wifi:RsnAuthorization>WPA2</wifi:RsnAuthorization>"
            "</io:WpaPassPhraseInfo></io:KeyInfo>"));
    // The profile document itself is unchanged.
    EXPECT_EQ(text(profile, "io:AdapterProfile/io:WifiProfile/wifi:EncryptionType"), QStringLiteral("none"));
    // The ticket above has no io:ProfileInfo, yet the source still has it. The elements are thus
    // dropped from a copy, which lets one profile serve for several calls.
    EXPECT_TRUE(profile->rootElement()->nodeForXPath(QStringLiteral("io:ProfileInfo")));
}

// Each row replaces the two lists in the device's capabilities and states the exact sequence of
// encryption type and authentication mode. The sequence matters because the session offers the
// candidates in this order until one is accepted.
TEST(ProfileTicketsTest, WPACandidateOrderTable) {
    using Pairs = QList<std::pair<QString, QString>>;
    const QStringList both{"WPA_PSK", "WPA2"};
    // For the two lists, nullopt means that the device does not state them; for the expected
    // pairs, it means that no tickets are returned at all.
    struct Case {
        const char *name;
        const char *type;
        std::optional<QStringList> types;
        std::optional<QStringList> modes;
        std::optional<Pairs> expected;
    };
    // A mixed network puts the pairs with equal type and mode first, then the crossed ones, and
    // AESOrTKIP last: WPA_PSK/WPA_PSK, WPA2/WPA2, WPA_PSK/WPA2, WPA2/WPA_PSK. A plain WPA2 network
    // keeps to its own type and takes mode WPA_PSK before WPA2. A missing modes list counts as
    // both modes, and a missing types list as the network's own type. Values that are not WPA,
    // such as "open" or WEP, are left out, and if nothing remains there is no ticket.
    const Case cases[] = {
        {"own type listed, two modes", "WPA2", QStringList{"none", "WEP", "WPA_PSK", "WPA2"}, both,
         Pairs{{"WPA2", "WPA_PSK"}, {"WPA2", "WPA2"}}},
        {"mixed network, two types and two modes", "WPA_PSK_or_WPA2", QStringList{"none", "WPA_PSK", "WPA2"},
         both, Pairs{{"WPA_PSK", "WPA_PSK"}, {"WPA2", "WPA2"}, {"WPA_PSK", "WPA2"}, {"WPA2", "WPA_PSK"}}},
        {"three types, no modes list", "WPA_PSK_or_WPA2", QStringList{"WPA_PSK", "WPA2", "AESOrTKIP"},
         std::nullopt,
         Pairs{{"WPA_PSK", "WPA_PSK"},
               {"WPA2", "WPA2"},
               {"WPA_PSK", "WPA2"},
               {"WPA2", "WPA_PSK"},
               {"AESOrTKIP", "WPA_PSK"},
               {"AESOrTKIP", "WPA2"}}},
        {"no types list, one mode", "WPA_PSK", std::nullopt, QStringList{"open", "WPA2"},
         Pairs{{"WPA_PSK", "WPA2"}}},
        {"types in the device's order are taken in ours", "WPA_PSK_or_WPA2",
         QStringList{"AESOrTKIP", "WPA_PSK"}, QStringList{"WPA_PSK"},
         Pairs{{"WPA_PSK", "WPA_PSK"}, {"AESOrTKIP", "WPA_PSK"}}},
        {"no WPA type", "WPA2", QStringList{"none", "WEP"}, both, std::nullopt},
        {"no WPA mode", "WPA2", QStringList{"WPA2"}, QStringList{"open"}, std::nullopt},
    };
    const auto profile = deviceDocument<TVKVeskWirelessProfile>(kProfile);
    for (const Case &c : cases) {
        // The capabilities are a temporary that lives until the end of this statement, so the
        // tickets are checked afterwards without them.
        const auto tickets = profile->profilesForNetwork(
            network(c.type), com_qz_tarvik_authenticationInfoWithWPAPassPhrase("secret12"),
            *capsWith(c.types, c.modes));
        // Both sides are reduced to whether a value exists, so refused rows are checked too. It is
        // fatal because the expected pairs are dereferenced further down.
        ASSERT_EQ(bool(tickets), bool(c.expected)) << c.name;
        if (!tickets)
            continue;
        Pairs pairs;
        for (const auto &ticket : *tickets) {
            pairs.append({text(ticket, "io:AdapterProfile/io:WifiProfile/wifi:EncryptionType"),
                          text(ticket, "io:AdapterProfile/io:WifiProfile/wifi:AuthenticationMode")});
            // Every candidate carries the key information once.
            const auto sent = asSent(ticket);
            // The search covers the whole document, so key information added twice, or placed
            // outside the Wi-Fi profile, would be counted as well.
            EXPECT_EQ(sent->rootElement()->nodesForXPath(QStringLiteral("//io:KeyInfo")).value().size(), 1)
                << c.name;
        }
        // List equality covers the number of candidates and their order as well as the values.
        EXPECT_EQ(pairs, *c.expected) << c.name;
    }
}

// Covers the networks without a pass phrase: an open one gets a ticket without key information,
// and a WEP one gets its keys in the form, order and bit depth that the ticket needs.
TEST(ProfileTicketsTest, OpenAndWEPTickets) {
    const auto profile = deviceDocument<TVKVeskWirelessProfile>(kProfile);
    const auto caps = deviceDocument<TVKVeskIOManagementCapabilities>(kCaps);
    // With neither a type nor authentication information, the ticket falls back to encryption
    // "none" and mode "open".
    const auto open = profile->profilesForNetwork(network(nullptr), {}, *caps);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->size(), 1);
    EXPECT_EQ(
        open->first()->XMLData(),
        ticketXML(
            "<wifi:SSID>486F6D65</wifi:SSID><wifi:CommunicationMode>infrastructure</wifi:CommunicationMode>"
            "<wifi:EncryptionType>none</wifi:EncryptionType><wifi:AuthenticationMode>open</"
            "wifi:AuthenticationMode>"));
    // "none" listed without "open": no ticket.
    EXPECT_FALSE(profile->profilesForNetwork(network("none"), {},
                                             *capsWith(QStringList{"none"}, QStringList{"WPA2"})));

    // 26 hexadecimal digits travel upper-cased as WEP104; the device's index "auto" is chosen.
    const auto hexKeys =
        profile->profilesForNetwork(network("WEP"),
                                    com_qz_tarvik_authenticationInfoWithWEPKeys(
                                        {QString(13, 'a') + QString(13, 'F'), "0123456789abcdef0123456789"}),
                                    *caps);
    ASSERT_TRUE(hexKeys);
    // Each key has 26 digits of 4 bits, which makes 104. The array index counts from 1 in the
    // order in which the keys were passed. The infrastructure network gets openThenShared here,
    // while the ad hoc one below gets open.
    EXPECT_EQ(
        hexKeys->first()->XMLData(),
        ticketXML(
            "<wifi:SSID>486F6D65</wifi:SSID><wifi:CommunicationMode>infrastructure</wifi:CommunicationMode>"
            "<wifi:EncryptionType>WEP</wifi:EncryptionType>"
            "<wifi:AuthenticationMode>openThenShared</wifi:AuthenticationMode>"
            "<io:KeyInfo><io:WepKeys>"
            "<io:WepKey><wifi:WepKey>AAAAAAAAAAAAAFFFFFFFFFFFFF</wifi:WepKey><wifi:WepArrayIndex>1</"
            "wifi:WepArrayIndex></io:WepKey>"
            "<io:WepKey><wifi:WepKey>0123456789ABCDEF0123456789</wifi:WepKey><wifi:WepArrayIndex>2</"
            "wifi:WepArrayIndex></io:WepKey>"
            "<wifi:WepKeyIndex>auto</wifi:WepKeyIndex><wifi:WepBitDepth>WEP104</wifi:WepBitDepth>"
            "</io:WepKeys></io:KeyInfo>"));
    struct Case {
        const char *key;
        const char *sent;
        const char *depth;
    };
    // A key of 10 or 26 hexadecimal digits is taken as it is, in upper case. Other keys are text,
    // with each character written as two digits. So "abcde", though made of hexadecimal letters,
    // is text because it has 5 characters, and becomes 6162636465. The depth follows the length: 5
    // and 8 characters give WEP40, 13 and 16 give WEP104.
    const Case keys[] = {
        {"abcdefghijklm", "6162636465666768696A6B6C6D", "WEP104"}, // 13 characters: text, hex-encoded
        {"abcde", "6162636465", "WEP40"},
        {"0a1b2c3d4e", "0A1B2C3D4E", "WEP40"},
        {"abcdefgh", "6162636465666768", "WEP40"},
        {"abcdefghijklmnop", "6162636465666768696A6B6C6D6E6F70", "WEP104"},
    };
    for (const Case &c : keys) {
        const auto tickets = profile->profilesForNetwork(
            network("WEP", "adHoc"), com_qz_tarvik_authenticationInfoWithWEPKeys({c.key}), *caps);
        ASSERT_TRUE(tickets) << c.key;
        const auto &ticket = tickets->first();
        // The prefix matters: io:WepKey is the wrapper around the key and its index, while
        // wifi:WepKey holds the key alone.
        EXPECT_EQ(text(ticket, "//wifi:WepKey"), QString::fromLatin1(c.sent)) << c.key;
        EXPECT_EQ(text(ticket, "//wifi:WepBitDepth"), QString::fromLatin1(c.depth)) << c.key;
        // The same capabilities gave openThenShared for the infrastructure network, so the mode
        // depends on the network's communication mode too.
        EXPECT_EQ(text(ticket, "//wifi:AuthenticationMode"), QStringLiteral("open")) << c.key;
    }
}

// Each refusal changes one thing against a combination that works elsewhere in these tests, so
// that the result can be traced to that change.
TEST(ProfileTicketsTest, RefusedTickets) {
    const auto profile = deviceDocument<TVKVeskWirelessProfile>(kProfile);
    const auto caps = deviceDocument<TVKVeskIOManagementCapabilities>(kCaps);
    // 64 hexadecimal digits are a raw key: never hex-encoded again into a pass phrase.
    const QString rawKey = QString(QStringLiteral("0123456789abcdef")).repeated(4);
    // The 16 digits repeated 4 times make 64. One digit fewer, as checked below, is accepted as a
    // pass phrase.
    EXPECT_FALSE(profile->profilesForNetwork(
        network("WPA2"), com_qz_tarvik_authenticationInfoWithWPAPassPhrase(rawKey), *caps));
    // The key information is refused by the capabilities themselves, so the refusal does not
    // depend on the choice of encryption type and mode.
    EXPECT_FALSE(caps->keyInfoForWirelessNetwork(network("WPA2"),
                                                 com_qz_tarvik_authenticationInfoWithWPAPassPhrase(rawKey)));
    // 63 characters are a pass phrase.
    EXPECT_TRUE(profile->profilesForNetwork(
        network("WPA2"), com_qz_tarvik_authenticationInfoWithWPAPassPhrase(rawKey.left(63)), *caps));
    // Enterprise networks, unchangeable encryption, and a profile of two adapter profiles.
    EXPECT_FALSE(profile->profilesForNetwork(network("WPA2_Enterprise"), {}, *caps));
    // Only the access attribute changes and the listed types stay, so the refusal comes from the
    // attribute and not from a missing type.
    const auto readOnly = deviceDocument<TVKVeskIOManagementCapabilities>(
        kCaps, {{QStringLiteral("<iocap:EncryptionTypeSupport access=\"readWrite\">"),
                 QStringLiteral("<iocap:EncryptionTypeSupport access=\"readOnly\">")}});
    EXPECT_FALSE(profile->profilesForNetwork(
        network("WPA2"), com_qz_tarvik_authenticationInfoWithWPAPassPhrase("secret12"), *readOnly));
    // Puts an empty second io:AdapterProfile beside the existing one, which leaves it undecided
    // which of them the ticket should be built from.
    const auto twice = deviceDocument<TVKVeskWirelessProfile>(
        kProfile,
        {{QStringLiteral("<io:ProfileInfo>"), QStringLiteral("<io:AdapterProfile/><io:ProfileInfo>")}});
    // An open network needs no key and gets a ticket from the unchanged profile, so the doubled
    // element is the only cause of the refusal.
    EXPECT_FALSE(twice->profilesForNetwork(network(nullptr), {}, *caps));
    // The preparation step refuses the same profile when called directly, before capabilities or
    // keys come into play.
    EXPECT_FALSE(twice->prepareProfileTicket(network(nullptr)));
}

TEST(ProfileTicketsTest, SingleTicketBuilder) {
    const auto profile = deviceDocument<TVKVeskWirelessProfile>(kProfile);
    const auto caps = deviceDocument<TVKVeskIOManagementCapabilities>(kCaps);
    // For a mixed network, the single ticket matches the first pair of the candidate table,
    // WPA_PSK with WPA_PSK.
    const auto ticket = profile->profileForNetwork(
        network("WPA_PSK_or_WPA2"), com_qz_tarvik_authenticationInfoWithWPAPassPhrase("secret12"), *caps);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(text(ticket, "//wifi:EncryptionType"), QStringLiteral("WPA_PSK"));
    EXPECT_EQ(text(ticket, "//wifi:AuthenticationMode"), QStringLiteral("WPA_PSK"));
    EXPECT_EQ(text(ticket, "//wifi:PassPhrase"), QStringLiteral("7365637265743132"));
    // The device lists the type WPA2 but not the mode WPA_PSK. The single builder then returns
    // nothing and does not fall back to the mode WPA2, so a caller that needs this pair has to use
    // the candidate list.
    EXPECT_FALSE(profile->profileForNetwork(network("WPA2"),
                                            com_qz_tarvik_authenticationInfoWithWPAPassPhrase("secret12"),
                                            *capsWith(QStringList{"WPA2"}, QStringList{"WPA2"})));
}
