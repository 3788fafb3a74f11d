// The watch of the local address under a download stream, over loopback sockets and a scripted
// interface list: which sockets give an address, ticks with and without bytes, and the address
// found gone.
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "netconfig/state/TVKNetworkStreamInterfaceMonitor.h"
#include "tests/support/RunLoopWait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

// An interface list the test changes; it counts how often it is read (each read is one check).
class ScriptedInterfaces : public TVKInterfaceProvider {
public:
    QList<TVKInterface> interfaces() const override {
        ++reads;
        return list;
    }
    QList<TVKInterface> list;
    mutable int reads = 0;
};

TVKInterface loopbackInterface() {
    const quint32 address = htonl(INADDR_LOOPBACK);
    const quint32 mask = htonl(0xff000000u);
    return TVKInterface(QStringLiteral("lo"), AF_INET,
                        QByteArray(reinterpret_cast<const char *>(&address), sizeof address),
                        QByteArray(reinterpret_cast<const char *>(&mask), sizeof mask));
}

// A descriptor closed at the end of the test.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A UDP socket bound to 127.0.0.1: a socket with a local name, sending nothing.
int boundLoopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class StreamInterfaceMonitor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(socket_.get(), 0);
        interfaces_->list = {loopbackInterface()};
        monitor_ = TVKNetworkStreamInterfaceMonitor::monitorForSocket(socket_.get(), interfaces_);
        ASSERT_EQ(monitor_->localAddress(), QStringLiteral("127.0.0.1"));
    }

    Descriptor socket_{boundLoopbackSocket()};
    std::shared_ptr<ScriptedInterfaces> interfaces_ = std::make_shared<ScriptedInterfaces>();
    std::unique_ptr<TVKNetworkStreamInterfaceMonitor> monitor_;
};

TEST(StreamInterfaceMonitorAddress, WithoutASocketThereIsNothingToWatch) {
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    Descriptor readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
    const auto interfaces = std::make_shared<ScriptedInterfaces>();
    struct Case {
        const char *what;
        std::unique_ptr<TVKNetworkStreamInterfaceMonitor> monitor;
    };
    Case cases[] = {
        {"no stream", std::make_unique<TVKNetworkStreamInterfaceMonitor>(nullptr, interfaces)},
        {"no socket", TVKNetworkStreamInterfaceMonitor::monitorForSocket(-1, interfaces)},
        {"not a socket", TVKNetworkStreamInterfaceMonitor::monitorForSocket(readEnd.get(), interfaces)},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.monitor->localAddress().isNull()) << c.what;
        EXPECT_EQ(c.monitor->localAddressFamily(), 0) << c.what;
        EXPECT_FALSE(c.monitor->startInterfaceMonitoring(50ms)) << c.what;
        EXPECT_FALSE(c.monitor->isMonitoring()) << c.what;
    }
    EXPECT_EQ(interfaces->reads, 0);
}

// An IPv4 peer reached over a dual-stack IPv6 socket: the socket names itself ::ffff:127.0.0.1,
// the interfaces hold 127.0.0.1.
TEST(StreamInterfaceMonitorAddress, AnIPv4AddressOfAnIPv6SocketIsPlainIPv4) {
    Descriptor socket(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        GTEST_SKIP() << "no IPv6 here";
    const int dualStack = 0;
    ASSERT_EQ(::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &dualStack, sizeof dualStack), 0);
    sockaddr_in6 peer{};
    peer.sin6_family = AF_INET6;
    peer.sin6_port = htons(9); // a datagram socket's connect sends nothing
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &peer.sin6_addr), 1);
    ASSERT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr *>(&peer), sizeof peer), 0);

    const auto interfaces = std::make_shared<ScriptedInterfaces>();
    interfaces->list = {loopbackInterface()};
    const auto monitor = TVKNetworkStreamInterfaceMonitor::monitorForSocket(socket.get(), interfaces);
    EXPECT_EQ(monitor->localAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(monitor->localAddressFamily(), AF_INET);
    ASSERT_TRUE(monitor->startInterfaceMonitoring(50ms));
    ASSERT_TRUE(test::spinUntil([&] { return interfaces->reads >= 1; }));
    EXPECT_FALSE(monitor->isInterfaceDisconnected());
}

// Each tick resets the count; a tick that finds bytes counted makes no check.
TEST_F(StreamInterfaceMonitor, BytesInEveryIntervalMeanNoCheck) {
    ASSERT_TRUE(monitor_->startInterfaceMonitoring(50ms));
    for (int interval = 0; interval < 3; ++interval) {
        monitor_->setProcessedBytesCount(monitor_->processedBytesCount() + 1024);
        ASSERT_TRUE(test::spinUntil([&] { return monitor_->processedBytesCount() == 0; })) << interval;
    }
    EXPECT_EQ(interfaces_->reads, 0);
    EXPECT_FALSE(monitor_->isInterfaceDisconnected());
}

TEST_F(StreamInterfaceMonitor, AStallWithTheAddressPresentReportsNothing) {
    ASSERT_TRUE(monitor_->startInterfaceMonitoring(50ms));
    ASSERT_TRUE(monitor_->isMonitoring());
    ASSERT_TRUE(test::spinUntil([&] { return interfaces_->reads >= 2; }));
    EXPECT_FALSE(monitor_->isInterfaceDisconnected());
    ASSERT_TRUE(monitor_->fireErrorSource());
    EXPECT_FALSE(monitor_->fireErrorSource()->isSignaled());

    // A second start changes nothing: the same source, still ticking.
    const auto source = monitor_->fireErrorSource();
    EXPECT_FALSE(monitor_->startInterfaceMonitoring(10s));
    EXPECT_EQ(monitor_->fireErrorSource(), source);
    const int reads = interfaces_->reads;
    ASSERT_TRUE(test::spinUntil([&] { return interfaces_->reads > reads; }));
}

TEST_F(StreamInterfaceMonitor, TheAddressGoneDuringAStallIsReportedAndWakesTheOwner) {
    ASSERT_TRUE(monitor_->startInterfaceMonitoring(50ms));
    ASSERT_TRUE(test::spinUntil([&] { return interfaces_->reads >= 1; }));
    ASSERT_FALSE(monitor_->isInterfaceDisconnected());

    // Only another address is left.
    const quint32 other = htonl(0xc0000201u); // 192.0.2.1
    interfaces_->list = {TVKInterface(QStringLiteral("eth0"), AF_INET,
                                      QByteArray(reinterpret_cast<const char *>(&other), sizeof other))};
    const auto source = monitor_->fireErrorSource();
    ASSERT_TRUE(test::spinUntil([&] { return monitor_->isInterfaceDisconnected(); }));
    // The owner's loop was woken: the source has been performed on it.
    ASSERT_TRUE(test::spinUntil([&] { return source->isSignaled(); }));
    // It keeps ticking until stopped.
    EXPECT_TRUE(monitor_->isMonitoring());
    const int reads = interfaces_->reads;
    ASSERT_TRUE(test::spinUntil([&] { return interfaces_->reads > reads; }));

    monitor_->stopInterfaceMonitoring();
    EXPECT_FALSE(monitor_->isMonitoring());
    EXPECT_FALSE(monitor_->fireErrorSource());
    EXPECT_TRUE(monitor_->isInterfaceDisconnected());
    const int readsAtStop = interfaces_->reads;
    test::spinFor(300ms);
    EXPECT_EQ(interfaces_->reads, readsAtStop);

    // A new start forgets the mark; with the address back nothing is reported.
    interfaces_->list = {loopbackInterface()};
    ASSERT_TRUE(monitor_->startInterfaceMonitoring(50ms));
    EXPECT_FALSE(monitor_->isInterfaceDisconnected());
    ASSERT_TRUE(test::spinUntil([&] { return interfaces_->reads > readsAtStop; }));
    EXPECT_FALSE(monitor_->isInterfaceDisconnected());
    EXPECT_FALSE(monitor_->fireErrorSource()->isSignaled());
}

} // namespace
} // namespace pravon
