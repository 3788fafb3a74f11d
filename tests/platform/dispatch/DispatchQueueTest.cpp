/*
 * Exercises queues, groups and semaphores with real threads: order and exclusion on a serial
 * queue, sync from inside and outside it, parallel running, main-thread delivery, delays and
 * timeouts. Blocks report through locals captured by reference, so a test waits on a group, a
 * semaphore, a thread join or the main run loop before it reads them. Waits for something that
 * must happen get the long Generous limit and end as soon as it does; waits that must come up
 * empty last 30 ms or less.
 */
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace pravon;
using namespace pravon::test;

namespace {

TEST(DispatchQueueTest, SerialQueueKeepsOrderAndRunsOneBlockAtATime) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("serial.order"));
    constexpr int PerThread = 500;
    std::vector<std::pair<int, int>> seen; // (poster, index); guarded by the queue's seriality
    std::atomic<int> active{0};
    std::atomic<int> overlap{0};
    auto post = [&](int poster) {
        for (int i = 0; i < PerThread; ++i)
            queue->async([&, poster, i] {
                // If two blocks overlapped, the second would raise active to 2 and be counted
                // here.
                if (++active > 1)
                    ++overlap;
                seen.emplace_back(poster, i);
                --active;
            });
    };
    std::thread other(post, 1);
    post(0);
    other.join();
    auto group = DispatchGroup::make();
    // Both posters are done by now, so this empty block is queued behind their 1000 blocks. Once
    // the group has finished, seen is complete and can be read here without a lock.
    group->async(queue, [] {});
    ASSERT_TRUE(group->wait(Generous));
    EXPECT_EQ(overlap, 0);
    ASSERT_EQ(seen.size(), size_t(2 * PerThread));
    int next[2] = {0, 0};
    // The two posters may interleave freely: (0,0), (1,0), (0,1) passes, because next[0] and
    // next[1] advance separately, while (0,1) ahead of (0,0) fails.
    for (const auto &[poster, i] : seen) // each poster's blocks in its own order
        EXPECT_EQ(i, next[poster]++);
}

TEST(DispatchQueueTest, SyncFromAnotherThreadRunsInOrderOnTheQueue) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("serial.sync"));
    std::vector<int> order;
    DispatchSemaphore gate;
    queue->async([&] {
        // Held until the calling thread is up, so that this block is ahead of the sync in the
        // queue whichever thread is faster.
        gate.wait(Generous);
        order.push_back(1);
    });
    QString label;
    bool onQueue = false;
    std::thread caller([&] {
        gate.signal();
        queue->sync([&] {
            order.push_back(2);
            label = DispatchQueue::currentLabel();
            onQueue = queue->isCurrent();
        });
        order.push_back(3); // after sync returns, on the calling thread
    });
    caller.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(label, QStringLiteral("serial.sync"));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueueTest, SyncOntoTheCurrentSerialQueueRunsInline) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("serial.reentrant"));
    std::vector<int> order;
    queue->sync([&] {
        order.push_back(1);
        queue->sync([&] { order.push_back(2); }); // would deadlock if it waited
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueueTest, ConcurrentQueuesRunBlocksInParallel) {
    for (const auto &queue : {DispatchQueue::makeConcurrent(QStringLiteral("concurrent")), DispatchQueue::global()}) {
        SCOPED_TRACE(queue->label().toStdString());
        // Each block waits for the other: only parallel execution lets both finish in time.
        DispatchSemaphore first, second;
        // Run one after the other, the first block would use up its 30 s and leave firstSaw false.
        std::atomic<bool> firstSaw{false}, secondSaw{false};
        auto group = DispatchGroup::make();
        group->async(queue, [&] {
            second.signal();
            firstSaw = first.wait(Generous);
        });
        group->async(queue, [&] {
            first.signal();
            secondSaw = second.wait(Generous);
        });
        // Twice the limit of a single block, so that a queue that is not parallel fails on the
        // flags below. Giving up sooner would leave the test while a block still uses its
        // semaphores.
        ASSERT_TRUE(group->wait(2 * Generous));
        EXPECT_TRUE(firstSaw);
        EXPECT_TRUE(secondSaw);
    }
}

TEST(DispatchQueueTest, MainQueueRunsOnTheMainThread) {
    drainMainThread();
    auto main = DispatchQueue::main();
    EXPECT_TRUE(main->isCurrent());
    EXPECT_EQ(DispatchQueue::currentLabel(), main->label());
    std::thread::id ranOn;
    bool done = false;
    // The posting thread is joined before the main loop spins, so the block is already queued.
    // ranOn and done need no lock, since the block runs on the thread that reads them.
    std::thread([&] { main->async([&] {
        ranOn = std::this_thread::get_id();
        done = true;
    }); }).join();
    EXPECT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    bool inline_ = false;
    main->sync([&] { inline_ = true; }); // on the main thread: inline
    EXPECT_TRUE(inline_);
}

TEST(DispatchQueueTest, GroupNotifiesAndWaits) {
    auto group = DispatchGroup::make();
    auto queue = DispatchQueue::makeSerial(QStringLiteral("group.notify"));
    std::atomic<int> count{0};
    for (int i = 0; i < 20; ++i)
        group->async(DispatchQueue::global(), [&] { ++count; });
    DispatchSemaphore notified;
    // Starts at -1 to tell a notify block that did not run from one that ran too early and saw 0.
    std::atomic<int> countAtNotify{-1};
    group->notify(queue, [&] {
        countAtNotify = count.load();
        notified.signal();
    });
    EXPECT_TRUE(group->wait(Generous));
    // The notify block runs on its own queue, so the end of the group's wait does not mean that it
    // has run.
    ASSERT_TRUE(notified.wait(Generous));
    EXPECT_EQ(countAtNotify, 20);

    // A group with work outstanding times out; notify then waits for the leave.
    group->enter();
    const auto start = DispatchClock::now();
    EXPECT_FALSE(group->wait(30ms));
    EXPECT_GE(DispatchClock::now() - start, 30ms);
    std::atomic<bool> late{false};
    group->notify(queue, [&] {
        late = true;
        notified.signal();
    });
    EXPECT_FALSE(notified.wait(20ms));
    group->leave();
    ASSERT_TRUE(notified.wait(Generous));
    EXPECT_TRUE(late);
    group->leave(); // unbalanced: ignored
    // The extra leave must not push the count below zero: the group still counts as empty.
    EXPECT_TRUE(group->wait(0ms));
}

TEST(DispatchQueueTest, AfterRunsOnTheQueueOnceTheDelayHasPassed) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("after"));
    constexpr auto Delay = 50ms;
    DispatchSemaphore ran;
    QString label;
    const auto start = DispatchClock::now();
    DispatchTimePoint ranAt;
    queue->after(Delay, [&] {
        ranAt = DispatchClock::now();
        label = DispatchQueue::currentLabel();
        ran.signal();
    });
    // Not yet: a wait that ends before the delay is over finds nothing. (A starved test thread may
    // get here after the delay, when the block may rightly have run.)
    const bool early = ran.wait(10ms);
    // The clock is read after the short wait. If less than 50 ms have passed even now, a block
    // that has run was too early.
    if (DispatchClock::now() - start < Delay) {
        EXPECT_FALSE(early) << "ran before its delay";
    }
    // An early signal has already been taken by the first wait; waiting again would time out.
    if (!early) {
        ASSERT_TRUE(ran.wait(Generous));
    }
    EXPECT_GE(ranAt - start, Delay);
    EXPECT_EQ(label, QStringLiteral("after"));
}

TEST(DispatchSemaphoreTest, SignalAndWaitWithTimeout) {
    DispatchSemaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0ms));
    // The count is 0 here. A wait that times out must leave it at 0, so that the next signal makes
    // it 1 and the wait after that succeeds.
    EXPECT_FALSE(semaphore.wait(10ms));
    EXPECT_FALSE(semaphore.signal()); // nobody was waiting
    EXPECT_TRUE(semaphore.wait(0ms));
    std::atomic<bool> acquired{false};
    std::thread waiter([&] { acquired = semaphore.wait(Generous); });
    // May come before or after the waiter starts to wait; the count keeps it in either case, and
    // the waiter uses it up.
    semaphore.signal();
    waiter.join();
    EXPECT_TRUE(acquired);
    EXPECT_FALSE(semaphore.wait(0ms));
}

} // namespace
