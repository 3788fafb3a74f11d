/*
 * Checks read sources on a socket pair and timer sources against the clock. A test sets the
 * handlers, resumes the source, causes an event and waits on a semaphore that the handler signals
 * from the source's serial queue. Handler results are plain or atomic locals, read after that
 * wait. In the read tests the cancel handler marks the point from which the descriptor may be
 * closed, so they wait for it before they end. The release test also listens to Qt's own messages,
 * as a descriptor closed too early shows up there.
 */
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/DispatchSource.h"
#include "platform/dispatch/DispatchThread.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <QStringList>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// Gives a test a connected socket pair: sources watch fds[0], and send() makes it readable by
// writing to fds[1].
class DispatchSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Non-blocking, so that a handler called with nothing to read gets an error back instead
        // of blocking its serial queue.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    }
    void TearDown() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // A failed assertion here leaves send() only; the calling test goes on.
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
        // Taking the bytes out is what ends the event: left in the socket, they would keep the
        // descriptor readable and the handler would be called again.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        ++handlerCalls;
        label = DispatchQueue::currentLabel();
        if (n > 0)
            received.append(buffer, size_t(n));
        // Signalled last, so that received and label are complete when the test thread wakes.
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
    // Taken after the cancel handler has run, when no event handler is expected any more; the byte
    // sent next must leave the number as it is.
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
    // One write of three bytes has to give three deliveries. A source that reported only the
    // arrival of data would deliver once, and the second wait would time out.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(delivered.wait(Generous));
    EXPECT_EQ(calls, 3);

    source->suspend();
    queue->sync([] {}); // the handler's re-arming has gone through the queue
    send("q");
    EXPECT_FALSE(delivered.wait(60ms));
    source->resume();
    ASSERT_TRUE(delivered.wait(Generous));
    // The byte sent during the suspension stayed in the socket and was delivered after the resume:
    // 3 + 1 calls.
    EXPECT_EQ(calls, 4);
    DispatchSemaphore cancelled; // the descriptor stays open until then
    source->setCancelHandler([&] { cancelled.signal(); });
    source->cancel();
    EXPECT_TRUE(cancelled.wait(Generous));
}

TEST_F(DispatchSourceTest, CancelWhileSuspendedStillRunsTheCancelHandler) {
    auto source = DispatchSource::makeRead(fds[0], queue);
    DispatchSemaphore cancelled;
    source->setEventHandler([] { ADD_FAILURE() << "never resumed"; });
    source->setCancelHandler([&] { cancelled.signal(); });
    // Makes the descriptor readable, so that a source which delivered without being resumed would
    // hit the failure above.
    send("x");
    source->cancel();
    EXPECT_TRUE(cancelled.wait(Generous));
}

// Collects what Qt reports of socket notifiers (from any thread) while it lives.
class NotifierWarnings {
public:
    NotifierWarnings() {
        // Set before the handler is installed, because handle() uses it and another thread may
        // report something at once.
        active = this;
        previous_ = qInstallMessageHandler(&NotifierWarnings::handle);
    }
    ~NotifierWarnings() {
        // The reverse order of the constructor: messages go to the previous handler again before
        // active becomes null.
        qInstallMessageHandler(previous_);
        active = nullptr;
    }
    QStringList taken() {
        // Returns a copy made under the lock, as the dispatch thread may still be appending.
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (message.contains(QLatin1String("QSocketNotifier"))) {
            std::lock_guard lock(active->mutex_);
            active->messages_.append(message);
        }
        // Passes every message on, the collected ones too, so that the normal output stays
        // complete.
        active->previous_(type, context, message);
    }
    // Qt takes a plain function pointer without a context argument, so the handler finds its
    // object here. This allows one instance at a time.
    static inline NotifierWarnings *active = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    QStringList messages_;
};

// The usual end of a watch: its owner cancels the source and lets go of it at once, the cancel
// handler holding the descriptor. The handler must still run, and only once nothing watches the
// descriptor: closed under a live notifier, the dispatch thread's event loop reports an invalid
// socket at its next pass (and a reused number would be watched for someone else). The dispatch
// thread is held busy while the owner lets go, so that its next pass comes after the release.
TEST(DispatchSourceReleaseTest, SourceReleasedRightAfterCancelClosesItsDescriptorOnlyUnwatched) {
    NotifierWarnings warnings;
    auto queue = DispatchQueue::makeSerial(QStringLiteral("source.release"));
    const std::shared_ptr<RunLoop> dispatchLoop = pravon::detail::DispatchThread::runLoop();
    ASSERT_TRUE(dispatchLoop);
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        // The descriptor is closed when the last copy of this pointer goes, which ties the close
        // to the life of the cancel handler that holds one.
        auto descriptor = std::shared_ptr<int>(new int(fds[0]), [](int *fd) {
            ::close(*fd);
            delete fd;
        });
        DispatchSemaphore delivered, cancelled, busy, release;
        {
            auto source = DispatchSource::makeRead(fds[0], queue);
            ASSERT_TRUE(source);
            source->setEventHandler([&delivered, fd = fds[0]] {
                char buffer[8];
                [[maybe_unused]] const ssize_t n = ::read(fd, buffer, sizeof buffer);
                delivered.signal();
            });
            source->setCancelHandler([descriptor, &cancelled] { cancelled.signal(); });
            source->resume();
            ASSERT_EQ(::write(fds[1], "x", 1), 1);
            ASSERT_TRUE(delivered.wait(Generous)); // watched
            queue->sync([] {});                    // and watching again after the handler
            // Occupies the dispatch thread until release is signalled; cancel, the end of the
            // source's scope and the reset below all happen in the meantime.
            dispatchLoop->perform([&] {
                busy.signal();
                release.wait(Generous);
            });
            ASSERT_TRUE(busy.wait(Generous));
            source->cancel();
        }
        // Drops the test's own share. From here the copy in the cancel handler alone keeps the
        // descriptor open.
        descriptor.reset();
        release.signal();
        const bool ran = cancelled.wait(Generous);
        ::close(fds[1]);
        if (!ran) {
            ADD_FAILURE() << "round " << round << ": the cancel handler never ran";
            // Further rounds would each wait out the full limit for the same failure.
            break;
        }
    }
    // The dispatch thread has made a pass since the last close.
    DispatchSemaphore passed;
    dispatchLoop->perform([&] { passed.signal(); });
    ASSERT_TRUE(passed.wait(Generous));
    // Posted after the first block has run, so the loop has to take up work once more before the
    // messages are read.
    dispatchLoop->perform([&] { passed.signal(); });
    ASSERT_TRUE(passed.wait(Generous));
    EXPECT_EQ(warnings.taken().join(QLatin1Char('\n')).toStdString(), "");
}

TEST(DispatchTimerSourceTest, FiresOnItsQueueUntilCancelled) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("timer.target"));
    auto source = DispatchSource::makeTimer(queue);
    DispatchSemaphore fired, cancelled;
    std::atomic<int> fires{0};
    QString label;
    source->setEventHandler([&] {
        label = DispatchQueue::currentLabel();
        // The handler cancels its own source during the third call. It captures source by
        // reference, as a copy would make the source hold itself alive.
        if (++fires == 3)
            source->cancel();
        fired.signal();
    });
    source->setCancelHandler([&] { cancelled.signal(); });
    const auto start = DispatchClock::now();
    // First due 20 ms after start, then repeating at 5 ms; without the repeat the count would not
    // reach 3.
    source->setTimer(start + 20ms, 5ms, 1ms);
    source->resume();
    ASSERT_TRUE(fired.wait(Generous));
    // start was taken before the timer was set, so the time measured here cannot be shorter than
    // the timer's delay.
    EXPECT_GE(DispatchClock::now() - start, 20ms);
    ASSERT_TRUE(cancelled.wait(Generous));
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(label, QStringLiteral("timer.target"));
    // Three fires gave three signals and one was taken above. The first two waits take what is
    // left, and the third must find nothing: a signal there would be a fourth fire.
    EXPECT_FALSE(fired.wait(0ms) && fired.wait(0ms) && fired.wait(30ms));
}

TEST(DispatchTimerSourceTest, OneShotTimerFiresOnce) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("timer.once"));
    auto source = DispatchSource::makeTimer(queue);
    DispatchSemaphore fired;
    source->setEventHandler([&] { fired.signal(); });
    // Due at once, with a zero interval, which means no repeat.
    source->setTimer(DispatchClock::now(), DispatchDuration::zero());
    source->resume();
    ASSERT_TRUE(fired.wait(Generous));
    // The first signal has been taken, so a success here would be a second fire.
    EXPECT_FALSE(fired.wait(60ms));
    source->cancel();
}

} // namespace
