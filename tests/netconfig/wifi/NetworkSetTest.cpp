// Choosing the network of a name for a device, and the resolving context.
#include "netconfig/wifi/TVKWirelessNetworkSet.h"
#include "netconfig/wifi/TVKWirelessNetworksResolveContext.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

// Networks here differ in name, BSSID, strength and band alone. All are open, so security cannot
// tip a choice. The band is 1 for 2.4 GHz, -1 for 5 GHz and 0 for unknown.
TVKWirelessNetworkPtr net(const QString &name, const QString &bssid, double strength, int band) {
    return std::make_shared<TVKWirelessNetwork>(
        name, bssid, strength, QSet<QString>{TVKWirelessNetwork::SecurityNone}, band, std::nullopt);
}

// A device whose answer is given per BSSID (1 for any other).
TVKCompatibilityChecker device(QMap<QString, int> answers) {
    // The answers are looked up by BSSID because networks under test often share a name. In these
    // tests 1 means the network fits, 0 means unknown, and 2 or more means unfit. The map is
    // captured by value, so the checker can outlive the argument.
    return [answers](const TVKWirelessNetworkPtr &n) { return answers.value(n->BSSID(), 1); };
}

} // namespace

TEST(NetworkSetTest, ProperNetworkTable) {
    const auto a24 = net("Home", "a24", 0.5, 1), a5 = net("Home", "a5", 0.4, -1),
               strong24 = net("Home", "s24", 0.9, 1);
    // Both are weaker than s24 at 0.9, so a choice by strength alone would fail the rows that use
    // a checker.
    const auto unknownBand = net("Home", "u", 0.3, 0), weak24 = net("Home", "w24", 0.2, 1);
    struct Case {
        const char *name;
        // An empty checker rules nothing out, which leaves the choice to band, strength and list
        // order.
        TVKCompatibilityChecker printer;
        QList<TVKWirelessNetworkPtr> list;
        TVKWirelessNetworkPtr expected;
    };
    // The first two rows hold the same pair in both orders. After a24 (0.5), a5 (0.4) wins by its
    // band; after a5, a24 wins by its strength. List order is thus part of the result.
    const Case cases[] = {
        {"5 GHz after 2.4 GHz replaces it though weaker", {}, {a24, a5}, a5},
        {"5 GHz before 2.4 GHz: the stronger 2.4 GHz replaces it", {}, {a5, a24}, a24},
        {"stronger 5 GHz first stays", {}, {net("Home", "s5", 0.9, -1), a24}, nullptr /* checked below */},
        {"strictly stronger replaces", {}, {a24, strong24}, strong24},
        {"equal strength keeps the first", {}, {a24, net("Home", "eq", 0.5, 1)}, a24},
        {"fitting before unknown and unfit",
         device({{"s24", 3}, {"u", 0}}),
         {strong24, unknownBand, weak24},
         weak24},
        {"unknown before unfit", device({{"s24", 3}, {"u", 0}}), {strong24, unknownBand}, unknownBand},
        {"strongest unfit", device({{"a24", 2}, {"s24", 4}}), {a24, strong24}, strong24},
        {"empty list", {}, {}, nullptr},
    };
    for (const Case &c : cases) {
        const auto chosen = TVKWirelessNetworkSet::properNetworkForPrinter(c.printer, c.list);
        // A null expectation means a null result for the empty list. For a filled list it marks
        // the row whose network is built inline, so there is no pointer to compare and the BSSID
        // is checked instead.
        if (c.expected || c.list.isEmpty())
            EXPECT_EQ(chosen, c.expected) << c.name;
        else
            EXPECT_EQ(chosen->BSSID(), QStringLiteral("s5")) << c.name;
    }
}

TEST(NetworkSetTest, GroupingAndLookUps) {
    const auto home24 = net("Home", "h24", 0.3, 1), home5 = net("Home", "h5", 0.8, -1),
               homeU = net("Home", "hu", 0.1, 0);
    // The hidden network has the best signal of the set but no name, so it must not appear in any
    // group.
    const auto office = net("office", "o", 0.5, 1), hidden = net(QString(), "x", 0.9, 1);
    const TVKWirelessNetworkSet set({home5, office, homeU, hidden, home24});
    ASSERT_TRUE(set.networks());
    EXPECT_EQ(set.networks()->keys(), (QStringList{"Home", "office"}));
    EXPECT_EQ(set.networksWithName("Home")->size(), 3);
    EXPECT_FALSE(set.networksWithName(QString()));
    EXPECT_FALSE(set.networksWithName("Other"));
    EXPECT_EQ(set.networkWithName("Home"), home24); // 2.4 GHz before unknown before 5 GHz
    // Unlike networkWithName, this look-up can prefer 5 GHz: h5 is also the strongest at 0.8,
    // against 0.3 for h24.
    EXPECT_EQ(set.properNetworkWithName("Home", {}), home5);
    EXPECT_EQ(set.properNetworkWithName(QString(), {}), nullptr);

    // One per name, sorted without regard to case: "apple" before "Home" before "office".
    const TVKWirelessNetworkSet more({home24, office, net("apple", "a", 0.1, 1)});
    const auto proper = more.properNetworksForPrinter(device({}));
    ASSERT_TRUE(proper);
    QStringList names;
    for (const auto &n : *proper)
        names << n->name();
    // A case-sensitive sort would put "Home" before "apple", since capitals have lower codes than
    // small letters.
    EXPECT_EQ(names, (QStringList{"apple", "Home", "office"}));

    // With only a nameless network nothing is left to group, and the result is no value, not an
    // empty map.
    EXPECT_FALSE(TVKWirelessNetworkSet({hidden}).networks());
    EXPECT_FALSE(TVKWirelessNetworkSet(QList<TVKWirelessNetworkPtr>{}).properNetworksForPrinter({}));
    EXPECT_EQ(TVKWirelessNetworkSet({home24, home5}, "Home").networks()->size(), 1);
    EXPECT_FALSE(TVKWirelessNetworkSet({}, "Home").networks());
    // A null name given as the filter matches nothing; it does not mean "no filter".
    EXPECT_FALSE(TVKWirelessNetworkSet({home24}, QString()).networks());
}

TEST(NetworkSetTest, ResolveContext) {
    // Signal falls as the answers get better: a is strongest but unfit, c weakest but fitting.
    const auto a = net("Home", "a", 0.9, -1), b = net("Home", "b", 0.5, 0), c = net("Home", "c", 0.1, 1);
    TVKWirelessNetworksResolveContext context(device({{"a", 3}, {"b", 0}}), 30s);
    // 2 is the value before anything is resolved, and the value an empty list brings back.
    EXPECT_EQ(context.lastResolvedCompatibility(), 2);
    EXPECT_FALSE(context.mostCompatibleNetwork());

    // [A 3, B 0]: compatibility 0 (the last answer), A as the network.
    context.setLastResolvedNetworks({a, b});
    EXPECT_EQ(context.lastResolvedCompatibility(), 0);
    EXPECT_EQ(context.mostCompatibleNetwork(), a);
    // A fitting network ends the walk.
    context.setLastResolvedNetworks({a, c, b});
    // The walk stops at c, so the 0 that b would answer cannot overwrite the 1.
    EXPECT_EQ(context.lastResolvedCompatibility(), 1);
    EXPECT_EQ(context.mostCompatibleNetwork(), c);
    context.setLastResolvedNetworks({});
    EXPECT_EQ(context.lastResolvedCompatibility(), 2);
    EXPECT_FALSE(context.mostCompatibleNetwork());

    // Without a checker the first network fits.
    TVKWirelessNetworksResolveContext free({}, 30s);
    free.setLastResolvedNetworks({b, a});
    // The order of the list decides here: b at 0.5 is taken before the stronger a at 0.9.
    EXPECT_EQ(free.lastResolvedCompatibility(), 1);
    EXPECT_EQ(free.mostCompatibleNetwork(), b);

    // The deadline is 30 s after creation, not before.
    const auto deadline = context.resolveStartDate();
    // resolveStartDate() holds the end of the wait, creation plus 30 s. The deadline itself still
    // counts as in time, and expiry begins after it.
    EXPECT_FALSE(context.isExpiredAt(deadline - 1ms));
    EXPECT_FALSE(context.isExpiredAt(deadline));
    EXPECT_TRUE(context.isExpiredAt(deadline + 1ms));
    EXPECT_FALSE(context.isExpired());
    // The second of slack covers the time the test has run since the context was created.
    EXPECT_GE(deadline - TVKWirelessNetworksResolveContext::Clock::now(), 29s);
}
