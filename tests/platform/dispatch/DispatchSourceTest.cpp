#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/DispatchSource.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;

namespace {

class DispatchSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    }
    void TearDown() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(const char *bytes) { ASSERT_EQ(::write(fds[1], bytes, strlen(bytes)), ssize_t(strlen(bytes))); }

    int fds[2] = {-1, -1};
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::makeSerial(QStringLiteral("source.target"));
};

TEST_F(DispatchSourceTest, ReadSourceDeliversOnItsQueueAndStopsAfterCancel) {
    auto source = DispatchSource::makeRead(fds[0], queue);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->handle(), fds[0]);
    DispatchSemaphore delivered, cancelled;
    std::string received;
    std::atomic<int> handlerCalls{0};
    QString label;
    source->setEventHandler([&] {
        char buffer[64];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        ++handlerCalls;
        label = DispatchQueue::currentLabel();
        if (n > 0)
            received.append(buffer, size_t(n));
        delivered.signal();
    });
    source->setCancelHandler([&] { cancelled.signal(); });

    send("a"); // readable before resume: nothing is delivered while suspended
    EXPECT_FALSE(delivered.wait(40ms));
    source->resume();
    ASSERT_TRUE(delivered.wait(Generous));
    EXPECT_EQ(received, "a");
    EXPECT_EQ(label, QStringLiteral("source.target"));

    send("b");
    ASSERT_TRUE(delivered.wait(Generous));
    EXPECT_EQ(received, "ab");

    source->cancel();
    EXPECT_TRUE(source->isCancelled());
    ASSERT_TRUE(cancelled.wait(Generous));
    const int callsAtCancel = handlerCalls;
    send("c");
    EXPECT_FALSE(delivered.wait(80ms));
    EXPECT_EQ(handlerCalls, callsAtCancel);
}

TEST_F(DispatchSourceTest, ReadSourceIsLevelTriggeredAndSuspendable) {
    auto source = DispatchSource::makeRead(fds[0], queue);
    DispatchSemaphore delivered;
    std::atomic<int> calls{0};
    source->setEventHandler([&] {
        // Reads one byte per call: the rest keeps the descriptor readable.
        char byte;
        if (::read(fds[0], &byte, 1) == 1)
            ++calls;
        delivered.signal();
    });
    source->resume();
    send("xyz");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(delivered.wait(Generous));
    EXPECT_EQ(calls, 3);

    source->suspend();
    queue->sync([] {}); // the handler's re-arming has gone through the queue
    send("q");
    EXPECT_FALSE(delivered.wait(60ms));
    source->resume();
    ASSERT_TRUE(delivered.wait(Generous));
    EXPECT_EQ(calls, 4);
    source->cancel();
}

TEST_F(DispatchSourceTest, CancelWhileSuspendedStillRunsTheCancelHandler) {
    auto source = DispatchSource::makeRead(fds[0], queue);
    DispatchSemaphore cancelled;
    source->setEventHandler([] { ADD_FAILURE() << "never resumed"; });
    source->setCancelHandler([&] { cancelled.signal(); });
    send("x");
    source->cancel();
    EXPECT_TRUE(cancelled.wait(Generous));
}

TEST(DispatchTimerSourceTest, FiresOnItsQueueUntilCancelled) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("timer.target"));
    auto source = DispatchSource::makeTimer(queue);
    DispatchSemaphore fired, cancelled;
    std::atomic<int> fires{0};
    QString label;
    source->setEventHandler([&] {
        label = DispatchQueue::currentLabel();
        if (++fires == 3)
            source->cancel();
        fired.signal();
    });
    source->setCancelHandler([&] { cancelled.signal(); });
    const auto start = DispatchClock::now();
    source->setTimer(start + 20ms, 5ms, 1ms);
    source->resume();
    ASSERT_TRUE(fired.wait(Generous));
    EXPECT_GE(DispatchClock::now() - start, 20ms);
    ASSERT_TRUE(cancelled.wait(Generous));
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(label, QStringLiteral("timer.target"));
    EXPECT_FALSE(fired.wait(0ms) && fired.wait(0ms) && fired.wait(30ms));
}

TEST(DispatchTimerSourceTest, OneShotTimerFiresOnce) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("timer.once"));
    auto source = DispatchSource::makeTimer(queue);
    DispatchSemaphore fired;
    source->setEventHandler([&] { fired.signal(); });
    source->setTimer(DispatchClock::now(), DispatchDuration::zero());
    source->resume();
    ASSERT_TRUE(fired.wait(Generous));
    EXPECT_FALSE(fired.wait(60ms));
    source->cancel();
}

} // namespace
