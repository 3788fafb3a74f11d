// The maker's information element and the setup-network names, from byte strings as beacons
// carry them.
#include "netconfig/wifi/TVKInformationElementsParser.h"
#include "netconfig/wifi/TVKSnapjoinNetworkNameParser.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

// These three bytes must equal the parser's built-in default, which ChannelTable compares with
// them.
const QByteArray kOUI = QByteArray::fromHex("0A517E");

// One type byte, one length byte, then the value: tlv(3, "abc") gives 03 03 61 62 63. The length
// must fit in a byte, so a value may hold at most 255 bytes.
QByteArray tlv(quint8 type, const QByteArray &value) {
    return QByteArray(1, char(type)) + QByteArray(1, char(value.size())) + value;
}

// Type 221 is the vendor-specific element of 802.11. Its body starts with the OUI, followed by
// sub-elements in the same type-length-value layout. Passing another OUI makes a foreign element.
QByteArray vendor(const QByteArray &subElements, const QByteArray &oui = kOUI) {
    return tlv(221, oui + subElements);
}

const QByteArray kUUID = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
// Type 0 appears twice with different meanings: outside it is the SSID, inside the vendor element
// it is the four flag bytes. Inside, 3 is the model, 5 the serial number, 6 the UUID and 11 the
// channel bits.
const QByteArray kFull =
    tlv(0, "Setup") + tlv(48, QByteArray(20, 'r')) + // SSID and an RSN element
    vendor(tlv(0, QByteArray::fromHex("0000001A")) + tlv(3, "Tarrow 300") + tlv(5, "CN12345678") +
           tlv(6, kUUID) + tlv(11, QByteArray::fromHex("00800003")));

std::shared_ptr<TVKInformationElementsParser> parse(const QByteArray &data) {
    return std::make_shared<TVKInformationElementsParser>(data, kOUI);
}

// Texts count as missing only when null. One field with a value is enough to make this false.
bool noFields(const TVKInformationElementsParser &p) {
    return !p.STAIsConfigured() && !p.STAIsConnected() && !p.USBIsConnected() &&
           p.deviceModelName().isNull() && p.deviceSerialNumber().isNull() && !p.deviceUUID() &&
           !p.supports5GHzNetwork() && !p.supported5GHzChannels();
}

} // namespace

TEST(InformationElementsTest, ReadsTheMakersElement) {
    const auto p = parse(kFull);
    EXPECT_EQ(p->data(), kFull);
    // The flag bytes 00 00 00 1A are read with the last byte lowest: 0x1A is 0x10 + 0x08 + 0x02,
    // which leaves 0x04 clear.
    EXPECT_EQ(p->STAIsConfigured(), true);     // 0x02
    EXPECT_EQ(p->STAIsConnected(), false);     // 0x04
    EXPECT_EQ(p->supports5GHzNetwork(), true); // 0x08
    EXPECT_EQ(p->USBIsConnected(), true);      // 0x10
    EXPECT_EQ(p->deviceModelName(), QStringLiteral("Tarrow 300"));
    EXPECT_EQ(p->deviceSerialNumber(), QStringLiteral("CN12345678"));
    ASSERT_TRUE(p->deviceUUID());
    EXPECT_EQ(p->deviceUUID()->stringRepresentation(),
              QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));
    // Bits 0, 1 and 23.
    EXPECT_EQ(p->supported5GHzChannels(), (QList<int>{34, 36, 149}));
}

TEST(InformationElementsTest, MalformedAndForeignInputTable) {
    struct Case {
        const char *name;
        QByteArray data;
        bool anyField;
    };
    // Several rows append something to kFull, which yields fields by itself, so they show that one
    // bad tail discards the whole list. DD05 announces five bytes where three follow. The
    // oversized list is well formed, but its 40 elements of 257 bytes add 10280 bytes. The cut
    // inner element announces eight bytes where three follow, and the good model before it is lost
    // too.
    const Case cases[] = {
        {"empty", {}, false},
        {"last element cut short", kFull + QByteArray::fromHex("DD05") + kOUI, false},
        {"lone header byte at the end", kFull + QByteArray(1, char(221)), false},
        {"another maker's OUI", vendor(tlv(3, "Tarrow"), QByteArray::fromHex("0A517F")), false},
        {"vendor body shorter than 4 bytes", tlv(221, kOUI), false},
        {"inner element cut short", vendor(tlv(3, "Tarrow") + QByteArray::fromHex("0508") + "CN1"), false},
        {"other element types only", tlv(0, "QZ-Setup") + tlv(1, QByteArray::fromHex("82848b96")), false},
        {"oversized list", kFull + tlv(7, QByteArray(255, 'x')).repeated(40), false},
        {"good element", kFull, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!noFields(*parse(c.data)), c.anyField) << c.name;
}

TEST(InformationElementsTest, SubElementValueRules) {
    // Flags of another length than 4 are ignored.
    for (const char *flags : {"000002", "0000000200"})
        EXPECT_TRUE(noFields(*parse(vendor(tlv(0, QByteArray::fromHex(flags)))))) << flags;
    // A UUID of another length than 16 gives none.
    EXPECT_FALSE(parse(vendor(tlv(6, kUUID.left(15))))->deviceUUID());
    // Texts end at the first zero byte; empty or zero-led texts give none.
    EXPECT_EQ(parse(vendor(tlv(3, QByteArray("Tarrow\0junk", 11))))->deviceModelName(),
              QStringLiteral("Tarrow"));
    // The length is given explicitly because a plain C string would end at the leading zero.
    EXPECT_TRUE(parse(vendor(tlv(3, QByteArray("\0Tarrow", 7))))->deviceModelName().isNull());
    EXPECT_TRUE(parse(vendor(tlv(5, {})))->deviceSerialNumber().isNull());
    // The byte FF cannot occur in UTF-8, and it voids the whole text, not just the one character.
    EXPECT_TRUE(parse(vendor(tlv(5, "CN\xff")))->deviceSerialNumber().isNull());
    // Channels: fewer than 4 bytes or no known bit give none; bits 28 to 31 are ignored.
    EXPECT_FALSE(parse(vendor(tlv(11, QByteArray::fromHex("000001"))))->supported5GHzChannels());
    // F0000000 sets only bits 28 to 31, beyond the 28 channels of the table, so no channel
    // remains.
    EXPECT_FALSE(parse(vendor(tlv(11, QByteArray::fromHex("F0000000"))))->supported5GHzChannels());
    // Only the first four of the five bytes count: 0x08000000 is bit 27, the last channel in the
    // table.
    EXPECT_EQ(parse(vendor(tlv(11, QByteArray::fromHex("0800000000"))))->supported5GHzChannels(),
              QList<int>{165});
    // A later element of the same type wins; a broken element adds nothing.
    const auto later = parse(vendor(tlv(3, "First")) + vendor(tlv(3, "Second")) +
                             vendor(QByteArray::fromHex("0309") + "Third"));
    // The third element announces nine bytes but holds five. Its outer length is right, so only
    // its own content is dropped and "Second" stays.
    EXPECT_EQ(later->deviceModelName(), QStringLiteral("Second"));
}

TEST(InformationElementsTest, ChannelTable) {
    using P = TVKInformationElementsParser;
    EXPECT_EQ(P::fiveGHzChannelTable().size(), 28);
    // Bit n selects entry n of the table, so the result comes in table order.
    EXPECT_EQ(P::supported5GHzChannelsFromBitField(0x3), (QList<int>{34, 36}));
    EXPECT_EQ(P::supported5GHzChannelsFromBitField(1u << 23), QList<int>{149});
    EXPECT_EQ(P::supported5GHzChannelsFromBitField(0x0FFFFFFF)->size(), 28);
    EXPECT_FALSE(P::supported5GHzChannelsFromBitField(0));
    // Without a setting the default OUI is used.
    EXPECT_EQ(P::vendorOUI(), kOUI);
}

TEST(SetupNetworkNameTest, NamesTable) {
    struct Case {
        // This name is the network name under test and also the label printed on failure.
        const char *name;
        const char *readable; // null: no components
        const char *serial;   // null: no serial number
    };
    // A name is the prefix in either case, one separator, optionally hexadecimal digits with a
    // separator of their own, then the readable rest. "QZ-Setup>1F_Office Printer" splits into 1F
    // and "Office Printer", whereas in "QZ-Setup-1G_Desk" the G breaks the digits and "1G_Desk"
    // stays whole.
    const Case cases[] = {
        {"QZ-Setup>1F_Office Printer", "Office Printer", "1F"},
        {"qz-setup-Office", "Office", nullptr},
        {"QZ-Setup<a0-Lab", "Lab", "a0"},
        {"QZ-Setup-", "", nullptr},
        {"QZ-Setup-1F", "1F", nullptr},           // no separator after the digits: all of it is the name
        {"QZ-Setup-1G_Desk", "1G_Desk", nullptr}, // not hexadecimal
        {"QZ-Print-Office", nullptr, nullptr},
        {"QZ-Setup", nullptr, nullptr},
        {"XQZ-Setup-Office", nullptr, nullptr},
        {"QZ-Setup-Office\n", nullptr, nullptr},
        {"QZ-Setup-Office Printer of a long name", nullptr, nullptr}, // above 32 bytes
        {"", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto components =
            TVKSnapjoinNetworkNameParser::componentsForNetworkName(QString::fromUtf8(c.name));
        // An empty readable name still has components, as "QZ-Setup-" shows; only null stands for
        // a refused name.
        ASSERT_EQ(bool(components), c.readable != nullptr) << c.name;
        if (!components)
            continue;
        EXPECT_EQ(components->value(TVKSnapjoinNetworkNameParser::HumanReadableNameKey).toString(),
                  QString::fromUtf8(c.readable))
            << c.name;
        // Without a serial number the key is absent, not present with an empty value.
        EXPECT_EQ(components->contains(TVKSnapjoinNetworkNameParser::SerialNumberKey), c.serial != nullptr)
            << c.name;
        if (c.serial) {
            EXPECT_EQ(components->value(TVKSnapjoinNetworkNameParser::SerialNumberKey).toString(),
                      QString::fromLatin1(c.serial))
                << c.name;
        }
    }
}
