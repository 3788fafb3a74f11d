/*
 * Exercises a run loop source: repeated signals collapse into one callback on a loop's thread, and
 * the source may sit on several loops at once. The fixture makes a source whose callbacks write
 * into a recorder; each test signals or schedules it, drives a loop with bounded passes or ends
 * it, then compares the recorded loops, threads and counts. A pass reports Handled when work ran
 * and TimedOut when none did. Where a worker's loop takes part, semaphores keep its thread from
 * ending before the source is attached.
 */
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/RunLoopSource.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace pravon;
using namespace pravon::test;
using Result = RunLoop::RunResult;

namespace {

// Records what the callbacks of one source saw.
struct Recorder {
    // Guards the three vectors: with two loops the perform callback may run on a worker while the
    // test thread polls the count.
    std::mutex mutex;
    std::vector<std::pair<RunLoop *, std::thread::id>> scheduled, cancelled;
    std::vector<std::thread::id> performed;

    // In the order schedule, cancel, perform. The lambdas capture this recorder by address, so it
    // has to outlive every call the source makes.
    RunLoopSource::Callbacks callbacks() {
        return {[this](RunLoop &l) {
                    std::lock_guard lock(mutex);
                    scheduled.emplace_back(&l, std::this_thread::get_id());
                },
                [this](RunLoop &l) {
                    std::lock_guard lock(mutex);
                    cancelled.emplace_back(&l, std::this_thread::get_id());
                },
                [this] {
                    std::lock_guard lock(mutex);
                    performed.push_back(std::this_thread::get_id());
                }};
    }
    size_t performCount() {
        std::lock_guard lock(mutex);
        return performed.size();
    }
};

class RunLoopSourceTest : public ::testing::Test {
protected:
    // The main thread's loop is the same object in every test, so work left over from one would
    // show up in the next one's results.
    void SetUp() override { drainMainThread(); }
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    Recorder recorder;
    // Declared after the recorder, so that the fixture lets go of the source before the recorder
    // is destroyed.
    std::shared_ptr<RunLoopSource> source = RunLoopSource::make(recorder.callbacks());
};

TEST_F(RunLoopSourceTest, SignalsFromAnotherThreadArePerformedOnceOnTheLoopThread) {
    source->schedule(loop);
    ASSERT_EQ(recorder.scheduled.size(), 1u);
    EXPECT_EQ(recorder.scheduled[0].first, loop.get());
    EXPECT_EQ(recorder.scheduled[0].second, std::this_thread::get_id()); // on the scheduling thread

    std::thread signaller([this] {
        for (int i = 0; i < 3; ++i)
            source->signal();
        loop->wakeUp();
    });
    signaller.join();
    // The three signals and the wake-up are all waiting by now. The pass reports Handled, not
    // Woken: performed work outranks a wake-up.
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + Generous), Result::Handled);
    ASSERT_EQ(recorder.performCount(), 1u); // one batch, one perform
    EXPECT_EQ(recorder.performed[0], std::this_thread::get_id());
    EXPECT_FALSE(source->isPending());

    // Nothing further is pending: a bounded pass performs nothing more.
    loop->runOnce(RunLoop::Clock::now() + 40ms);
    EXPECT_EQ(recorder.performCount(), 1u);

    // A later signal is a new batch.
    source->signal();
    EXPECT_TRUE(spinUntil([&] { return recorder.performCount() == 2; }));
    source->invalidate();
}

TEST_F(RunLoopSourceTest, SignalBeforeScheduleIsPerformedOnceScheduled) {
    source->signal();
    EXPECT_TRUE(source->isPending());
    // With no loop to run on, the signal stays in the source and the pass finds nothing to do.
    // Scheduling alone, without a second signal, must then deliver it.
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + 40ms), Result::TimedOut);
    EXPECT_EQ(recorder.performCount(), 0u);

    source->schedule(loop);
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + Generous), Result::Handled);
    EXPECT_EQ(recorder.performCount(), 1u);
    source->invalidate();
}

TEST_F(RunLoopSourceTest, InvalidateStopsPerformanceAndCancelsOnEveryLoop) {
    // Keeps the worker's thread alive through the checks. If it ended early, its loop would cancel
    // the source by itself and the cancellations below would not be due to invalidate().
    DispatchSemaphore workerMayEnd;
    LoopThread worker([&](const std::shared_ptr<RunLoop> &) { workerMayEnd.wait(); });
    source->schedule(loop);
    source->schedule(worker.loop());
    source->schedule(loop); // already there: no second schedule callback
    EXPECT_EQ(recorder.scheduled.size(), 2u);
    EXPECT_EQ(source->runLoops().size(), 2u);

    source->signal();
    source->invalidate();
    EXPECT_FALSE(source->isValid());
    EXPECT_FALSE(source->isPending());
    ASSERT_EQ(recorder.cancelled.size(), 2u);
    // Both cancel callbacks ran inside invalidate(), on the calling thread, even the one for the
    // worker's loop, whose thread is blocked and runs no pass.
    for (const auto &[l, thread] : recorder.cancelled)
        EXPECT_EQ(thread, std::this_thread::get_id());

    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + 40ms), Result::TimedOut);
    EXPECT_EQ(recorder.performCount(), 0u);

    source->signal(); // nothing once invalid
    source->schedule(loop);
    EXPECT_TRUE(source->runLoops().empty());
    workerMayEnd.signal();
}

TEST_F(RunLoopSourceTest, UnscheduleKeepsASignalPendingForTheNextLoop) {
    source->schedule(loop);
    source->signal();
    // Takes the source off its one loop after the signal but before any pass: the signal belongs
    // to the source, not to the loop, and survives.
    source->unschedule(loop);
    ASSERT_EQ(recorder.cancelled.size(), 1u);
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + 40ms), Result::TimedOut);
    EXPECT_EQ(recorder.performCount(), 0u);
    EXPECT_TRUE(source->isPending());
    source->schedule(loop);
    EXPECT_TRUE(spinUntil([&] { return recorder.performCount() == 1; }));
    source->invalidate();
}

TEST_F(RunLoopSourceTest, OneSignalIsPerformedByOnlyOneOfTwoLoops) {
    DispatchSemaphore scheduled, signalled;
    std::atomic<bool> done{false};
    LoopThread worker([&](const std::shared_ptr<RunLoop> &workerLoop) {
        // The worker runs no pass until the source is on both loops and signalled, so both loops
        // have a chance at the same signal.
        scheduled.wait();
        signalled.wait();
        // Both loops race for the one signal, until the main thread has seen it performed and
        // waited a while longer.
        while (!done)
            workerLoop->runOnce(RunLoop::Clock::now() + 10ms);
    });
    source->schedule(loop);
    source->schedule(worker.loop());
    scheduled.signal();
    source->signal();
    signalled.signal();
    const auto deadline = RunLoop::Clock::now() + Generous;
    while (recorder.performCount() == 0 && RunLoop::Clock::now() < deadline)
        loop->runOnce(RunLoop::Clock::now() + 10ms);
    // Nothing more arrives.
    const auto limit = RunLoop::Clock::now() + 200ms;
    // A pass may return before the limit, so passes repeat until the whole 200 ms have gone by; a
    // second perform on either loop would be counted by then.
    while (RunLoop::Clock::now() < limit)
        loop->runOnce(limit);
    // Has to come before the join, since the worker's passes repeat until they see it.
    done = true;
    worker.join();
    EXPECT_EQ(recorder.performCount(), 1u);
    source->invalidate();
}

TEST_F(RunLoopSourceTest, ALoopWhoseThreadEndsCancelsItsSources) {
    std::shared_ptr<RunLoop> workerLoop;
    DispatchSemaphore scheduled;
    {
        // The wait keeps the loop live until the source is on it; leaving the scope then ends the
        // thread, and the loop cancels the source.
        LoopThread worker([&](const std::shared_ptr<RunLoop> &) { scheduled.wait(); });
        workerLoop = worker.loop();
        source->schedule(workerLoop);
        scheduled.signal();
    }
    ASSERT_EQ(recorder.cancelled.size(), 1u);
    EXPECT_EQ(recorder.cancelled[0].first, workerLoop.get());
    EXPECT_TRUE(source->runLoops().empty());
    // Unlike invalidate(), the end of a loop detaches the source without making it invalid.
    EXPECT_TRUE(source->isValid());
}

TEST_F(RunLoopSourceTest, WorkPostedForADestroyedSourceIsDropped) {
    std::weak_ptr<RunLoopSource> weak = source;
    source->schedule(loop);
    source->signal();          // a check is queued on the loop
    source->invalidate();      // the loop lets go of it
    // Drops the last owner. That the weak pointer expires shows the check still queued on the loop
    // does not keep the source alive.
    source.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + 40ms), Result::TimedOut);
    EXPECT_EQ(recorder.performCount(), 0u);
}

} // namespace
