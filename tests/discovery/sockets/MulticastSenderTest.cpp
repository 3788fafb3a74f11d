// Socket addresses in their Linux layouts, and the multicast sender: which interfaces get a
// socket, reuse across sends, refusals, and a probe answered through the veth pair of the test
// namespace (tests/discovery/wsd/wsd-net).
#include "discovery/sockets/TVKMulticastMessageSender.h"
#include "discovery/sockets/TVKMulticastSocket.h"
#include "discovery/sockets/TVKSocketAddress.h"
#include "netconfig/state/TVKInterfaceProvider.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "tests/discovery/sockets/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <mutex>

using namespace pravon;
using pravon::test::pollUntil;
using namespace std::chrono_literals;

namespace {

// Drives the sender with interface lists made up by FixedProvider or, where no provider is passed,
// with those of the machine. updateInterfaces() turns the list into a map of sockets under keys
// such as en0-2, sendMessage() starts response handling, and stop() ends it while the sockets
// outlast it. The addresses in the fixed lists go through v4() and v6(), which turn text into raw
// bytes. Tests that need real interfaces ask inTestNamespace() first and skip elsewhere.
class FixedProvider : public TVKInterfaceProvider {
public:
    explicit FixedProvider(QList<TVKInterface> list) : list_(std::move(list)) {}
    QList<TVKInterface> interfaces() const override { return list_; }
    // Public so that a test can swap the list while the sender holds the provider. interfaces()
    // hands out a copy, so a swap shows only at the next updateInterfaces().
    QList<TVKInterface> list_;
};

QByteArray v4(const char *text) {
    return *TVKAddressDataFromSockaddr(*TVKSockaddrDataFromHost(AF_INET, QString::fromLatin1(text), 0));
}
QByteArray v6(const char *text) {
    return *TVKAddressDataFromSockaddr(*TVKSockaddrDataFromHost(AF_INET6, QString::fromLatin1(text), 0));
}

// An unset variable reads as empty and compares unequal, so the tests that need the veth pair skip
// by default.
bool inTestNamespace() {
    return qgetenv("WSD_NET_STAGE") == "inside";
}

} // namespace

TEST(SocketAddress, LinuxLayouts) {
    const auto group4 = TVKSockaddrDataFromHost(AF_INET, QStringLiteral("239.255.255.250"), 3702);
    ASSERT_TRUE(group4);
    EXPECT_EQ(group4->size(), 16);
    // The family is in host order and the port in network order: 0200 is AF_INET (2) on a
    // little-endian machine, 0e76 is 3702, and effffffa is 239.255.255.250.
    EXPECT_EQ(group4->left(8).toHex(), QByteArray("02000e76effffffa"));
    const auto group6 = TVKSockaddrDataFromHost(AF_INET6, QStringLiteral("FF02::C"), 3702);
    ASSERT_TRUE(group6);
    EXPECT_EQ(group6->size(), 28);
    // Only family (10, so 0a00) and port are compared here. The address does not follow directly
    // in a sockaddr_in6, so the next check extracts it.
    EXPECT_EQ(group6->left(4).toHex(), QByteArray("0a000e76"));
    EXPECT_EQ(TVKAddressDataFromSockaddr(*group6)->toHex(), QByteArray("ff02000000000000000000000000000c"));
    EXPECT_EQ(TVKAddressStringFromSockaddr(*group4), QStringLiteral("239.255.255.250"));

    // The text must be a numeric address of the very family asked for. A mismatch, an unsupported
    // family, an empty string and a host name each give no result, and no name is looked up.
    EXPECT_FALSE(TVKSockaddrDataFromHost(AF_INET, QStringLiteral("FF02::C"), 3702));
    EXPECT_FALSE(TVKSockaddrDataFromHost(AF_INET6, QStringLiteral("10.0.0.1"), 3702));
    EXPECT_FALSE(TVKSockaddrDataFromHost(AF_UNIX, QStringLiteral("10.0.0.1"), 3702));
    EXPECT_FALSE(TVKSockaddrDataFromHost(AF_INET, QString(), 3702));
    EXPECT_FALSE(TVKSockaddrDataFromHost(AF_INET, QStringLiteral("printer.local"), 3702));
    EXPECT_FALSE(TVKAddressDataFromSockaddr(static_cast<const sockaddr *>(nullptr)));
    // Ten bytes still hold the family but end inside the IPv6 address, which starts at offset 8 of
    // the 28 bytes. The length has to be checked before the address is read.
    EXPECT_FALSE(TVKAddressDataFromSockaddr(group6->left(10)));
}

TEST(MulticastSender, InterfaceSelection) {
    // Addresses that get no socket, whatever the machine has: only the name, family and address
    // tests are reached.
    const QList<TVKInterface> excluded = {
        TVKInterface(QStringLiteral("e"), AF_INET, v4("10.1.1.1")),
        TVKInterface(QStringLiteral("lo"), AF_INET, v4("10.1.1.1")),
        TVKInterface(QStringLiteral("fw"), AF_INET, v4("10.1.1.1")),
        TVKInterface(QStringLiteral("lo0"), AF_INET, v4("127.0.0.1")),
        TVKInterface(QStringLiteral("lo0"), AF_INET6, v6("::1")),
        TVKInterface(QStringLiteral("en5"), AF_INET6, v6("fe80::1")),
    };
    auto sender =
        TVKMulticastMessageSender::make(QStringLiteral("239.255.255.250"), QStringLiteral("FF02::C"), 3702,
                                        std::make_shared<FixedProvider>(excluded));
    // Asks for each entry on its own first, so that a failure names the interface. The empty map
    // below then shows that updateInterfaces() applies the same test.
    for (const TVKInterface &interface : excluded)
        EXPECT_FALSE(sender->isUsableInterface(interface)) << qPrintable(interface.name());
    sender->updateInterfaces();
    EXPECT_TRUE(sender->interfaces().isEmpty());
    // The same address was refused under the name fw, so that refusal rests on the name alone.
    EXPECT_TRUE(sender->isUsableInterface(TVKInterface(QStringLiteral("fw0"), AF_INET, v4("10.1.1.1"))));
    auto v4Only = TVKMulticastMessageSender::make(QStringLiteral("239.255.255.250"), QString(), 3702);
    // Without an IPv6 group there is nowhere to send from an IPv6 address, so even a routable one
    // is refused. The IPv4 address on the same interface name still passes.
    EXPECT_FALSE(v4Only->isUsableInterface(TVKInterface(QStringLiteral("en0"), AF_INET6, v6("fd77::1"))));
    EXPECT_TRUE(v4Only->isUsableInterface(TVKInterface(QStringLiteral("en0"), AF_INET, v4("10.77.0.1"))));
}

TEST(MulticastSender, RefusalsLeaveTheRunningSend) {
    // With no interfaces nothing leaves the machine, yet a valid message still counts as a running
    // send. That lets this test run anywhere.
    auto sender =
        TVKMulticastMessageSender::make(QStringLiteral("239.255.255.250"), QStringLiteral("FF02::C"), 3702,
                                        std::make_shared<FixedProvider>(QList<TVKInterface>{}));
    std::optional<Error> refusal;
    sender->sendMessage(QByteArray(), [&](const QByteArray &, const auto &, const QByteArray &,
                                          const auto &error) { refusal = error; });
    // Checked without turning the run loop: a refusal reaches the handler before sendMessage()
    // returns.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, TVKMulticastMessageSender::ErrorDomain);
    EXPECT_EQ(refusal->code, TVKMulticastMessageSender::InvalidMessage);
    EXPECT_FALSE(sender->isResponseHandlingActive());

    int firstCalls = 0;
    sender->sendMessage(
        "probe", [&](const QByteArray &, const auto &, const QByteArray &, const auto &) { ++firstCalls; });
    EXPECT_TRUE(sender->isResponseHandlingActive());
    // Without the reset, the InvalidMessage left from the first refusal would satisfy the next
    // ASSERT_TRUE even if the second send reported nothing.
    refusal.reset();
    sender->sendMessage("probe", [&](const QByteArray &, const auto &, const QByteArray &,
                                     const auto &error) { refusal = error; });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, TVKMulticastMessageSender::SendInProgress);
    EXPECT_TRUE(sender->isResponseHandlingActive());
    // The refusal went to the handler of the refused call. The handler of the running send heard
    // nothing and stays in place until stop().
    EXPECT_EQ(firstCalls, 0);
    sender->stop();
    EXPECT_FALSE(sender->isResponseHandlingActive());
}

TEST(MulticastSender, SocketsPerInterfaceKeyAreReused) {
    if (!inTestNamespace())
        GTEST_SKIP() << "needs the veth pair of tests/discovery/wsd/wsd-net";
    // en0 holds one IPv4 and two IPv6 addresses (fd77::1 and its link-local one).
    auto sender =
        TVKMulticastMessageSender::make(QStringLiteral("239.255.255.250"), QStringLiteral("FF02::C"), 3702);
    sender->updateInterfaces();
    const auto first = sender->interfaces();
    // Keys are the interface name and the family number, 2 for AF_INET and 10 for AF_INET6. The
    // three addresses of en0 therefore make two entries, not three. These checks also matter for
    // the comparisons at the end, where two missing entries would compare equal.
    EXPECT_TRUE(first.contains(QStringLiteral("en0-2")));
    EXPECT_TRUE(first.contains(QStringLiteral("en0-10")));
    EXPECT_EQ(first.keys().filter(QStringLiteral("en0")).size(), 2);
    EXPECT_FALSE(first.contains(QStringLiteral("lo-2")));
    sender->sendMessage("probe", [](const QByteArray &, const auto &, const QByteArray &, const auto &) {});
    EXPECT_TRUE(sender->usedInterfacesName().contains(QStringLiteral("en0")));
    sender->stop();
    EXPECT_TRUE(sender->usedInterfacesName().isEmpty());
    sender->updateInterfaces();
    // stop() cleared the used names but not the sockets, and an unchanged interface keeps its
    // socket through another update.
    EXPECT_EQ(sender->interfaces().value(QStringLiteral("en0-2")), first.value(QStringLiteral("en0-2")));
    EXPECT_EQ(sender->interfaces().value(QStringLiteral("en0-10")), first.value(QStringLiteral("en0-10")));
}

TEST(MulticastSender, ANewAddressGetsANewSocket) {
    if (!inTestNamespace())
        GTEST_SKIP() << "needs the veth pair of tests/discovery/wsd/wsd-net";
    // en0 after a new lease: same name, another address (both are local in the test namespace).
    auto provider = std::make_shared<FixedProvider>(QList<TVKInterface>{TVKInterface(QStringLiteral("en0"), AF_INET, v4("10.77.0.1"))});
    auto sender = TVKMulticastMessageSender::make(QStringLiteral("239.255.255.250"), QString(), 3702, provider);
    sender->updateInterfaces();
    const auto first = sender->interfaces().value(QStringLiteral("en0-2"));
    ASSERT_TRUE(first);
    // The key en0-2 stays the same after this swap, so the sender can notice the change only by
    // comparing addresses, not by looking up the key.
    provider->list_ = {TVKInterface(QStringLiteral("en0"), AF_INET, v4("10.77.0.2"))};
    sender->updateInterfaces();
    const auto renewed = sender->interfaces().value(QStringLiteral("en0-2"));
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(renewed->interface().address(), QStringLiteral("10.77.0.2"));
    // Unchanged again: the socket stays.
    sender->updateInterfaces();
    EXPECT_EQ(sender->interfaces().value(QStringLiteral("en0-2")), renewed);
}

TEST(MulticastSender, RepliesComeBackThroughTheirInterface) {
    if (!inTestNamespace() || qEnvironmentVariableIsEmpty("WSD_SIM"))
        GTEST_SKIP() << "needs tests/discovery/wsd/wsd-net and wsd-sim";
    // Only the IPv4 group, so that each probe gets one answer per interface it went out on.
    auto sender = TVKMulticastMessageSender::make(QStringLiteral("239.255.255.250"), QString(), 3702);
    std::mutex mutex;
    QList<QPair<QString, QByteArray>> replies;
    sender->sendMessage("<s:Envelope><s:Body><d:Probe/></s:Body></s:Envelope>",
                        [&](const QByteArray &data, const std::optional<TVKInterface> &interface,
                            const QByteArray &from, const std::optional<Error> &error) {
                            // Errors and replies without a known interface are passed over, which
                            // also keeps interface->name() from being called on an empty optional.
                            if (error || !interface)
                                return;
                            // The predicate polled below takes the same mutex, so the list is not
                            // read while a reply is being appended.
                            std::lock_guard lock(mutex);
                            replies.append({interface->name(), data});
                            Q_UNUSED(from);
                        });
    ASSERT_TRUE(pollUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !replies.isEmpty();
        },
        30s));
    std::lock_guard lock(mutex);
    EXPECT_EQ(replies.first().first, QStringLiteral("en0"));
    // The probe's own text does not contain this word, so a looped-back copy of it would not pass
    // for an answer.
    EXPECT_TRUE(replies.first().second.contains("ProbeMatches"));
}
