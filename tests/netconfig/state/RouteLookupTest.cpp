// Host reachability against the kernel's routes in a network namespace of the test's own: a
// veth pair with an address, a host in its subnet, a host behind a route added through it, a
// host without route, a route that forbids, and a name from the hosts file.
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "netconfig/state/TVKNetworkHostReachabilityChecker.h"
#include "platform/netstate/LinuxHostPathBackend.h"
#include "platform/netstate/LinuxNetworkStateBackend.h"
#include "tests/support/IpCommand.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

class RouteLookup : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        test::runIp({"link", "del", "rtA"});
        ASSERT_TRUE(test::runIp({"link", "add", "rtA", "type", "veth", "peer", "name", "rtB"}));
        ASSERT_TRUE(test::runIp({"addr", "add", "192.0.2.1/24", "dev", "rtA"}));
        ASSERT_TRUE(test::runIp({"link", "set", "rtA", "up"}));
        ASSERT_TRUE(test::runIp({"link", "set", "rtB", "up"}));
    }
    void TearDown() override { test::runIp({"link", "del", "rtA"}); }
};

TEST_F(RouteLookup, TheKernelsRoutesDecide) {
    LinuxHostPathBackend paths;
    EXPECT_EQ(paths.hasRouteTo(IPAddress::fromText(u"198.51.100.7")).valueOr(true), false);
    EXPECT_EQ(paths.hasRouteTo(IPAddress::fromText(u"192.0.2.9")).valueOr(false), true);
    EXPECT_EQ(paths.hasRouteTo(IPAddress::fromText(u"127.0.0.1")).valueOr(false), true);

    ASSERT_TRUE(test::runIp({"route", "add", "198.51.100.0/24", "via", "192.0.2.254"}));
    ASSERT_TRUE(test::runIp({"route", "add", "prohibit", "203.0.113.0/24"}));
    EXPECT_EQ(paths.hasRouteTo(IPAddress::fromText(u"198.51.100.7")).valueOr(false), true);
    EXPECT_EQ(paths.hasRouteTo(IPAddress::fromText(u"203.0.113.5")).valueOr(true), false);
}

TEST_F(RouteLookup, TheCheckerOverTheMachinesOwnState) {
    ASSERT_TRUE(test::runIp({"route", "add", "198.51.100.0/24", "via", "192.0.2.254"}));
    // The veth end counts as an Ethernet-class link once it has its carrier.
    ASSERT_TRUE(test::pollUntil(
        [] {
            for (const NetworkLinkState &link : LinuxNetworkStateBackend().links())
                if (link.name == QLatin1String("rtA") && link.active)
                    return true;
            return false;
        },
        30s));
    const auto checker = TVKNetworkHostReachabilityChecker::make(
        {QStringLiteral("192.0.2.77"), QStringLiteral("198.51.100.7"), QStringLiteral("10.9.9.9"),
         QStringLiteral("localhost")});
    EXPECT_TRUE(checker->isIPAddressRangeValid(QStringLiteral("192.0.2.77")));
    EXPECT_FALSE(checker->isIPAddressRangeValid(QStringLiteral("198.51.100.7")));
    int calls = 0;
    TVKNetworkHostReachabilityChecker::Results results;
    checker->scheduleCheckWithCompletionBlock([&](const TVKNetworkHostReachabilityChecker::Results &r) {
        ++calls;
        results = r;
    });
    ASSERT_TRUE(test::spinUntil([&] { return calls > 0; }, 30s));
    EXPECT_EQ(results, (TVKNetworkHostReachabilityChecker::Results{{QStringLiteral("192.0.2.77"), 1},
                                                                  {QStringLiteral("198.51.100.7"), 1},
                                                                  {QStringLiteral("10.9.9.9"), 2},
                                                                  {QStringLiteral("localhost"), 1}}));
}

// A direct route is one through no router: the machine's own addresses and its links' subnets.
// The default route and a route through a gateway reach an address, but not directly.
TEST_F(RouteLookup, ADirectRouteGoesThroughNoRouter) {
    ASSERT_TRUE(test::runIp({"route", "add", "198.51.100.0/24", "via", "192.0.2.254"}));
    ASSERT_TRUE(test::runIp({"route", "add", "default", "via", "192.0.2.254"}));
    LinuxHostPathBackend paths;
    const struct {
        const char16_t *address;
        bool routed;
        bool direct;
    } cases[] = {
        {u"192.0.2.9", true, true},      // on the veth link
        {u"192.0.2.1", true, true},      // the machine's own address
        {u"127.0.0.1", true, true},      // loopback
        {u"198.51.100.7", true, false},  // through a gateway
        {u"10.9.9.9", true, false},      // the default route
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.address).toStdString());
        const IPAddress address = IPAddress::fromText(c.address);
        EXPECT_EQ(paths.hasRouteTo(address).valueOr(!c.routed), c.routed);
        EXPECT_EQ(paths.hasDirectRouteTo(address).valueOr(!c.direct), c.direct);
    }
}

} // namespace
