// The host reachability checker over simulated interfaces, links, routes and names: the codes
// of numeric hosts (in a local subnet, routed, unroutable) and of names (resolving to a routed or
// an unroutable address, not resolving, not answering in time), and the check's life: at once
// for numeric hosts and an empty list, the block replaced while checking, cancelling, a host
// listed twice.
#include "netconfig/state/TVKNetworkHostReachabilityChecker.h"
#include "platform/netstate/SimulatedHostPathBackend.h"
#include "platform/netstate/SimulatedNetworkStateBackend.h"
#include "tests/netconfig/state/FixedInterfaces.h"
#include "tests/support/RunLoopWait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

QByteArray v4(const char *text) {
    QByteArray bytes(4, '\0');
    inet_pton(AF_INET, text, bytes.data());
    return bytes;
}

using Results = TVKNetworkHostReachabilityChecker::Results;

struct Hosts {
    std::shared_ptr<SimulatedHostPathBackend> paths = std::make_shared<SimulatedHostPathBackend>();
    std::shared_ptr<SimulatedNetworkStateBackend> links = std::make_shared<SimulatedNetworkStateBackend>();
    std::shared_ptr<FixedInterfaces> interfaces = std::make_shared<FixedInterfaces>(QList<TVKInterface>{
        // The Ethernet-class link eth0 on 192.168.1.0/24; a VPN tunnel on 10.8.0.0/16 whose
        // subnet does not count as local.
        TVKInterface(QStringLiteral("eth0"), AF_INET, v4("192.168.1.20"), v4("255.255.255.0")),
        TVKInterface(QStringLiteral("tun0"), AF_INET, v4("10.8.0.2"), v4("255.255.0.0")),
    });

    Hosts() {
        links->setLinks({{QStringLiteral("eth0"), true}});
        paths->addRoute(IPAddress::fromText(u"172.16.0.0"), 12);
        paths->addRoute(IPAddress::fromText(u"2001:db8::"), 32);
        paths->setName(QStringLiteral("printer.example"), {IPAddress::fromText(u"172.16.5.5")});
        paths->setName(QStringLiteral("far.example"),
                       {IPAddress::fromText(u"203.0.113.1"), IPAddress::fromText(u"2001:db8::7")});
        paths->setName(QStringLiteral("nowhere.example"), {IPAddress::fromText(u"203.0.113.9")});
        paths->setSilentName(QStringLiteral("silent.example"));
    }

    std::shared_ptr<TVKNetworkHostReachabilityChecker> checker(QStringList hosts, std::chrono::milliseconds limit = 30s) {
        return TVKNetworkHostReachabilityChecker::make(std::move(hosts), interfaces, links, paths, limit);
    }
};

TEST(HostReachabilityChecker, NumericHostsAreAnsweredBeforeTheCallReturns) {
    struct Case {
        const char *host;
        int code;
    };
    const Case cases[] = {
        {"192.168.1.1", 1},   // in eth0's subnet, no route needed
        {"172.16.9.9", 1},    // outside every local subnet but routed (a proxy beyond the router)
        {"10.9.9.9", 2},      // no local subnet, no route
        {"10.8.0.1", 2},      // only in the subnet of an interface that is no Ethernet-class link
        {"2001:db8::1", 1},   // IPv6, routed
        {"[2001:db8::2]", 1}, // as written in a URL
        {"fd00::1", 2},
    };
    Hosts s;
    QStringList hosts;
    for (const Case &c : cases)
        hosts.append(QLatin1String(c.host));
    const auto checker = s.checker(hosts);
    int calls = 0;
    Results results;
    checker->scheduleCheckWithCompletionBlock([&](const Results &r) {
        ++calls;
        results = r;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(checker->isCheckInProgress());
    for (const Case &c : cases)
        EXPECT_EQ(results.value(QLatin1String(c.host), -1), c.code) << c.host;
    EXPECT_EQ(results.size(), qsizetype(std::size(cases)));
}

TEST(HostReachabilityChecker, AFailedRouteLookupCountsAsNotReachable) {
    Hosts s;
    s.paths->setLookupFails(true);
    const auto checker = s.checker({QStringLiteral("172.16.9.9"), QStringLiteral("192.168.1.1")});
    Results results;
    checker->scheduleCheckWithCompletionBlock([&](const Results &r) { results = r; });
    EXPECT_EQ(results, (Results{{QStringLiteral("172.16.9.9"), 2}, {QStringLiteral("192.168.1.1"), 1}}));
}

TEST(HostReachabilityChecker, NamesAreResolvedAndRouted) {
    Hosts s;
    const auto checker = s.checker({QStringLiteral("printer.example"), QStringLiteral("far.example"),
                                    QStringLiteral("nowhere.example"), QStringLiteral("unknown.example"),
                                    QStringLiteral("192.168.1.5")});
    int calls = 0;
    Results results;
    checker->scheduleCheckWithCompletionBlock([&](const Results &r) {
        ++calls;
        results = r;
    });
    ASSERT_TRUE(test::spinUntil([&] { return calls > 0; }, 30s));
    EXPECT_EQ(results, (Results{{QStringLiteral("printer.example"), 1},
                                {QStringLiteral("far.example"), 1}, // its IPv6 address is routed
                                {QStringLiteral("nowhere.example"), 2},
                                {QStringLiteral("unknown.example"), 2},
                                {QStringLiteral("192.168.1.5"), 1}}));
    test::spinFor(100ms);
    EXPECT_EQ(calls, 1);
}

// Short enough to wait for, long enough for the names that do answer (on a thread of their own)
// to be in before it on a loaded machine.
constexpr std::chrono::milliseconds kShortTimeLimit{2000};

TEST(HostReachabilityChecker, ANameWithoutAnswerIsUnknownAfterTheTimeLimit) {
    Hosts s;
    const auto checker =
        s.checker({QStringLiteral("silent.example"), QStringLiteral("printer.example")}, kShortTimeLimit);
    int calls = 0;
    Results results;
    checker->scheduleCheckWithCompletionBlock([&](const Results &r) {
        ++calls;
        results = r;
    });
    EXPECT_TRUE(checker->isCheckInProgress());
    ASSERT_TRUE(test::spinUntil([&] { return calls > 0; }, 30s));
    EXPECT_EQ(results, (Results{{QStringLiteral("silent.example"), 0}, {QStringLiteral("printer.example"), 1}}));
    EXPECT_FALSE(checker->isCheckInProgress());
}

TEST(HostReachabilityChecker, TheDefaultTimeLimitIsFiveSeconds) {
    EXPECT_EQ(TVKNetworkHostReachabilityChecker::DefaultTimeLimit, 5000ms);
}

TEST(HostReachabilityChecker, AnEmptyListCompletesAtOnceWithNoResults) {
    Hosts s;
    const auto checker = s.checker({});
    int calls = 0;
    checker->scheduleCheckWithCompletionBlock([&](const Results &r) {
        ++calls;
        EXPECT_TRUE(r.isEmpty());
    });
    EXPECT_EQ(calls, 1);
}

TEST(HostReachabilityChecker, ASecondScheduleReplacesTheBlockOfTheRunningCheck) {
    Hosts s;
    const auto checker = s.checker({QStringLiteral("silent.example")}, 300ms);
    int first = 0, second = 0;
    checker->scheduleCheckWithCompletionBlock([&](const Results &) { ++first; });
    checker->scheduleCheckWithCompletionBlock([&](const Results &) { ++second; });
    ASSERT_TRUE(test::spinUntil([&] { return second > 0; }, 30s));
    test::spinFor(500ms); // a second check would have ended by now
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(HostReachabilityChecker, ACancelledCheckCallsNothingAndALaterOneStartsAfresh) {
    Hosts s;
    const auto checker =
        s.checker({QStringLiteral("silent.example"), QStringLiteral("printer.example")}, kShortTimeLimit);
    int cancelled = 0;
    checker->scheduleCheckWithCompletionBlock([&](const Results &) { ++cancelled; });
    checker->cancelCheck();
    EXPECT_FALSE(checker->isCheckInProgress());
    test::spinFor(kShortTimeLimit + 300ms); // the cancelled check's answers and time limit come and go
    EXPECT_EQ(cancelled, 0);

    int calls = 0;
    Results results;
    checker->scheduleCheckWithCompletionBlock([&](const Results &r) {
        ++calls;
        results = r;
    });
    ASSERT_TRUE(test::spinUntil([&] { return calls > 0; }, 30s));
    EXPECT_EQ(results, (Results{{QStringLiteral("silent.example"), 0}, {QStringLiteral("printer.example"), 1}}));
    EXPECT_EQ(cancelled, 0);
}

TEST(HostReachabilityChecker, AHostListedTwiceStillCompletes) {
    Hosts s;
    const auto checker = s.checker({QStringLiteral("printer.example"), QStringLiteral("printer.example"),
                                    QStringLiteral("10.9.9.9"), QStringLiteral("10.9.9.9")});
    int calls = 0;
    Results results;
    checker->scheduleCheckWithCompletionBlock([&](const Results &r) {
        ++calls;
        results = r;
    });
    ASSERT_TRUE(test::spinUntil([&] { return calls > 0; }, 30s));
    EXPECT_EQ(results, (Results{{QStringLiteral("printer.example"), 1}, {QStringLiteral("10.9.9.9"), 2}}));
}

TEST(HostReachabilityChecker, AnswersAfterTheCheckerIsGoneAreDropped) {
    Hosts s;
    int calls = 0;
    {
        const auto checker = s.checker({QStringLiteral("printer.example")});
        checker->scheduleCheckWithCompletionBlock([&](const Results &) { ++calls; });
    }
    test::spinFor(300ms);
    EXPECT_EQ(calls, 0);
}

} // namespace
