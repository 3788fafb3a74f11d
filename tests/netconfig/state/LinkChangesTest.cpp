// Link reachability against real links: a veth pair made in a network namespace of the test's
// own, taken down and up, is reported by the watch; a watch that cannot be set up fails.
#include "netconfig/state/TVKDynamicStoreNetworkReachability.h"
#include "netconfig/state/TVKNativeDynamicStore.h"
#include "platform/netstate/LinuxNetworkStateBackend.h"
#include "tests/support/IpCommand.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

class LinkChanges : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        test::runIp({"link", "del", "lkA"}); // left by an earlier run of this process
        ASSERT_TRUE(test::runIp({"link", "add", "lkA", "type", "veth", "peer", "name", "lkB"}));
    }
    void TearDown() override { test::runIp({"link", "del", "lkA"}); }
};

TEST_F(LinkChanges, TakingAnInterfaceDownAndUpIsReported) {
    TVKDynamicStoreNetworkReachability reachability;
    EXPECT_FALSE(reachability.isInterfaceReachable(QStringLiteral("lkA")));
    EXPECT_FALSE(reachability.isNetworkReachable()) << "only loopback and a pair that is down";
    EXPECT_FALSE(reachability.isInterfaceReachable(QStringLiteral("lo"))) << "loopback is no Ethernet-class link";

    QList<bool> calls;
    ASSERT_TRUE(reachability.startMonitoringUsingBlock([&](bool reachable) { calls.append(reachable); }));
    ASSERT_TRUE(test::runIp({"link", "set", "lkA", "up"}));
    ASSERT_TRUE(test::runIp({"link", "set", "lkB", "up"}));
    ASSERT_TRUE(test::pollUntil([&] { return !calls.isEmpty() && calls.last(); }, 30s));
    EXPECT_TRUE(reachability.isInterfaceReachable(QStringLiteral("lkA")));
    EXPECT_TRUE(reachability.networkStateDescription().contains(QStringLiteral("\tlkA: ON")));

    // The peer's end going down takes the carrier of this end.
    ASSERT_TRUE(test::runIp({"link", "set", "lkB", "down"}));
    ASSERT_TRUE(test::pollUntil([&] { return !reachability.isInterfaceReachable(QStringLiteral("lkA")); }, 30s));
    ASSERT_TRUE(test::pollUntil([&] { return !calls.last(); }, 30s));

    ASSERT_TRUE(test::runIp({"link", "set", "lkB", "up"}));
    ASSERT_TRUE(test::pollUntil([&] { return calls.last(); }, 30s));
    reachability.stop();

    // After the stop nothing more is reported.
    const qsizetype seen = calls.size();
    ASSERT_TRUE(test::runIp({"link", "set", "lkA", "down"}));
    test::spinFor(300ms);
    EXPECT_EQ(calls.size(), seen);
}

TEST(LinkWatch, AWatchWithoutItsServiceFailsInsteadOfStayingSilent) {
    // A bus connection that never connected: NetworkManager's signals cannot be received.
    auto backend = std::make_shared<LinuxNetworkStateBackend>(
        NetworkManagerClient(QDBusConnection(QStringLiteral("pravon-test-no-bus")), 1000));
    const auto store = TVKNativeDynamicStore::make(backend);
    EXPECT_FALSE(store->startMonitoringChangesForKey(QStringLiteral("State:/Network/Interface/.*/AirPort")));
    // The links alone can still be watched, once.
    EXPECT_TRUE(store->startMonitoringChangesForKey(QStringLiteral("State:/Network/Interface/[^/]+/Link")));
    store->stopMonitoringChanges();
}

} // namespace
