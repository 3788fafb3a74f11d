// The system resolver, inside the isolated network (a name it does not find in the hosts file
// must reach no name server).
#include "devicekit/url/VKHostNameResolver.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <thread>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

class ResolverTest : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, so a plain run starts no look-up outside the
    // isolated network. Only the exact value "1" counts; unset or any other text skips.
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
    }
    // Reads the bytes in place as a socket address, whose family chooses the cast. Whatever is not
    // AF_INET is taken as IPv6, so pass only these two families. The buffer has room for either
    // text, and its zeroes give an empty string should inet_ntop fail.
    static QString addressText(const QByteArray &sockaddrBytes) {
        char text[INET6_ADDRSTRLEN] = {};
        const auto *sa = reinterpret_cast<const sockaddr *>(sockaddrBytes.constData());
        if (sa->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text, sizeof text);
        else
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text, sizeof text);
        return QString::fromLatin1(text);
    }
};

TEST_F(ResolverTest, NameResolvesToAddressesOnTheStartingThread) {
    auto resolver = VKHostNameResolver::resolverWithHost("localhost");
    ASSERT_TRUE(resolver);
    EXPECT_EQ(resolver->hostNames(), QStringList{"localhost"});
    EXPECT_FALSE(resolver->IPAddresses());
    int calls = 0;
    std::thread::id thread;
    resolver->startResolving([&](VKHostNameResolver &) {
        ++calls;
        thread = std::this_thread::get_id();
    });
    EXPECT_TRUE(resolver->isInProgress());
    // The block comes back on this thread, so it gets its turn only inside the wait. The checks
    // below read what it leaves, hence the ASSERT.
    ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(resolver->isCompleted());
    ASSERT_TRUE(resolver->IPAddresses());
    QStringList texts;
    for (const QByteArray &a : *resolver->IPAddresses())
        texts << addressText(a);
    // The hosts file may give localhost an IPv4 address, an IPv6 one or both, so either loopback
    // is enough.
    EXPECT_TRUE(texts.contains("127.0.0.1") || texts.contains("::1")) << texts.join(' ').toStdString();

    // Completed: the block runs at once.
    bool again = false;
    resolver->startResolving([&](VKHostNameResolver &) { again = true; });
    EXPECT_TRUE(again);
}

TEST_F(ResolverTest, NumericAddressResolvesToNames) {
    auto resolver = VKHostNameResolver::resolverWithHost("127.0.0.1");
    ASSERT_TRUE(resolver);
    // A numeric host is its own address, there before the start; the look-up supplies the names,
    // unset until it answers.
    ASSERT_TRUE(resolver->IPAddresses());
    EXPECT_EQ(addressText(resolver->IPAddresses()->first()), "127.0.0.1");
    EXPECT_FALSE(resolver->hostNames());
    bool done = false;
    resolver->startResolving([&](VKHostNameResolver &) { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(resolver->hostNames());
    EXPECT_FALSE(resolver->hostNames()->isEmpty());
}

TEST_F(ResolverTest, CancelDropsTheBlockAndTheLateAnswer) {
    auto resolver = VKHostNameResolver::resolverWithHost("::1");
    ASSERT_TRUE(resolver);
    bool called = false;
    resolver->startResolving([&](VKHostNameResolver &) { called = true; });
    resolver->cancel();
    EXPECT_EQ(resolver->resolveState(), VKHostNameResolver::NotStarted);
    // Give the look-up time to answer; its answer is ignored.
    spinFor(300ms);
    EXPECT_FALSE(called);
    EXPECT_FALSE(resolver->hostNames());
    EXPECT_FALSE(VKHostNameResolver::resolverWithHost(QString()));
}

TEST_F(ResolverTest, ReleasedWhileResolvingStillCompletes) {
    bool done = false;
    // The returned handle is a temporary, gone at the end of this statement and before the wait
    // begins. The block therefore uses the resolver it is passed, which has to stay alive until
    // the block has run.
    VKHostNameResolver::resolverWithHost("localhost")->startResolving([&](VKHostNameResolver &r) {
        done = r.isCompleted();
    });
    EXPECT_TRUE(spinUntil([&] { return done; }));
}

} // namespace
