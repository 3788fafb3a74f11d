// The IP address value: which texts it reads (dotted quads, the IPv6 forms with "::", an IPv4
// tail, a zone) and which it refuses, the text it writes back, socket addresses, raw bytes,
// subnets and equality.
#include "platform/netstate/IPAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>

using namespace pravon;

namespace {

using Family = IPAddress::Family;

// Each row is read, its family and written form are compared, and the written form is read again,
// which must give an equal address, zone included.
TEST(IPAddressText, ReadsTheStandardFormsAndWritesTheShortOne) {
    struct Case {
        const char16_t *text;
        Family family;
        const char16_t *written;
    };
    const Case cases[] = {
        {u"192.0.2.1", Family::IPv4, u"192.0.2.1"},
        {u"0.0.0.0", Family::IPv4, u"0.0.0.0"},
        {u"255.255.255.255", Family::IPv4, u"255.255.255.255"},
        {u"2001:db8:0:0:1:0:0:1", Family::IPv6, u"2001:db8::1:0:0:1"}, // the first of two equal runs
        {u"2001:DB8::A", Family::IPv6, u"2001:db8::a"},
        {u"0001:0db8::", Family::IPv6, u"1:db8::"},
        {u"::", Family::IPv6, u"::"},
        {u"::1", Family::IPv6, u"::1"},
        {u"1::", Family::IPv6, u"1::"},
        {u"1:2:3:4:5:6:7::", Family::IPv6, u"1:2:3:4:5:6:7:0"}, // "::" for one group, not written so
        {u"::2:3:4:5:6:7:8", Family::IPv6, u"0:2:3:4:5:6:7:8"},
        {u"1:0:0:2:0:0:0:3", Family::IPv6, u"1:0:0:2::3"},      // the longest run
        {u"::ffff:192.0.2.1", Family::IPv6, u"::ffff:192.0.2.1"}, // IPv4-mapped
        {u"::ffff:c000:201", Family::IPv6, u"::ffff:192.0.2.1"},
        {u"::192.0.2.1", Family::IPv6, u"::192.0.2.1"},
        {u"::0.0.0.5", Family::IPv6, u"::5"},
        {u"::0.0.1.0", Family::IPv6, u"::100"},
        {u"::0.1.0.0", Family::IPv6, u"::0.1.0.0"},
        {u"1:2:3:4:5:6:192.0.2.1", Family::IPv6, u"1:2:3:4:5:6:c000:201"},
        {u"fe80::1%eth0", Family::IPv6, u"fe80::1%eth0"},
        {u"fe80::1%3", Family::IPv6, u"fe80::1%3"},
        {u"fe80::1%25en-p0_s1.2~ab", Family::IPv6, u"fe80::1%25en-p0_s1.2~ab"}, // 15 characters
        {u"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255%abcdefghijklmno", Family::IPv6,
         u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%abcdefghijklmno"}, // the longest text read
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const IPAddress address = IPAddress::fromText(text);
        EXPECT_EQ(address.family(), c.family) << text.toStdString();
        EXPECT_EQ(address.toString(), QString::fromUtf16(c.written)) << text.toStdString();
        EXPECT_EQ(IPAddress::fromText(address.toString()), address) << text.toStdString();
    }
}

TEST(IPAddressText, RefusesMalformedText) {
    // An IPv4 tail fills two of the eight groups, so seven groups before it would make nine. The
    // zone rows mark the limit from the other side: 15 characters are read above, 16 are refused
    // here, also behind the longest address.
    const char16_t *const cases[] = {
        u"",
        u"192.0.2",         // three parts
        u"192.0.2.1.5",
        u"192.0.2.256",
        u"192.0.02.1",      // a leading zero
        u"0x7f.0.0.1",
        u"192.0.2.-1",
        u"192..2.1",
        u"192.0.2.1.",
        u" 192.0.2.1",
        u"192.0.2.1 ",
        u"192.0.2.1%eth0",  // a zone on IPv4
        u"1:2:3:4:5:6:7:8:9",
        u"1:2:3:4:5:6:7:8::", // "::" standing for no group
        u"1::2::3",
        u":::",
        u":1:2:3:4:5:6:7",
        u"1:2:3:4:5:6:7:",
        u"12345::",
        u"g::1",
        u"::ffff:192.0.2",
        u"::ffff:192.0.02.1",
        u"::192.0.2.1:1",   // the dotted quad only at the end
        u"1:2:3:4:5:6:7:192.0.2.1",
        u"[::1]",
        u"fe80::1%",        // an empty zone
        u"fe80::1%eth 0",
        u"fe80::1%eth0%1",
        u"fe80::1%eth/0",
        u"fe80::1%abcdefghijklmnop", // 16 characters
        u"fe80::1%\u00e9th0",
        u"::\u0661",        // a non-ASCII digit
        u"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255%abcdefghijklmnop",
        u"example.com",
    };
    for (const char16_t *c : cases) {
        const QString text = QString::fromUtf16(c);
        const IPAddress address = IPAddress::fromText(text);
        EXPECT_TRUE(address.isNull()) << text.toStdString();
        // QString() equals any empty string, so this asks for no text and does not tell null from
        // empty.
        EXPECT_EQ(address.toString(), QString()) << text.toStdString();
    }
    EXPECT_TRUE(IPAddress::fromText(QStringView(u"1.2.3.4\0", 8)).isNull()); // an embedded NUL
    EXPECT_TRUE(IPAddress::fromText(QString(300, QLatin1Char('1'))).isNull());
}

TEST(IPAddressBytes, SocketAddressesAndRawValues) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(631);
    // The socket structure holds network byte order, while fromIPv4 and toIPv4 work in host order:
    // 0xc0000201 is c0 00 02 01, or 192.0.2.1.
    in.sin_addr.s_addr = htonl(0xc0000201u);
    const IPAddress v4 = IPAddress::fromSockaddr(reinterpret_cast<const sockaddr *>(&in));
    EXPECT_EQ(v4, IPAddress::fromText(u"192.0.2.1"));
    EXPECT_EQ(v4, IPAddress::fromIPv4(0xc0000201u));
    EXPECT_EQ(v4.toIPv4(), 0xc0000201u);
    // An IPv4 value gives sixteen zero bytes, not its mapped form, and "::" has those same bytes,
    // so the family has to be checked first.
    EXPECT_EQ(v4.toIPv6(), (std::array<quint8, 16>{}));

    // The address only: the port and the scope index are not kept.
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(631);
    // The address is link-local, where a scope matters; an index carried over would show as a zone
    // in the checks below.
    in6.sin6_scope_id = 2;
    ASSERT_EQ(inet_pton(AF_INET6, "fe80::1:2", &in6.sin6_addr), 1);
    const IPAddress v6 = IPAddress::fromSockaddr(reinterpret_cast<const sockaddr *>(&in6));
    EXPECT_EQ(v6.toString(), QStringLiteral("fe80::1:2"));
    EXPECT_EQ(v6.zone(), QString());
    EXPECT_EQ(v6.toIPv4(), 0u);
    const std::array<quint8, 16> bytes = v6.toIPv6();
    EXPECT_EQ(std::memcmp(bytes.data(), in6.sin6_addr.s6_addr, 16), 0);
    EXPECT_EQ(IPAddress::fromIPv6(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), 16)), v6);

    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_TRUE(IPAddress::fromSockaddr(&other).isNull());
    EXPECT_TRUE(IPAddress::fromSockaddr(nullptr).isNull());
    // Four bytes are refused, not padded with zeros to 2001:db8::.
    EXPECT_TRUE(IPAddress::fromIPv6(QByteArrayView("\x20\x01\x0d\xb8", 4)).isNull());
}

TEST(IPAddressCompare, EqualityAndSubnets) {
    // A mapped IPv6 address is not its IPv4 address; the zone tells two link-local hosts apart.
    EXPECT_NE(IPAddress::fromText(u"::ffff:192.0.2.1"), IPAddress::fromText(u"192.0.2.1"));
    EXPECT_NE(IPAddress::fromText(u"fe80::1%eth0"), IPAddress::fromText(u"fe80::1%eth1"));
    EXPECT_NE(IPAddress::fromText(u"fe80::1%eth0"), IPAddress::fromText(u"fe80::1"));
    EXPECT_EQ(IPAddress::fromText(u"2001:DB8::1"), IPAddress::fromText(u"2001:db8:0:0:0:0:0:1"));
    // Refused text gives the same null value as a default-made address, and two nulls are equal.
    EXPECT_EQ(IPAddress::fromText(u"bad"), IPAddress());

    struct Case {
        const char16_t *address;
        const char16_t *network;
        int prefix;
        bool inside;
    };
    // A prefix of 12 compares the first octet and the upper four bits of the second: 31 is 0001
    // 1111 and 16 is 0001 0000, which agree, while 32 is 0010 0000 and falls outside. Prefix 0
    // compares no bits, yet a null address is still not inside. Lengths of 33 for IPv4 and -1
    // answer false. The zone plays no part, so fe80::1%eth0 lies in fe80::/10.
    const Case cases[] = {
        {u"172.31.255.255", u"172.16.0.0", 12, true},
        {u"172.32.0.0", u"172.16.0.0", 12, false},
        {u"10.0.0.1", u"192.0.2.0", 0, true},
        {u"192.0.2.1", u"192.0.2.1", 32, true},
        {u"192.0.2.2", u"192.0.2.1", 32, false},
        {u"192.0.2.1", u"192.0.2.0", 33, false},
        {u"192.0.2.1", u"192.0.2.0", -1, false},
        {u"2001:db8:ffff::1", u"2001:db8::", 32, true},
        {u"2001:db9::1", u"2001:db8::", 32, false},
        {u"fe80::1%eth0", u"fe80::", 10, true},
        {u"2001:db8::1", u"2001:db8::1", 128, true},
        {u"::ffff:172.16.0.1", u"172.16.0.0", 12, false}, // families differ
        {u"bad", u"0.0.0.0", 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IPAddress::fromText(c.address).isInSubnet(IPAddress::fromText(c.network), c.prefix), c.inside)
            << QString::fromUtf16(c.address).toStdString() << " in " << QString::fromUtf16(c.network).toStdString()
            << "/" << c.prefix;
}

} // namespace
