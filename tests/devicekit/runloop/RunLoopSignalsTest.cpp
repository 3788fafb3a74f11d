/*
 * Exercises the ways one thread wakes another's run loop: a source that stays signalled once its
 * loop has handled it, and a condition whose waiters spin their own loops until signalled or told
 * to give up. Waiters run as block operations on queue threads and report through atomics, which
 * the test thread polls. Before it signals or gives up, a test waits until the waiters' loops are
 * listed in the condition, read under the condition's lock, so that the waits are known to have
 * begun. A small check of array filtering closes the set.
 */
#include "devicekit/runloop/VKBlockRunLoopOperation.h"
#include "devicekit/runloop/VKFunctional.h"
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "devicekit/runloop/VKRunLoopCondition.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

// A signal sent before scheduling is kept pending, not lost. The flag turns true only when a loop
// handles the source, so it is still false right after scheduling and true after one pass.
TEST(LevelZeroRunLoopSourceTest, UnscheduledSignalSetsNothingUntilALoopRuns) {
    auto source = VKLevelZeroRunLoopSource::make();
    source->signal();
    EXPECT_FALSE(source->isSignaled());
    EXPECT_FALSE(source->runLoop());

    const auto loop = RunLoop::current();
    // Null stands for the calling thread's loop, as the next check shows.
    source->scheduleInRunLoop(nullptr);
    EXPECT_EQ(source->runLoop(), loop);
    EXPECT_FALSE(source->isSignaled());
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + 2s), RunLoop::RunResult::Handled);
    EXPECT_TRUE(source->isSignaled());

    // Invalidating drops the remembered loop but leaves the signalled flag alone.
    source->invalidate();
    EXPECT_FALSE(source->runLoop());
    EXPECT_TRUE(source->isSignaled()); // for ever
}

// The second scheduling happens on a queue thread, whose loop differs from this one. Waiting for
// the operation makes `otherLoop` ready to read here.
TEST(LevelZeroRunLoopSourceTest, RemembersOnlyTheFirstRunLoop) {
    auto source = VKLevelZeroRunLoopSource::make();
    const auto mainLoop = RunLoop::current();
    source->scheduleInRunLoop(mainLoop);
    std::shared_ptr<RunLoop> otherLoop;
    auto queue = OperationQueue::make(QStringLiteral("other"));
    auto op = std::make_shared<VKBlockRunLoopOperation>([&](VKBlockRunLoopOperation &) {
        otherLoop = RunLoop::current();
        source->scheduleInRunLoop(otherLoop);
    });
    queue->addOperation(op);
    op->waitUntilFinished();
    EXPECT_EQ(source->runLoop(), mainLoop);
    // Forgetting another loop keeps the first; forgetting the first clears it.
    source->resetRunLoop(otherLoop);
    EXPECT_EQ(source->runLoop(), mainLoop);
    // Null does not mean the current loop here, unlike in scheduleInRunLoop: the current loop is
    // the remembered one, and it stays.
    source->resetRunLoop(nullptr);
    EXPECT_EQ(source->runLoop(), mainLoop);
    // Unscheduling the underlying source from the first loop is what makes the wrapper forget it.
    source->runLoopSource()->unschedule(mainLoop);
    EXPECT_FALSE(source->runLoop());
    source->invalidate();
}

TEST(LevelZeroRunLoopSourceTest, SignalFromAnotherThreadWakesAWaitingLoop) {
    auto source = VKLevelZeroRunLoopSource::make();
    source->scheduleInRunLoop();
    std::thread signaller([source] {
        std::this_thread::sleep_for(50ms);
        source->signal();
    });
    const auto deadline = RunLoop::Clock::now() + 30s;
    // A pass may end for some other input, so the flag is tested again after each one. The 30 s
    // deadline only bounds a failure; the signal comes after about 50 ms.
    while (!source->isSignaled() && RunLoop::Clock::now() < deadline)
        RunLoop::current()->runOnce(deadline);
    signaller.join();
    EXPECT_TRUE(source->isSignaled());
    source->invalidate();
}

// A waiter on a queue thread of its own: takes the lock and waits until signalled or told to
// give up.
struct Waiter {
    std::atomic<int> result{-1}; // -1 waiting, 0 gave up, 1 signalled
    std::atomic<bool> giveUp{false};
    std::shared_ptr<VKBlockRunLoopOperation> operation;
};

// The block holds a raw pointer, since a shared one would form a cycle through `operation`. The
// caller must therefore keep both the waiter and the condition alive until the operation has
// finished.
std::shared_ptr<Waiter> startWaiter(VKRunLoopCondition &condition, OperationQueue &queue) {
    auto waiter = std::make_shared<Waiter>();
    waiter->operation = std::make_shared<VKBlockRunLoopOperation>([&condition, w = waiter.get()](VKBlockRunLoopOperation &) {
        // waitUntil is entered and left with the lock held, but lets go of it while waiting;
        // otherwise the tests could not take it to read runLoops().
        condition.lock();
        const bool signalled = condition.waitUntil([w] { return w->giveUp.load(); });
        condition.unlock();
        w->result = signalled ? 1 : 0;
    });
    queue.addOperation(waiter->operation);
    return waiter;
}

bool waitFor(const std::function<bool()> &predicate, std::chrono::milliseconds limit = 30000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look, for a predicate that came true during the final sleep.
    return predicate();
}

TEST(RunLoopConditionTest, OneSignalReleasesOneOfTwoWaiters) {
    VKRunLoopCondition condition;
    auto queue = OperationQueue::make(QStringLiteral("waiters"));
    // Each waiter occupies a thread for its whole wait, so both must be allowed to run at once for
    // two loops to be listed.
    queue->setMaxConcurrentOperationCount(2);
    auto first = startWaiter(condition, *queue);
    auto second = startWaiter(condition, *queue);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<VKRunLoopCondition> lock(condition);
        return condition.runLoops().size() == 2;
    }));

    {
        std::lock_guard<VKRunLoopCondition> lock(condition);
        condition.signal();
    }
    ASSERT_TRUE(waitFor([&] { return first->result == 1 || second->result == 1; }));
    std::this_thread::sleep_for(150ms);
    // The comparisons add up as 0 or 1: one waiter released gives 1 + 0, and the next line wants
    // the other still at -1. The pause before gives a wrongly woken second waiter time to show.
    EXPECT_EQ((first->result == 1) + (second->result == 1), 1);
    EXPECT_EQ((first->result == -1) + (second->result == -1), 1);
    {
        std::lock_guard<VKRunLoopCondition> lock(condition);
        EXPECT_EQ(condition.runLoops().size(), 1u);
        condition.signal();
    }
    ASSERT_TRUE(waitFor([&] { return first->result == 1 && second->result == 1; }));
    // `result` is set before the block returns, so the operations are awaited before the condition
    // they refer to goes out of scope.
    first->operation->waitUntilFinished();
    second->operation->waitUntilFinished();
    std::lock_guard<VKRunLoopCondition> lock(condition);
    EXPECT_TRUE(condition.runLoops().empty());
}

TEST(RunLoopConditionTest, GiveUpIsSeenAfterTheNextInputSource) {
    VKRunLoopCondition condition;
    auto queue = OperationQueue::make(QStringLiteral("waiter"));
    auto waiter = startWaiter(condition, *queue);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<VKRunLoopCondition> lock(condition);
        return condition.runLoops().size() == 1;
    }));
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<VKRunLoopCondition> lock(condition);
        loop = condition.runLoops().front();
    }
    waiter->giveUp = true;
    // Nothing woke the loop yet: the waiter is still spinning.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(waiter->result, -1);
    // An empty block is enough input to end the loop's pass, after which the stop block is asked
    // again and the waiter leaves with 0.
    loop->perform([] {});
    ASSERT_TRUE(waitFor([&] { return waiter->result == 0; }));
    waiter->operation->waitUntilFinished();
}

TEST(RunLoopConditionTest, StopBlockTrueAtEntryWaitsForOnePass) {
    // On a thread of its own, whose run loop holds nothing but the timer: events that earlier
    // tests left on this thread's loop (late answers of their workers) would end the pass early.
    // The one pass is seen by its outcome, the timer having fired inside the wait, not by the
    // clock: timer slack on a loaded machine may fire it a little early.
    bool signalled = true;
    // Starts, like `signalled`, at the value the checks reject, so only the wait itself can make
    // them pass. The join lets both be plain bools.
    bool firedDuringWait = false;
    std::thread([&] {
        VKRunLoopCondition condition;
        bool fired = false;
        auto timer = RunLoopTimer::scheduled(RunLoop::current(), RunLoop::Clock::now() + 80ms,
                                             [&fired](RunLoopTimer &) { fired = true; });
        condition.lock();
        signalled = condition.waitUntil([] { return true; });
        condition.unlock();
        firedDuringWait = fired;
    }).join();
    EXPECT_FALSE(signalled);
    EXPECT_TRUE(firedDuringWait);
}

// The predicate's remainder serves as a truth value: 3 % 2 is 1 and keeps 3, 4 % 2 is 0 and drops
// 4. A null predicate gives an empty list, not the input.
TEST(FunctionalTest, FilterArray) {
    const QList<int> values{1, 2, 3, 4, 5};
    EXPECT_EQ(VKFunctional::filterArray<int>(values, [](const int &v) { return v % 2; }), (QList<int>{1, 3, 5}));
    EXPECT_TRUE(VKFunctional::filterArray<int>(values, nullptr).isEmpty());
}

} // namespace
