/*
 * Checks how TXT record bytes become a dictionary and back, and how numeric addresses become
 * socket address bytes and back. The decoding table builds its input by hand with `wire`, so that
 * the reader is tested independently of `dataFromEntries`. The limits test then sends entries
 * through the writer and the reader together. The tests share no state and need no network, daemon
 * or run loop.
 */
#include "platform/dnssd/DNSSDSocketAddress.h"
#include "platform/dnssd/DNSSDTXTRecord.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace pravon;

namespace {
// Puts one length byte before each entry: "a=1" becomes 3, 'a', '=', '1'. Unlike `dataFromEntries`
// it does not cut, so an entry must be at most 255 bytes for its length byte to be right, and an
// empty list gives no bytes at all.
QByteArray wire(std::initializer_list<QByteArray> entries) {
    QByteArray data;
    for (const QByteArray &e : entries) {
        data.append(char(e.size()));
        data.append(e);
    }
    return data;
}
} // namespace

TEST(DNSSDTXTRecordTest, DecodingTable) {
    // `expected` is compared just when the record decodes; a case with `valid` false expects no
    // dictionary.
    struct Case {
        const char *name;
        QByteArray data;
        bool valid;
        DNSSDTXTRecord::Dictionary expected;
    };
    // Bad keys cost their own entry, but a bad length costs the whole record: after the good "a=1"
    // comes a length of 9 with three bytes behind it, and nothing is returned. Byte strings with a
    // zero inside are given with their size, since they would otherwise end at the zero. A length
    // escape stands in a literal of its own because "\x05ab" would be read as one longer hex
    // escape.
    const Case cases[] = {
        {"typical", wire({"ty=QZ Model 400", "rp=ipp/print", "Scan=T"}), true,
         {{"ty", QByteArray("QZ Model 400")}, {"rp", QByteArray("ipp/print")}, {"Scan", QByteArray("T")}}},
        {"value keeps further equals signs", wire({"adminurl=http://h/?a=b"}), true,
         {{"adminurl", QByteArray("http://h/?a=b")}}},
        {"empty value is empty bytes", wire({"note="}), true, {{"note", QByteArray("")}}},
        {"key without equals has no value", wire({"flag"}), true, {{"flag", std::nullopt}}},
        {"empty record", QByteArray(), true, {}},
        {"single zero byte", QByteArray(1, '\0'), true, {}},
        {"empty key is skipped", wire({"=x", "a=1"}), true, {{"a", QByteArray("1")}}},
        {"first of equal keys counts, ignoring case", wire({"Color=T", "color=F", "COLOR=x"}), true,
         {{"Color", QByteArray("T")}}},
        {"binary value kept", wire({QByteArray("b=\xff\x00\x01", 5)}), true, {{"b", QByteArray("\xff\x00\x01", 3)}}},
        {"key that is no UTF-8 is skipped", wire({"\xff\xfe=1", "k=v"}), true, {{"k", QByteArray("v")}}},
        {"key that ends inside a UTF-8 sequence is skipped", wire({"\xeb", "k\xc3=1", "k=v"}), true, {{"k", QByteArray("v")}}},
        {"length past the end", QByteArray("\x05" "ab", 3), false, {}},
        {"truncated after a good entry", wire({"a=1"}) + QByteArray("\x09" "b=2", 4), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto dictionary = DNSSDTXTRecord::dictionaryFromTXTRecordData(c.data);
        ASSERT_EQ(bool(dictionary), c.valid);
        if (dictionary) {
            EXPECT_EQ(*dictionary, c.expected);
        }
    }
}

TEST(DNSSDTXTRecordTest, LimitsAndRoundTrip) {
    // A single zero byte decodes, so it is the size, one byte over the limit, that gets this
    // record refused.
    EXPECT_FALSE(DNSSDTXTRecord::dictionaryFromTXTRecordData(QByteArray(DNSSDTXTRecordLimits::MaxRecordSize + 1, '\0')));

    // The keys k0, k1 and so on are all different, so none is lost as a duplicate. The 50 surplus
    // entries are dropped without failing the record.
    QList<QByteArray> many;
    for (int i = 0; i < DNSSDTXTRecordLimits::MaxEntries + 50; ++i)
        many.append("k" + QByteArray::number(i) + "=v");
    const auto bounded = DNSSDTXTRecord::dictionaryFromTXTRecordData(DNSSDTXTRecord::dataFromEntries(many));
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->size(), DNSSDTXTRecordLimits::MaxEntries);

    EXPECT_EQ(DNSSDTXTRecord::dataFromEntries({}), QByteArray(1, '\0'));
    const QByteArray data = DNSSDTXTRecord::dataFromEntries({"a=1", "b", QByteArray(300, 'x')});
    const auto decoded = DNSSDTXTRecord::dictionaryFromTXTRecordData(data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value("a"), QByteArray("1"));
    // `contains` is needed beside the next check, because `value` gives nullopt for an absent key
    // as well as for a key without a value.
    EXPECT_TRUE(decoded->contains("b"));
    EXPECT_EQ(decoded->value("b"), std::nullopt);
    EXPECT_TRUE(decoded->contains(QString(255, 'x'))); // entries are cut to 255 bytes
}

TEST(DNSSDSocketAddressTest, Forms) {
    const auto v4 = DNSSDSocketAddress::fromNumericHost("192.168.1.20", 631);
    ASSERT_TRUE(v4);
    EXPECT_EQ(DNSSDSocketAddress::family(*v4), AF_INET);
    EXPECT_EQ(DNSSDSocketAddress::numericHost(*v4), "192.168.1.20");
    // 192, 168, 1 and 20 are c0, a8, 01 and 14 in hex: the bytes are in network order.
    EXPECT_EQ(DNSSDSocketAddress::addressBytes(*v4), QByteArray("\xc0\xa8\x01\x14", 4));

    // The zone after '%' goes into the scope id, here 1, and does not come back in the host text.
    const auto v6 = DNSSDSocketAddress::fromNumericHost("fe80::1%1", 80);
    ASSERT_TRUE(v6);
    EXPECT_EQ(DNSSDSocketAddress::family(*v6), AF_INET6);
    EXPECT_EQ(DNSSDSocketAddress::numericHost(*v6), "fe80::1"); // no zone
    EXPECT_EQ(DNSSDSocketAddress::addressBytes(*v6).size(), 16);
    EXPECT_EQ(DNSSDSocketAddress::scopeId(*v6), 1u);

    // A host name is refused instead of being looked up. Data too short for an address gives
    // family -1 and a null host text.
    EXPECT_FALSE(DNSSDSocketAddress::fromNumericHost("printer.local", 1));
    EXPECT_EQ(DNSSDSocketAddress::family(QByteArray("x")), -1);
    EXPECT_TRUE(DNSSDSocketAddress::numericHost(QByteArray(2, '\0')).isNull());
}
