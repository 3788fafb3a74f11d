// The dynamic store made from the platform's network state (simulated here), and the link
// reachability over it: keys and values, the state text, the watch and its failure.
#include "netconfig/state/TVKDynamicStoreNetworkReachability.h"
#include "netconfig/state/TVKNativeDynamicStore.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/netstate/SimulatedNetworkStateBackend.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

// Each test sets up a simulated backend and looks at the outcome through the store, or through a
// reachability object built over that same store. Plain reads need nothing more than the links
// being set. The watch tests also start a watch, call reportChange() and spin the run loop until
// the block has been called. The store's one delegate and one watch are shared state, so the tests
// check that a failed start, a stop and the destruction of the watcher leave no delegate behind.
struct StoreFixture {
    std::shared_ptr<SimulatedNetworkStateBackend> backend = std::make_shared<SimulatedNetworkStateBackend>();
    // Declared after backend because members are initialized in declaration order and make() needs
    // the backend.
    std::shared_ptr<TVKNativeDynamicStore> store = TVKNativeDynamicStore::make(backend);
};

TEST(DynamicStore, KeysAndValuesComeFromLinksAndWifiDevices) {
    StoreFixture f;
    f.backend->setLinks({{QStringLiteral("eth0"), true}, {QStringLiteral("wlan0"), false}});
    // Links and Wi-Fi devices are separate lists: wlan1 is a Wi-Fi device without a link entry, so
    // it gets an AirPort key but no Link key, while wlan0 gets both.
    f.backend->setWifiDevices({{QStringLiteral("wlan0"), true, QByteArray("HomeNet")},
                               {QStringLiteral("wlan1"), false, QByteArray()}});
    EXPECT_EQ(f.store->keysMatchingPattern(QStringLiteral("State:/Network/Interface/[^/]+/Link")),
              QStringList({QStringLiteral("State:/Network/Interface/eth0/Link"),
                           QStringLiteral("State:/Network/Interface/wlan0/Link")}));
    EXPECT_EQ(f.store->keysMatchingPattern(QStringLiteral("State:/Network/Interface/.*/AirPort")).size(), 2);
    // This pattern is a mere prefix of the eth0 key, so a search inside the key would find it.
    EXPECT_TRUE(f.store->keysMatchingPattern(QStringLiteral("State:/Network/Interface/eth")).isEmpty())
        << "a pattern matches whole keys";
    EXPECT_EQ(f.store->propertiesForKey(QStringLiteral("State:/Network/Interface/wlan0/AirPort")).toMap(),
              QVariantMap({{QStringLiteral("Power Status"), true}, {QStringLiteral("SSID_STR"), QStringLiteral("HomeNet")}}));
    EXPECT_EQ(f.store->propertiesForKey(QStringLiteral("State:/Network/Interface/wlan1/AirPort")).toMap(),
              QVariantMap({{QStringLiteral("Power Status"), false}}))
        << "no network name while not joined";
    // An unknown key gives an invalid value, not an empty map, so a caller can tell it from a key
    // without properties.
    EXPECT_FALSE(f.store->propertiesForKey(QStringLiteral("State:/Network/Interface/eth9/Link")).isValid());
}

TEST(LinkReachability, ReadingsAndTheStateTextTable) {
    struct Case {
        const char *name;
        QList<NetworkLinkState> links;
        bool reachable;
        QString description;
    };
    // One active link is enough for reachable. The text lists active and inactive links alike,
    // each after a tab, and without links just the heading with its trailing space remains.
    const Case cases[] = {
        {"no links", {}, false, QStringLiteral("Network state: ")},
        {"one active, one inactive",
         {{QStringLiteral("en0"), true}, {QStringLiteral("en1"), false}},
         true,
         QStringLiteral("Network state: \ten0: ON\ten1: OFF")},
        {"all inactive", {{QStringLiteral("enp0s3"), false}}, false, QStringLiteral("Network state: \tenp0s3: OFF")},
        {"a long name is kept whole", {{QStringLiteral("en10"), true}}, true, QStringLiteral("Network state: \ten10: ON")},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, so no links carry over from the case before.
        StoreFixture f;
        f.backend->setLinks(c.links);
        const TVKDynamicStoreNetworkReachability reachability(f.store);
        EXPECT_EQ(reachability.isNetworkReachable(), c.reachable) << c.name;
        EXPECT_EQ(reachability.networkStateDescription(), c.description) << c.name;
    }
    StoreFixture f;
    f.backend->setLinks({{QStringLiteral("en0"), true}, {QStringLiteral("en1"), false}});
    const TVKDynamicStoreNetworkReachability reachability(f.store);
    EXPECT_TRUE(reachability.isInterfaceReachable(QStringLiteral("en0")));
    EXPECT_FALSE(reachability.isInterfaceReachable(QStringLiteral("en1")));
    EXPECT_FALSE(reachability.isInterfaceReachable(QStringLiteral("en7")));
    EXPECT_FALSE(reachability.isInterfaceReachable(QString()));
}

TEST(LinkReachability, AChangeCallsTheBlockOnceWithTheNewValue) {
    StoreFixture f;
    f.backend->setLinks({{QStringLiteral("en0"), false}});
    auto reachability = std::make_shared<TVKDynamicStoreNetworkReachability>(f.store);
    QList<bool> calls;
    ASSERT_TRUE(reachability->startMonitoringUsingBlock([&](bool reachable) { calls.append(reachable); }));
    EXPECT_TRUE(reachability->isActive());
    // Equality with Links also proves that no other source is being watched.
    EXPECT_EQ(f.backend->watchedSources(), int(INetworkStateBackend::Links));

    // A second start keeps the first block.
    bool secondCalled = false;
    EXPECT_FALSE(reachability->startMonitoringUsingBlock([&](bool) { secondCalled = true; }));
    // And a second watch of the same store fails.
    EXPECT_FALSE(f.store->startMonitoringChangesForKey(QStringLiteral("State:/Network/Interface/.*/Link")));

    f.backend->setLinks({{QStringLiteral("en0"), true}});
    f.backend->reportChange();
    ASSERT_TRUE(test::spinUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls, QList<bool>({true}));

    // A report that changes nothing of the links is not passed on; the next real one is.
    f.backend->reportChange();
    f.backend->setLinks({{QStringLiteral("en0"), false}});
    f.backend->reportChange();
    // Waiting for at least two calls, not exactly two, lets a surplus call end the wait and show
    // up in the comparison below.
    ASSERT_TRUE(test::spinUntil([&] { return calls.size() >= 2; }));
    // Gives a late extra call time to arrive. Had the unchanged report been passed on, the list
    // would hold three entries.
    test::spinFor(200ms);
    EXPECT_EQ(calls, QList<bool>({true, false}));
    EXPECT_FALSE(secondCalled);

    reachability->stop();
    EXPECT_FALSE(reachability->isActive());
    EXPECT_FALSE(f.backend->isWatching());
    EXPECT_EQ(f.store->delegate(), nullptr);
    reachability->stop(); // nothing while inactive
    EXPECT_FALSE(reachability->isActive());
}

TEST(LinkReachability, AWatchThatCannotBeSetUpIsReportedAsAFailure) {
    StoreFixture f;
    f.backend->setWatchFails(true);
    TVKDynamicStoreNetworkReachability reachability(f.store);
    bool called = false;
    EXPECT_FALSE(reachability.startMonitoringUsingBlock([&](bool) { called = true; }));
    EXPECT_FALSE(reachability.isActive());
    // A delegate left behind by the failed start would dangle once the reachability object is
    // gone.
    EXPECT_EQ(f.store->delegate(), nullptr);

    // Once the platform can watch again, a start succeeds.
    f.backend->setWatchFails(false);
    EXPECT_TRUE(reachability.startMonitoringUsingBlock([&](bool) { called = true; }));
    reachability.stop();
    // Starting and stopping do not call the block themselves; a reported change is needed.
    EXPECT_FALSE(called);
}

TEST(LinkReachability, ReleasingAnActiveObjectEndsTheWatch) {
    // The fixture lives outside the inner block, so backend and store outlast the reachability
    // object and can be inspected after its destructor has run.
    StoreFixture f;
    {
        TVKDynamicStoreNetworkReachability reachability(f.store);
        ASSERT_TRUE(reachability.startMonitoringUsingBlock([](bool) {}));
        EXPECT_TRUE(f.backend->isWatching());
    }
    EXPECT_FALSE(f.backend->isWatching());
    EXPECT_EQ(f.store->delegate(), nullptr);
    // A change reported after the end reaches nobody.
    f.backend->reportChange();
    // Lets anything still queued run. No expectation follows: the test passes if nothing touches
    // the destroyed object.
    test::spinFor(50ms);
}

} // namespace
