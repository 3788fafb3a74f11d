// NetBIOS name queries: the request layout, the first-level name coding, the decoder's overflow
// rule and the answer rules, as tables; answers that do not match the request (transaction
// identifier, name) are refused.
#include "discovery/netbios/TVKBinaryDecoder.h"
#include "discovery/netbios/TVKBinaryEncoder.h"
#include "discovery/netbios/TVKDNSCompressing.h"
#include "discovery/netbios/TVKNBNSQuery.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace pravon;

namespace {

// Checks the name-query code from both ends. The request test fixes the 50 bytes of a query. The
// answer tests build replies with the same encoder, change a field at a time and hand them to the
// answer parser together with the shared Request. The name coding and the binary reader have
// tables of their own. The tests share nothing but that constant, so they can run in any order.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// One answer record for `name` (as the request encodes it); every field can be overridden.
struct Answer {
    std::uint16_t id = 0x1234;
    std::uint16_t flags = 0x8500; // response, authoritative, recursion desired
    // The counts are written as given and not taken from entries, so a row can announce two
    // answers or none while the data stays the same.
    std::uint16_t questions = 0, answers = 1, authorities = 0, additionals = 0;
    QString name = QStringLiteral("PRINTER1");
    QByteArray endOfName = QByteArray(1, '\0'); // the root label; scope labels go before it
    std::uint16_t type = 0x0020, recordClass = 1;
    // Each entry is a pair of flags and a four-byte address, six bytes on the wire.
    QList<QPair<std::uint16_t, QByteArray>> entries = {{0x0000, bytes({10, 0, 0, 7})}};
    std::optional<std::uint16_t> dataLength; // default: entries * 6
    // Written after the data and not counted in its length, unless a row sets dataLength to cover
    // it too.
    QByteArray trailing;

    QByteArray build() const {
        TVKBinaryEncoder e;
        // The order of the list is the order on the wire: six 16-bit fields make the 12-byte
        // header.
        for (std::uint16_t v : {id, flags, questions, answers, authorities, additionals})
            e.encodeUnsignedShort(v);
        // Both optionals are dereferenced here, so name has to be one that can be encoded: ASCII
        // and at most 15 characters.
        const QByteArray encoded = *TVKDNSCompressing::compressedDataWithName(*TVKNBNSQuery::netBIOSNameForHostName(name));
        e.encodeUnsignedByte(std::uint8_t(encoded.size()));
        e.encodeData(encoded);
        e.encodeData(endOfName);
        e.encodeUnsignedShort(type);
        e.encodeUnsignedShort(recordClass);
        e.encodeUnsignedInteger(300000);
        QByteArray data;
        for (const auto &entry : entries) {
            TVKBinaryEncoder d;
            d.encodeUnsignedShort(entry.first);
            d.encodeData(entry.second);
            data += d.data();
        }
        // The single default entry gives 6 here; setting dataLength lets a row state a length that
        // the entries do not have.
        e.encodeUnsignedShort(dataLength.value_or(std::uint16_t(data.size())));
        e.encodeData(data);
        e.encodeData(trailing);
        return e.data();
    }
};

// Asked in lower case while Answer says PRINTER1: the request carries the name in upper case, so
// the default answer matches. The identifier equals the default Answer::id for the same reason.
const QByteArray Request = *TVKNBNSQuery::requestForHostName(QStringLiteral("printer1"), 0x1234);

} // namespace

TEST(NBNSQuery, RequestLayoutForPrinter1) {
    // 12 header bytes, 1 length byte, 32 letters, 1 closing zero, 2 type bytes and 2 class bytes
    // make 50.
    ASSERT_EQ(Request.size(), 50);
    EXPECT_EQ(Request.left(12), bytes({0x12, 0x34, 0x01, 0x10, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Request[12], char(32));
    EXPECT_EQ(Request.mid(13, 2), QByteArray("FA")); // 'P' = 0x50
    // Each name byte becomes two letters, high half first, counted from 'A'. The 16th byte
    // therefore starts at 13 + 15 * 2 = 43, and the blank after the eight characters at 13 + 8 * 2
    // = 29, where 0x20 gives C and A.
    EXPECT_EQ(Request.mid(43, 2), QByteArray("AA")); // the suffix byte 0x00
    EXPECT_EQ(Request.mid(13 + 16, 2), QByteArray("CA")); // the first blank after PRINTER1
    EXPECT_EQ(Request.right(5), bytes({0, 0x00, 0x20, 0x00, 0x01}));
    EXPECT_EQ(TVKNBNSQuery::nameOfRequest(Request), QStringLiteral("PRINTER1       ") + QChar(0));
}

// A name fills 15 places, padded with blanks, and the 16th is the suffix byte. That is why 16
// characters are refused and why an empty name still gives a full-sized request.
TEST(NBNSQuery, RequestNameLengthAndCharacters) {
    const struct {
        const char *label;
        QString name;
        bool built;
    } cases[] = {
        {"15 characters, no blank", QStringLiteral("ABCDEFGHIJKLMNO"), true},
        {"16 characters", QStringLiteral("ABCDEFGHIJKLMNOP"), false},
        {"empty name: 15 blanks", QString(), true},
        {"non-ASCII", QStringLiteral("dr\u00fccker"), false},
    };
    for (const auto &c : cases) {
        const auto request = TVKNBNSQuery::requestForHostName(c.name);
        EXPECT_EQ(request.has_value(), c.built) << c.label;
        if (request) {
            EXPECT_EQ(request->size(), 50) << c.label;
        }
    }
    // With all 15 places used there is no padding, and the suffix byte follows the O directly.
    EXPECT_EQ(TVKNBNSQuery::nameOfRequest(*TVKNBNSQuery::requestForHostName(QStringLiteral("ABCDEFGHIJKLMNO"))),
              QStringLiteral("ABCDEFGHIJKLMNO") + QChar(0));
}

// 32 identifiers drawn evenly from 65536 values form 496 pairs, so even one repeat is unlikely
// (below 1 %). Asking for more than 16 different ones leaves room for chance and still fails on a
// constant identifier.
TEST(NBNSQuery, TransactionIdentifiersAreRandom) {
    QSet<std::uint16_t> identifiers;
    for (int i = 0; i < 32; ++i)
        identifiers.insert(*TVKNBNSQuery::transactionIDOfRequest(*TVKNBNSQuery::requestForHostName(QStringLiteral("x"))));
    EXPECT_GT(identifiers.size(), 16);
}

// The letters A to P stand for 0 to 15, and two of them make one byte: ABCD is 0x01 0x23. Q would
// be 16, and PP would be 0xFF, which is no ASCII character; both are refused.
TEST(DNSCompressing, EncodingAndDecodingTable) {
    const struct {
        const char *label;
        QByteArray encoded;
        // No value means refused; an empty string is a valid result, the one for empty data.
        std::optional<QString> decoded;
    } cases[] = {
        {"two bytes", QByteArray("ABCD"), QString(QChar(0x01)) + QChar(0x23)},
        {"letter beyond P", QByteArray("AQ"), std::nullopt},
        {"odd length", QByteArray("ABC"), std::nullopt},
        {"lower case", QByteArray("ab"), std::nullopt},
        {"empty", QByteArray(""), QString()},
        {"byte above ASCII", QByteArray("PP"), std::nullopt},
        {"P", QByteArray("FA"), QStringLiteral("P")},
    };
    for (const auto &c : cases) {
        const auto decoded = TVKDNSCompressing::decompressedNameWithData(c.encoded);
        EXPECT_EQ(decoded.has_value(), c.decoded.has_value()) << c.label;
        if (decoded && c.decoded) {
            EXPECT_EQ(*decoded, *c.decoded) << c.label;
        }
    }
    EXPECT_EQ(TVKDNSCompressing::compressedDataWithName(QStringLiteral("P ")), QByteArray("FACA"));
    EXPECT_FALSE(TVKDNSCompressing::compressedDataWithName(QStringLiteral("\u00e9")).has_value());
}

TEST(BinaryDecoder, OverflowIsStickyAndReadsNothing) {
    TVKBinaryDecoder decoder(bytes({0x01, 0x02, 0x03}));
    EXPECT_EQ(decoder.readUnsignedShort(), 0x0102);
    EXPECT_EQ(decoder.readUnsignedShort(), 0); // one byte left: overflow
    EXPECT_TRUE(decoder.overflowOccured());
    // The failed read did not move the position: the third byte is still unread.
    EXPECT_EQ(decoder.bytesLeft(), 1);
    EXPECT_EQ(decoder.readUnsignedByte(), 0); // sticky: even a fitting read yields 0
    EXPECT_FALSE(decoder.readDataOfLength(0).has_value());
    EXPECT_FALSE(decoder.isDecoded());

    TVKBinaryDecoder exact(bytes({0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(exact.readUnsignedInteger(), 0xDEADBEEFu);
    // Here the four bytes are used up without an overflow; the decoder above has both a byte left
    // and an overflow.
    EXPECT_TRUE(exact.isDecoded());
}

TEST(NBNSQuery, AnswerRules) {
    const auto base = [] { return Answer(); };
    // In the entry flags 0x8000 marks a group, and the two bits below it (0x6000) are the owner
    // node type. 0x2000 and 0x4000 are types 1 and 2 and pass; 0x6000 is type 3 and refuses the
    // whole answer, although its first entry is good.
    const struct {
        const char *label;
        // For data length 8, the 6 entry bytes and 2 trailing zeros do fill the stated length; it
        // fails because 8 is no multiple of 6. The second record is a complete one: a whole answer
        // without its 12 header bytes.
        Answer answer;
        // No value means that the answer is refused. An empty list means that it was accepted but
        // holds no address.
        std::optional<QStringList> addresses;
    } cases[] = {
        {"one unique entry", base(), QStringList{QStringLiteral("10.0.0.7")}},
        {"truncated and authoritative bits are free", [&] { Answer a = base(); a.flags = 0x8780; return a; }(),
         QStringList{QStringLiteral("10.0.0.7")}},
        {"result code set", [&] { Answer a = base(); a.flags = 0x8503; return a; }(), std::nullopt},
        {"response bit clear", [&] { Answer a = base(); a.flags = 0x0500; return a; }(), std::nullopt},
        {"opcode not query", [&] { Answer a = base(); a.flags = 0xA800; return a; }(), std::nullopt},
        {"question count", [&] { Answer a = base(); a.questions = 1; return a; }(), std::nullopt},
        {"no answer", [&] { Answer a = base(); a.answers = 0; return a; }(), std::nullopt},
        {"authority record", [&] { Answer a = base(); a.authorities = 1; return a; }(), std::nullopt},
        {"type not NB", [&] { Answer a = base(); a.type = 0x0021; return a; }(), std::nullopt},
        {"class not IN", [&] { Answer a = base(); a.recordClass = 3; return a; }(), std::nullopt},
        {"data length 0", [&] { Answer a = base(); a.entries.clear(); return a; }(), QStringList{}},
        {"group entry skipped",
         [&] { Answer a = base(); a.entries = {{0x8000, bytes({10, 0, 0, 1})}, {0x2000, bytes({192, 168, 1, 20})}}; return a; }(),
         QStringList{QStringLiteral("192.168.1.20")}},
        {"two unique entries in order",
         [&] { Answer a = base(); a.entries = {{0x0000, bytes({10, 0, 0, 9})}, {0x4000, bytes({10, 0, 0, 2})}}; return a; }(),
         QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.2")}},
        {"owner node type 3", [&] { Answer a = base(); a.entries.append({0x6000, bytes({10, 0, 0, 3})}); return a; }(),
         std::nullopt},
        {"data length 8", [&] { Answer a = base(); a.dataLength = 8; a.trailing = bytes({0, 0}); return a; }(), std::nullopt},
        {"bytes after the record", [&] { Answer a = base(); a.trailing = bytes({0}); return a; }(), std::nullopt},
        {"second record", [&] { Answer a = base(); a.answers = 2; a.trailing = base().build().mid(12); return a; }(),
         std::nullopt},
        {"data shorter than its length", [&] { Answer a = base(); a.dataLength = 12; return a; }(), std::nullopt},
        // The request's identity: identifier and name.
        {"another transaction identifier", [&] { Answer a = base(); a.id = 0x1235; return a; }(), std::nullopt},
        {"another name", [&] { Answer a = base(); a.name = QStringLiteral("PRINTER2"); return a; }(), std::nullopt},
        // The request has no scope: an answer whose name carries one is for another scope.
        {"scope label after the name", [&] { Answer a = base(); a.endOfName = bytes({3, 'l', 'a', 'n', 0}); return a; }(),
         std::nullopt},
        {"end of name not zero", [&] { Answer a = base(); a.endOfName = bytes({1}); return a; }(), std::nullopt},
        {"same name, lower case in the answer", [&] { Answer a = base(); a.name = QStringLiteral("printer1"); return a; }(),
         QStringList{QStringLiteral("10.0.0.7")}},
    };
    for (const auto &c : cases) {
        const auto addresses = TVKNBNSQuery::addressesFromResponse(c.answer.build(), Request);
        EXPECT_EQ(addresses, c.addresses) << c.label;
        // Both functions have to agree: a response counts as an answer exactly when its addresses
        // can be read, even if there are none.
        EXPECT_EQ(TVKNBNSQuery::isAnswerToRequest(c.answer.build(), Request), c.addresses.has_value()) << c.label;
    }
}

TEST(NBNSQuery, MalformedInputs) {
    const QByteArray answer = Answer().build();
    EXPECT_FALSE(TVKNBNSQuery::addressesFromResponse(QByteArray(), Request).has_value());
    // The default answer has 62 bytes: 50 laid out as in the request, 4 for the time to live, 2
    // for the length and 6 of data. Each shorter piece, from 0 to 61 bytes, has to be refused
    // wherever the cut falls.
    for (qsizetype length = 0; length < answer.size(); ++length)
        EXPECT_FALSE(TVKNBNSQuery::addressesFromResponse(answer.left(length), Request).has_value()) << length;
    // A name field with letters beyond P.
    QByteArray badName = answer;
    // Index 12 holds the length of the name, so 13 is its first letter. Writing here gives badName
    // its own bytes; answer stays as it was.
    badName[13] = 'Z';
    EXPECT_FALSE(TVKNBNSQuery::addressesFromResponse(badName, Request).has_value());
    // Without a request built here there is nothing to answer.
    EXPECT_FALSE(TVKNBNSQuery::addressesFromResponse(answer, QByteArray()).has_value());
}
