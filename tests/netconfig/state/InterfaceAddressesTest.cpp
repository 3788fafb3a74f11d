// Local interface addresses: the subnet test, the choice of a resolved service's address over an
// interface list given as a table, and the socket-address texts.
#include "netconfig/state/TVKInterface.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "netconfig/state/TVKSockaddrText.h"

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>

using namespace pravon;

namespace {

// Builds raw addresses and interface lists by hand, so that subnet tests and address choice run on
// fixed input instead of the machine's own network. bytesOf() yields the bare 4 or 16 address
// bytes that a TVKInterface takes, or an empty array if the text is no address of that family.
// sockaddrOf() yields a whole socket address, which serviceAddress() cuts to its real length and
// FakeInterfaceList chains into a list; preferredAddressFromList() is then given both. The
// loopback interface "lo" must exist, since its index serves as the link-local scope and the last
// test reads the real interface list.
QByteArray bytesOf(int family, const char *text) {
    unsigned char buffer[16] = {};
    // inet_pton returns 1 on success, 0 for text that is no address of the family and -1 for an
    // unknown family, so anything but 1 is a failure.
    if (inet_pton(family, text, buffer) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(buffer), family == AF_INET ? 4 : 16);
}

// A colon in the text selects IPv6. The text must be a numeric address; the storage starts zeroed,
// so fields not set here stay 0. The scope is used for IPv6 alone.
sockaddr_storage sockaddrOf(const char *text, quint16 port = 0, unsigned scope = 0) {
    sockaddr_storage storage{};
    if (std::strchr(text, ':')) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        a->sin6_scope_id = scope;
        inet_pton(AF_INET6, text, &a->sin6_addr);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, text, &a->sin_addr);
    }
    return storage;
}

QByteArray serviceAddress(const char *text, unsigned scope = 0) {
    const sockaddr_storage storage = sockaddrOf(text, 631, scope);
    // The array must have the length of its family's structure, not that of the larger
    // sockaddr_storage: on Linux 16 bytes for IPv4 and 28 for IPv6.
    const size_t size = storage.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    return QByteArray(reinterpret_cast<const char *>(&storage), qsizetype(size));
}

// An interface-address list as getifaddrs gives it, built from (name, address, mask) rows.
class FakeInterfaceList {
public:
    struct Row {
        const char *name;
        const char *address;
        const char *mask; // nullptr: no mask
    };
    // Each entry points into the other containers. That works because appending to a deque leaves
    // references to its existing elements valid; a vector could move them and leave the entries
    // dangling.
    explicit FakeInterfaceList(std::initializer_list<Row> rows) {
        for (const Row &row : rows) {
            names_.emplace_back(row.name);
            addresses_.push_back(sockaddrOf(row.address));
            // Zeroed, so ifa_netmask stays null for a row without a mask and ifa_next stays null
            // in the last entry.
            ifaddrs entry{};
            entry.ifa_name = names_.back().data();
            entry.ifa_addr = reinterpret_cast<sockaddr *>(&addresses_.back());
            if (row.mask) {
                masks_.push_back(sockaddrOf(row.mask));
                entry.ifa_netmask = reinterpret_cast<sockaddr *>(&masks_.back());
            }
            entries_.push_back(entry);
        }
        // Linked after all entries are in place, because each was copied into the deque. Writing i
        // + 1 < size() also copes with an empty list, where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < entries_.size(); ++i)
            entries_[i].ifa_next = &entries_[i + 1];
    }
    // An empty list is a null head. The pointer is valid as long as this object lives.
    const ifaddrs *head() const { return entries_.empty() ? nullptr : &entries_.front(); }

private:
    std::deque<std::string> names_;
    std::deque<sockaddr_storage> addresses_;
    std::deque<sockaddr_storage> masks_;
    std::deque<ifaddrs> entries_;
};

TEST(InterfaceAddresses, SameSubnetTestTable) {
    struct Case {
        const char *name;
        int family;
        const char *address;
        const char *mask; // nullptr: none
        const char *other;
        bool expected;
    };
    const Case cases[] = {
        {"inside the /24", AF_INET, "192.168.1.10", "255.255.255.0", "192.168.1.200", true},
        {"another /24", AF_INET, "192.168.1.10", "255.255.255.0", "192.168.2.1", false},
        {"no address at all", AF_INET, "192.168.1.10", "255.255.255.0", "printer.local", false},
        {"an IPv6 text on an IPv4 interface", AF_INET, "192.168.1.10", "255.255.255.0", "fe80::1", false},
        {"no mask matches every IPv4 address", AF_INET, "192.168.1.10", nullptr, "10.9.8.7", true},
        {"IPv6 inside the /64", AF_INET6, "fd00:1:2:3::10", "ffff:ffff:ffff:ffff::", "fd00:1:2:3::99", true},
        {"IPv6 in another /64", AF_INET6, "fd00:1:2:3::10", "ffff:ffff:ffff:ffff::", "fd00:1:2:4::10", false},
        {"an IPv4 text on an IPv6 interface", AF_INET6, "fd00::1", "ffff::", "10.0.0.1", false},
        {"an empty text", AF_INET, "192.168.1.10", "255.255.255.0", "", false},
    };
    for (const Case &c : cases) {
        const TVKInterface interface(QStringLiteral("eth0"), std::uint8_t(c.family), bytesOf(c.family, c.address),
                                     c.mask ? bytesOf(c.family, c.mask) : QByteArray());
        EXPECT_EQ(interface.isInSameNetworkWithAddress(QString::fromLatin1(c.other)), c.expected) << c.name;
    }
    // Address and text are equal here and there is no mask, so the family 0 is what makes the
    // answer false.
    EXPECT_FALSE(TVKInterface(QStringLiteral("x"), 0, QByteArray(4, '\0')).isInSameNetworkWithAddress(
        QStringLiteral("0.0.0.0")))
        << "an interface of another family";
}

TEST(InterfaceAddresses, AnInterfaceKeepsItsTextsAndPort) {
    const TVKInterface interface(QStringLiteral("eth0"), AF_INET, bytesOf(AF_INET, "10.0.1.2"),
                                 bytesOf(AF_INET, "255.255.255.0"));
    EXPECT_EQ(interface.address(), QStringLiteral("10.0.1.2"));
    EXPECT_EQ(interface.networkMask(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(interface.port(), 0);

    const sockaddr_storage v6 = sockaddrOf("fe80::1", 631, 0);
    // With scope 0 the text carries no %zone suffix, unlike the scoped addresses in the table
    // below.
    EXPECT_EQ(TVKAddressStringFromSockaddr(reinterpret_cast<const sockaddr *>(&v6)), QStringLiteral("fe80::1"));
    // The port field as stored: network byte order, not converted.
    EXPECT_EQ(TVKPortFromSockaddr(reinterpret_cast<const sockaddr *>(&v6)), htons(631));
    EXPECT_EQ(TVKPortFromSockaddr(nullptr), 0);
    // The cast picks the pointer overload; the next check uses the one taking a byte array.
    EXPECT_FALSE(TVKAddressStringFromSockaddr(static_cast<const sockaddr *>(nullptr)));
    EXPECT_FALSE(TVKAddressStringFromSockaddr(QByteArray(3, '\2'))) << "too short for its family";
    EXPECT_FALSE(TVKInterface::interfaceWithRawInterface(nullptr));
}

TEST(InterfaceAddresses, PreferredServiceAddressTable) {
    // Link-local scopes name "lo", which exists everywhere, so that the zone can be written.
    const unsigned lo = if_nametoindex("lo");
    // if_nametoindex returns 0 for an unknown name. The scoped cases would mean nothing then, so
    // the test ends here.
    ASSERT_NE(lo, 0u);
    const FakeInterfaceList withSubnet{{"lo", "10.0.1.2", "255.255.255.0"}, {"lo", "fe80::2", "ffff:ffff:ffff:ffff::"}};
    const FakeInterfaceList linkLocalOnly{{"lo", "192.168.7.2", "255.255.255.0"},
                                          {"lo", "fe80::2", "ffff:ffff:ffff:ffff::"}};
    const FakeInterfaceList globalIPv6{{"lo", "fd00:1::2", "ffff:ffff:ffff:ffff::"},
                                       {"lo", "fe80::2", "ffff:ffff:ffff:ffff::"}};
    const FakeInterfaceList zeroMask{{"lo", "10.0.1.2", "0.0.0.0"}};
    const FakeInterfaceList noMask{{"lo", "10.0.1.2", nullptr}};

    struct Case {
        const char *name;
        // A pointer, because a copied list would have entries that still point into the original's
        // storage.
        const FakeInterfaceList *interfaces;
        QList<QByteArray> service;
        QString expected;
    };
    // The order of preference: an IPv4 address in a local subnet, then a link-local address whose
    // scope fits, then a global IPv6 address in a local /64, otherwise none. A missing mask
    // selects nothing here, although isInSameNetworkWithAddress() takes it as matching every IPv4
    // address.
    const Case cases[] = {
        {"the local IPv4 subnet wins over a link-local address", &withSubnet,
         {serviceAddress("fe80::1", lo), serviceAddress("10.0.1.7")}, QStringLiteral("10.0.1.7")},
        {"without that subnet the link-local address, with its zone", &linkLocalOnly,
         {serviceAddress("fe80::1", lo), serviceAddress("10.0.1.7")}, QStringLiteral("fe80::1%lo")},
        {"of two addresses in the subnet, the later one", &withSubnet,
         {serviceAddress("10.0.1.7"), serviceAddress("10.0.1.8")}, QStringLiteral("10.0.1.8")},
        {"a link-local address of another scope is no answer", &linkLocalOnly,
         {serviceAddress("fe80::1", lo + 1000)}, QString()},
        {"a link-local address wins over a global IPv6 one", &globalIPv6,
         {serviceAddress("fd00:1::7"), serviceAddress("fe80::1", lo)}, QStringLiteral("fe80::1%lo")},
        {"a global IPv6 address in the local /64", &globalIPv6, {serviceAddress("fd00:1::7")},
         QStringLiteral("fd00:1::7")},
        {"a global IPv6 address outside it", &globalIPv6, {serviceAddress("fd00:2::7")}, QString()},
        {"a zero mask selects nothing", &zeroMask, {serviceAddress("10.0.1.7")}, QString()},
        {"no mask selects nothing", &noMask, {serviceAddress("10.0.1.7")}, QString()},
        {"malformed elements are skipped", &withSubnet, {QByteArray("\x02"), QByteArray(7, '\x0a')}, QString()},
        {"an empty list", &withSubnet, {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVKNativeInterfaceProvider::preferredAddressFromList(c.service, c.interfaces->head()), c.expected)
            << c.name;
}

TEST(InterfaceAddresses, TheNativeListHasLoopbackAndIndexesAreTheSystems) {
    bool loopback = false;
    for (const TVKInterface &interface : TVKNativeInterfaceProvider().interfaces()) {
        EXPECT_TRUE(interface.family() == AF_INET || interface.family() == AF_INET6);
        loopback = loopback || interface.address() == QLatin1String("127.0.0.1");
    }
    EXPECT_TRUE(loopback);
    EXPECT_EQ(TVKNativeInterfaceProvider::indexOfInterface(QStringLiteral("lo")), if_nametoindex("lo"));
    // An empty name gives the largest unsigned value, not the 0 with which if_nametoindex reports
    // failure.
    EXPECT_EQ(TVKNativeInterfaceProvider::indexOfInterface(QString()), ~0u);
}

} // namespace
