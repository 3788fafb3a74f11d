// The reachability watcher: converters and texts as tables, construction that fails, the status
// of a scripted target and of loopback, and the watch calling its block and posting its
// notification when the flags change after a link change.
#include "netconfig/state/TVKNetworkReachability.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/netstate/SimulatedNetworkStateBackend.h"
#include "tests/support/RunLoopWait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

using R = TVKNetworkReachability;

TEST(NetworkReachabilityTexts, ConvertersAndFlagsText) {
    struct Case {
        quint32 flags;
        int general;
        int local;
        const char *text;
    };
    const Case cases[] = {
        {0, R::StatusNotReachable, R::StatusNotReachable, "-- -------"},
        {R::Reachable, R::StatusReachable, R::StatusNotReachable, "-R -------"},
        {R::Reachable | R::IsDirect, R::StatusReachable, R::StatusReachable, "-R ------d"},
        {R::IsDirect, R::StatusNotReachable, R::StatusNotReachable, "-- ------d"},
        {R::Reachable | R::ConnectionRequired, R::StatusNotReachable, R::StatusNotReachable, "-R -c-----"},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnTraffic, R::StatusReachable, R::StatusNotReachable,
         "-R -cC----"},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnDemand, R::StatusReachable, R::StatusNotReachable,
         "-R -c--D--"},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnDemand | R::InterventionRequired, R::StatusNotReachable,
         R::StatusNotReachable, "-R -c-iD--"},
        {R::TransientConnection | R::IsLocalAddress | R::Reachable | R::IsDirect, R::StatusReachable,
         R::StatusReachable, "-R t----ld"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(R::generalNetworkStatusConverterBlock()(c.flags), c.general) << c.text;
        EXPECT_EQ(R::localNetworkStatusConverterBlock()(c.flags), c.local) << c.text;
        EXPECT_EQ(R::stringFromFlags(c.flags).toStdString(), c.text);
    }
}

TEST(NetworkReachabilityTexts, AddressTextsAreNeverShortened) {
    in_addr v4{};
    ASSERT_EQ(::inet_pton(AF_INET, "192.0.2.10", &v4), 1);
    EXPECT_EQ(R::stringFromInternetAddressIP4(v4), QStringLiteral("192.0.2.10"));
    in6_addr v6{};
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:DB8::A:1", &v6), 1);
    EXPECT_EQ(R::stringFromInternetAddressIP6(v6), QStringLiteral("2001:0db8:0000:0000:0000:0000:000a:0001"));

    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = v6;
    const auto watcher = R::reachabilityWithAddress(reinterpret_cast<const sockaddr *>(&address));
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->identifier(), QStringLiteral("2001:0db8:0000:0000:0000:0000:000a:0001"));
    EXPECT_TRUE(watcher->description().endsWith(QStringLiteral(" {id=2001:0db8:0000:0000:0000:0000:000a:0001}")));
}

TEST(NetworkReachabilityMaking, WithoutTargetConverterOrUsableAddressNothingIsMade) {
    EXPECT_FALSE(R::make({}, QStringLiteral("x"), R::generalNetworkStatusConverterBlock()));
    EXPECT_FALSE(R::make([] { return std::optional<quint32>(0); }, QStringLiteral("x"), {}));
    EXPECT_FALSE(R::reachabilityWithAddress(nullptr));
    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_FALSE(R::reachabilityWithAddress(&other));
    EXPECT_TRUE(R::reachabilityForInternetConnection()->identifier().startsWith(QStringLiteral("Internet 0x")));
    EXPECT_TRUE(R::reachabilityForLocalNetwork()->identifier().startsWith(QStringLiteral("Local 0x")));
}

// Loopback is routed, held by an interface and in its subnet.
TEST(NetworkReachabilityMaking, LoopbackIsReachableDirectAndLocal) {
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto watcher = R::reachabilityWithAddress(reinterpret_cast<const sockaddr *>(&loopback));
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->identifier(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(watcher->networkStatus(), R::StatusReachable);
    EXPECT_EQ(watcher->networkStatusDescription(), QStringLiteral("-R -----ld"));
    const auto byName = R::reachabilityWithHostName(QStringLiteral("localhost"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->networkStatus(), R::StatusReachable);
}

TEST(NetworkReachabilityWatch, AFlagsChangeAfterALinkChangeCallsTheBlockAndPosts) {
    std::optional<quint32> flags = quint32(0);
    const auto links = std::make_shared<SimulatedNetworkStateBackend>();
    const auto watcher = R::make([&] { return flags; }, QStringLiteral("scripted"),
                                 R::generalNetworkStatusConverterBlock(), links);
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->networkStatus(), R::StatusNotReachable);

    QList<int> statuses;
    int posts = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        R::DidChangeNotification, watcher.get(), [&](const Notification &) { ++posts; });
    ASSERT_TRUE(watcher->startUsingBlock([&](int status) { statuses << status; }));
    EXPECT_TRUE(watcher->isActive());
    EXPECT_FALSE(watcher->startUsingBlock([](int) {}));

    // A link change that leaves the flags as they were reports nothing.
    links->reportChange();
    flags = quint32(R::Reachable);
    links->reportChange();
    ASSERT_TRUE(test::spinUntil([&] { return !statuses.isEmpty(); }));
    EXPECT_EQ(statuses, QList<int>{R::StatusReachable});
    EXPECT_EQ(posts, 1);

    flags = std::nullopt;
    EXPECT_EQ(watcher->networkStatus(), R::StatusUnknown);
    EXPECT_TRUE(watcher->networkStatusDescription().isNull());
    links->reportChange();
    ASSERT_TRUE(test::spinUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses.last(), R::StatusUnknown);

    watcher->stop();
    EXPECT_FALSE(watcher->isActive());
    EXPECT_FALSE(links->isWatching());
    flags = quint32(R::Reachable);
    links->reportChange();
    test::spinFor(100ms);
    EXPECT_EQ(statuses.size(), 2);
    EXPECT_EQ(posts, 2);
    NotificationCenter::defaultCenter().removeObserver(token);

    // A watch that cannot be made leaves it inactive.
    links->setWatchFails(true);
    EXPECT_FALSE(watcher->startUsingBlock([](int) {}));
    EXPECT_FALSE(watcher->isActive());
}

} // namespace
} // namespace pravon
