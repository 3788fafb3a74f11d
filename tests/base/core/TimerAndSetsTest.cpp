/*
 * Checks the timer, the observable set with its observer, the cancellation token and the weak
 * reference holder. Timer blocks run on the test's own thread while spinUntil or spinFor turns its
 * run loop, so the counters they capture need no lock. Set changes reach the handlers before the
 * mutating call returns, so those tests need no waiting. Only the token test starts a second
 * thread.
 */
#include "base/core/TVKCancellationToken.h"
#include "base/core/TVKObservableSet.h"
#include "base/core/TVKSetObserver.h"
#include "base/core/TVKTimer.h"
#include "base/core/TVKWeakReferenceHolder.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

TEST(TVKTimerTest, RefusesASecondScheduleAndRunsTheFirstBlockOnce) {
    auto timer = TVKTimer::make();
    int first = 0, second = 0;
    EXPECT_TRUE(timer->dispatchAfter(20ms, [&] { ++first; }));
    // The shorter delay makes no difference: while a schedule is pending a new one is refused, and
    // it neither replaces nor queues behind the first.
    EXPECT_FALSE(timer->dispatchAfter(10ms, [&] { ++second; }));
    EXPECT_TRUE(timer->isPending());
    ASSERT_TRUE(spinUntil([&] { return first > 0; }));
    spinFor(100ms); // a second run would come now
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(timer->isPending());
}

TEST(TVKTimerTest, FiresOnTheSchedulingThreadAndMayRescheduleFromItsBlock) {
    auto timer = TVKTimer::make();
    int runs = 0;
    bool rescheduled = false;
    std::thread::id firedOn;
    // Held in a named std::function so that it can schedule itself again. It captures locals by
    // reference, so they must outlive the last run.
    std::function<void()> block = [&] {
        ++runs;
        firedOn = std::this_thread::get_id();
        // Succeeds because the timer no longer counts as pending when its block runs. Only the
        // first run reschedules, so the count stops at 2.
        if (runs == 1)
            rescheduled = timer->dispatchAfter(10ms, block);
    };
    ASSERT_TRUE(timer->dispatchAfter(0s, block));
    EXPECT_EQ(timer->currentRunLoop(), RunLoop::current());
    EXPECT_TRUE(timer->mode().isNull());
    ASSERT_TRUE(spinUntil([&] { return runs == 2; }));
    EXPECT_TRUE(rescheduled);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

TEST(TVKTimerTest, ReleasedOrCancelledScheduleNeverRuns) {
    int runs = 0;
    {
        // The block captures the counter and not the timer, so leaving this scope drops the last
        // reference and with it the schedule.
        auto timer = TVKTimer::make();
        ASSERT_TRUE(timer->dispatchAfter(10ms, [&] { ++runs; }));
    }
    auto cancelled = TVKTimer::make();
    ASSERT_TRUE(cancelled->dispatchAfter(10ms, [&] { ++runs; }));
    cancelled->cancel();
    cancelled->cancel(); // harmless when idle
    // A witness due after both: once it ran, so would they have.
    bool witnessed = false;
    auto witness = TVKTimer::make();
    ASSERT_TRUE(witness->dispatchAfter(50ms, [&] { witnessed = true; }));
    ASSERT_TRUE(spinUntil([&] { return witnessed; }));
    // Keeps the loop turning a little longer, so that a late run of either block would still be
    // counted.
    spinFor(50ms);
    EXPECT_EQ(runs, 0);
    // Idle again after a cancel.
    EXPECT_TRUE(cancelled->dispatchAfter(0s, [&] { ++runs; }));
    ASSERT_TRUE(spinUntil([&] { return runs > 0; }));
    EXPECT_EQ(runs, 1);
}

TEST(TVKTimerTest, ShouldSignalKeepsALevelZeroSourceWhilePending) {
    auto timer = TVKTimer::make();
    timer->setShouldSignal(true);
    bool ran = false;
    ASSERT_TRUE(timer->dispatchAfter(10ms, [&] { ran = true; }));
    // Keeps its own reference, so the source can still be examined after the timer has let go of
    // it.
    const auto source = timer->runLoopSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->runLoop(), RunLoop::current());
    ASSERT_TRUE(spinUntil([&] { return ran; }));
    // The flag is set inside the block, before the timer has finished its run, so the removal of
    // the source has to be waited for as well.
    EXPECT_TRUE(spinUntil([&] { return !timer->runLoopSource(); })) << "the source outlived the run";
    EXPECT_FALSE(source->runLoopSource()->isValid());
}

class DeviceManager : public TVKSetKeyValueObserving<QString> {
public:
    // The set reports its changes to the owner passed as this, under this key. An observer must be
    // given the same key to hear of them.
    TVKObservableSet<QString> devices{this, QStringLiteral("devices")};
};

struct Recorder {
    QList<std::pair<QString, QSet<QString>>> calls;
};

TEST(ObservableSetTest, MutationsReachTheHandlers) {
    auto manager = std::make_shared<DeviceManager>();
    Recorder recorder;
    // The recorder is passed as a plain pointer and handed to the handlers, so it is declared
    // first and outlives the observer.
    TVKSetObserver<QString, Recorder> observer(&recorder, manager, QStringLiteral("devices"));
    observer.setUnionHandler([](Recorder *r, const QSet<QString> &s) { r->calls.append({"union", s}); });
    observer.setMinusHandler([](Recorder *r, const QSet<QString> &s) { r->calls.append({"minus", s}); });
    observer.stopObserving(); // never started: nothing happens
    observer.startObserving();
    observer.startObserving(); // once only
    EXPECT_EQ(manager->setObserverCount(), 1);

    manager->devices.addObject("a");
    manager->devices.addObject("b");
    manager->devices.addObject("c");
    manager->devices.addObject("a"); // already a member: an empty union
    manager->devices.removeObject("b");
    manager->devices.removeObject("zz"); // not a member: an empty minus
    manager->devices.addObject("b");
    manager->devices.removeAllObjects();

    using Call = std::pair<QString, QSet<QString>>;
    // Eight mutations give nine calls. A handler receives only the members that really changed, so
    // adding "a" again reports an empty union. removeAllObjects reports twice: a minus with all
    // the former members and then an empty union.
    const QList<Call> expected{
        {"union", {"a"}}, {"union", {"b"}}, {"union", {"c"}}, {"union", {}},
        {"minus", {"b"}}, {"minus", {}},    {"union", {"b"}}, {"minus", {"a", "b", "c"}},
        {"union", {}},
    };
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_TRUE(manager->devices.objects().isEmpty());

    // Other keys are not reported.
    manager->didChangeSetKey("other", {TVKSetChange<QString>::Kind::Insertion, {}, {"x"}});
    EXPECT_EQ(recorder.calls.size(), expected.size());
}

TEST(ObservableSetTest, DestroyingAStartedObserverUnregisters) {
    auto manager = std::make_shared<DeviceManager>();
    int calls = 0;
    {
        TVKSetObserver<QString, int> observer(&calls, manager, QStringLiteral("devices"));
        observer.setUnionHandler([](int *c, const QSet<QString> &) { ++*c; });
        observer.startObserving();
        EXPECT_TRUE(observer.isObserving());
        manager->devices.addObject("a");
    }
    // The destructor has unregistered the observer without a call to stopObserving, so adding "b"
    // leaves the count at 1.
    EXPECT_EQ(manager->setObserverCount(), 0);
    manager->devices.addObject("b");
    EXPECT_EQ(calls, 1);
}

// Work started on another thread tests the token between its steps and stops once the
// starting thread cancels it.
TEST(SmallHoldersTest, WorkOnAnotherThreadStopsOnceCancelled) {
    auto token = TVKCancellationToken::make();
    // Both threads use this counter, so it is atomic. stoppedByCancel can be a plain bool because
    // it is read only after join.
    std::atomic<int> steps{0};
    bool stoppedByCancel = false;
    std::thread worker([token, &steps, &stoppedByCancel] {
        // An upper bound, so that a token that never reports the cancel fails the test and does
        // not hang it.
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!token->isCancelled() && std::chrono::steady_clock::now() < giveUp) {
            ++steps;
            std::this_thread::yield();
        }
        // Asked again after the loop to tell a cancel from the time running out.
        stoppedByCancel = token->isCancelled();
    });
    // Waits for the first step, so the cancel meets work already under way and not a worker that
    // has yet to start.
    while (steps.load() == 0)
        std::this_thread::yield();
    token->cancel();
    worker.join();
    EXPECT_TRUE(stoppedByCancel);
}

// A block that reaches its owner through the holder finds it until the owner clears the holder,
// and null afterwards.
TEST(SmallHoldersTest, BlocksReachTheOwnerOnlyWhileItIsHeld) {
    auto holder = TVKWeakReferenceHolder<int>::make();
    // Captures the holder, not the owner, so the block can outlive the owner.
    const std::function<int *()> block = [holder] { return holder->representedObject(); };
    EXPECT_EQ(block(), nullptr);
    {
        int owner = 5;
        holder->setRepresentedObject(&owner);
        EXPECT_EQ(block(), &owner);
        // Must come before owner goes out of scope: the holder was given a plain address and would
        // go on handing it out.
        holder->setRepresentedObject(nullptr);
    }
    EXPECT_EQ(block(), nullptr);
}

} // namespace
