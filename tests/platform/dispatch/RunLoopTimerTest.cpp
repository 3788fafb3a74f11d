/*
 * Checks when and where a run loop timer fires, and what ends it: its single firing, an
 * invalidate() from any thread, or the end of its loop's thread. Each timer is attached to the
 * main thread's loop or a worker's, and fires while that loop runs a pass. Timers meant not to
 * fire get a date an hour ahead, or passes that run well beyond their date.
 */
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using Result = RunLoop::RunResult;

namespace {

class RunLoopTimerTest : public ::testing::Test {
protected:
    void SetUp() override { drainMainThread(); }
};

TEST_F(RunLoopTimerTest, FiresOnItsLoopThreadAtItsDate) {
    std::thread::id firedOn;
    RunLoop::TimePoint firedAt;
    std::atomic<bool> fired{false};
    Result result = Result::TimedOut;
    DispatchSemaphore scheduled;
    const auto fireDate = RunLoop::Clock::now() + 30ms;
    // This and the other plain variables are written on the worker and read here after the join,
    // which orders the accesses.
    std::thread::id workerId;
    LoopThread worker([&](const std::shared_ptr<RunLoop> &loop) {
        workerId = std::this_thread::get_id();
        // Holds back the worker's one pass until the timer is on its loop, so that the pass's
        // result speaks for the timer.
        scheduled.wait();
        result = loop->runOnce(RunLoop::Clock::now() + Generous);
    });
    // Scheduled from this thread onto the worker's loop.
    auto timer = RunLoopTimer::scheduled(worker.loop(), fireDate, [&](RunLoopTimer &t) {
        firedOn = std::this_thread::get_id();
        firedAt = RunLoop::Clock::now();
        EXPECT_FALSE(t.isValid()); // a one-shot timer is invalid once it fires
        fired = true;
    });
    scheduled.signal();
    worker.join();
    EXPECT_EQ(result, Result::Handled);
    ASSERT_TRUE(fired);
    EXPECT_EQ(firedOn, workerId);
    EXPECT_GE(firedAt, fireDate);
    // The loop passed here is live, so the refusal comes from the timer having fired.
    EXPECT_FALSE(timer->schedule(RunLoop::current())); // never twice
}

TEST_F(RunLoopTimerTest, InvalidateFromAnotherThreadPreventsFiring) {
    auto loop = RunLoop::current();
    bool fired = false;
    auto timer = RunLoopTimer::scheduled(loop, RunLoop::Clock::now() + 60ms, [&](RunLoopTimer &) { fired = true; });
    ASSERT_TRUE(timer->isValid());
    // No pass runs before this join, so the timer cannot fire first, even if the thread takes
    // longer than 60 ms.
    std::thread([timer] { timer->invalidate(); }).join();
    EXPECT_FALSE(timer->isValid());
    // Reaches about 90 ms past the fire date, so a firing that was not prevented would be seen.
    const auto limit = RunLoop::Clock::now() + 150ms;
    while (RunLoop::Clock::now() < limit)
        loop->runOnce(limit);
    EXPECT_FALSE(fired);
}

TEST_F(RunLoopTimerTest, RepeatingTimerFiresUntilInvalidated) {
    auto loop = RunLoop::current();
    int fires = 0;
    // Due at once and then every 5 ms, so the third firing comes after roughly 10 ms.
    auto timer = RunLoopTimer::scheduled(
        loop, RunLoop::Clock::now(),
        [&](RunLoopTimer &t) {
            if (++fires == 3)
                t.invalidate(); // from inside the callback
        },
        5ms);
    EXPECT_TRUE(spinUntil([&] { return fires >= 3; }));
    EXPECT_FALSE(timer->isValid());
    // Leaves room for about eight more intervals; the count has to stay at three.
    loop->runOnce(RunLoop::Clock::now() + 40ms);
    EXPECT_EQ(fires, 3);
}

TEST_F(RunLoopTimerTest, TimerOfAnEndedLoopIsInvalidated) {
    std::shared_ptr<RunLoopTimer> timer;
    {
        LoopThread worker([](const std::shared_ptr<RunLoop> &) {});
        worker.join();
        timer = RunLoopTimer::make(RunLoop::Clock::now() + 1h, [](RunLoopTimer &) {});
        // The worker has been joined, so its loop has ended and refuses the timer.
        EXPECT_FALSE(timer->schedule(worker.loop()));
    }
    auto pending = RunLoopTimer::make(RunLoop::Clock::now() + 1h, [](RunLoopTimer &) {});
    DispatchSemaphore scheduled;
    {
        LoopThread worker([&](const std::shared_ptr<RunLoop> &) { scheduled.wait(); });
        EXPECT_TRUE(pending->schedule(worker.loop()));
        scheduled.signal();
    }
    // Invalidated by the end of its loop although its date is an hour away. A source in the same
    // position stays valid.
    EXPECT_FALSE(pending->isValid());
}

} // namespace
