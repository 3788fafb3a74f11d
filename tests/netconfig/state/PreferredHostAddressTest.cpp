// The address chosen for talking to a resolved service, against real interfaces made in a
// network namespace of the test's own: a link-local IPv6 address carries the zone of its
// interface, without which the device cannot be reached, and so does the printer URI made of it.
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "discovery/ipp/TVKIPPClient.h"
#include "tests/support/IpCommand.h"

#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>

using namespace pravon;

namespace {

QByteArray linkLocal(const char *address, const char *interface) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(631);
    inet_pton(AF_INET6, address, &a.sin6_addr);
    a.sin6_scope_id = if_nametoindex(interface);
    return QByteArray(reinterpret_cast<const char *>(&a), sizeof a);
}

TEST(PreferredHostAddress, ALinkLocalAddressKeepsTheZoneOfItsInterface) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    test::runIp({"link", "del", "bjA"}); // left by an earlier run of this process
    ASSERT_TRUE(test::runIp({"link", "add", "bjA", "type", "veth", "peer", "name", "bjB"}));
    ASSERT_TRUE(test::runIp({"-6", "addr", "add", "fe80::b:1/64", "dev", "bjA", "nodad"}));
    ASSERT_TRUE(test::runIp({"link", "set", "bjA", "up"}));
    ASSERT_TRUE(test::runIp({"link", "set", "bjB", "up"}));

    const QString chosen = TVKNativeInterfaceProvider::preferredAddressFromList({linkLocal("fe80::b:2", "bjA")});
    test::runIp({"link", "del", "bjA"});
    EXPECT_EQ(chosen, QStringLiteral("fe80::b:2%bjA"));
    const auto client = TVKIPPClient::IPPClientWithHostname(chosen, 631, QStringLiteral("ipp/print"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->printerURI().host(), QStringLiteral("fe80::b:2%bjA"));
}

} // namespace
