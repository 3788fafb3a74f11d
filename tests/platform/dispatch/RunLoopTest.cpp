/*
 * Pins down the contract of a thread's run loop: which loop a thread gets, and what a single
 * bounded pass reports. A pass ends as Handled when work ran, Woken when a wake-up arrived without
 * work, or TimedOut at its deadline. Other threads post work, wake-ups or Qt events, and are
 * usually joined before the pass, so that its input is already waiting. Some cases run on a
 * worker's own loop, away from whatever else reaches the main thread's loop.
 */
#include "platform/dispatch/RunLoop.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;
using Result = RunLoop::RunResult;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { drainMainThread(); }
};

TEST_F(RunLoopTest, OneLoopPerThreadAndMainFromAnyThread) {
    auto mainLoop = RunLoop::current();
    EXPECT_EQ(mainLoop, RunLoop::main());
    EXPECT_EQ(mainLoop, RunLoop::current());
    EXPECT_TRUE(mainLoop->isCurrent());
    EXPECT_EQ(mainLoop->thread(), QCoreApplication::instance()->thread());

    // Held outside the thread, so the ended thread's loop can still be called further down.
    std::shared_ptr<RunLoop> seenMain, first, second;
    // Both flags start as the opposite of what is expected, so an assignment that did not happen
    // fails the test.
    bool currentThere = false, mainCurrentThere = true;
    std::thread t([&] {
        first = RunLoop::current();
        second = RunLoop::current();
        seenMain = RunLoop::main();
        currentThere = first->isCurrent();
        mainCurrentThere = seenMain->isCurrent();
    });
    t.join();
    EXPECT_EQ(first, second);
    EXPECT_NE(first, mainLoop);
    EXPECT_EQ(seenMain, mainLoop);
    EXPECT_TRUE(currentThere);
    EXPECT_FALSE(mainCurrentThere);
    // The adopted thread has ended: its loop drops work and reports no thread.
    EXPECT_EQ(first->thread(), nullptr);
    // Posting to an ended loop must be harmless to the caller: the callback is discarded, neither
    // run here nor kept for later.
    first->perform([] { FAIL() << "ran on an ended loop"; });
    first->wakeUp();
}

TEST_F(RunLoopTest, DeadlineNotInTheFutureTimesOutWithoutHandlingAnything) {
    auto loop = RunLoop::current();
    bool ran = false;
    loop->perform([&] { ran = true; });
    const auto now = RunLoop::Clock::now();
    // One deadline lies in the past and one has just been reached. Both passes must return without
    // touching the queued callback, which the third pass then finds still waiting.
    EXPECT_EQ(loop->runOnce(now - 1s), Result::TimedOut);
    EXPECT_EQ(loop->runOnce(now), Result::TimedOut);
    EXPECT_FALSE(ran);
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + Generous), Result::Handled);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, TimesOutAtTheDeadlineWhenNothingHappens) {
    LoopThread worker([](const std::shared_ptr<RunLoop> &loop) {
        const auto start = RunLoop::Clock::now();
        const auto deadline = start + 60ms;
        EXPECT_EQ(loop->runOnce(deadline), Result::TimedOut);
        const auto end = RunLoop::Clock::now();
        // The pass may not return early either: with a 60 ms deadline, anything sooner fails here.
        EXPECT_GE(end, deadline);
        EXPECT_LT(end - start, Generous); // not blocked for good
    });
}

TEST_F(RunLoopTest, WakeUpFromAnotherThreadEndsRunOnce) {
    auto loop = RunLoop::current();
    const auto start = RunLoop::Clock::now();
    std::thread waker([loop] {
        std::this_thread::sleep_for(20ms); // lets the loop block first; the result is the same either way
        loop->wakeUp();
    });
    // The pass could wait twice as long as the check below allows, so one that overlooked the
    // wake-up would fail on the elapsed time as well as on the result.
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + 2 * Generous), Result::Woken);
    EXPECT_LT(RunLoop::Clock::now() - start, Generous);
    waker.join();

    // Wake-ups that arrive before the loop handles one are merged: one pass ends, not two.
    std::thread([loop] {
        loop->wakeUp();
        loop->wakeUp();
    }).join();
    // Both wake-ups are in before this pass. It uses up the pair, leaving the next pass to run
    // into its 30 ms deadline.
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + Generous), Result::Woken);
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + 30ms), Result::TimedOut);
}

TEST_F(RunLoopTest, PerformRunsOnTheLoopThreadInOrderAndCountsAsHandled) {
    auto loop = RunLoop::current();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i)
            loop->perform([&, i] {
                // The index is captured by value because the posting loop has finished by the time
                // this runs. Both vectors are touched on the loop's thread alone, so they need no
                // lock.
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    });
    poster.join();
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + Generous), Result::Handled);
    // The first pass is not required to run all five callbacks; this lets further passes finish
    // the rest before the order is compared.
    ASSERT_TRUE(spinUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(RunLoopTest, QtTimersSocketNotifiersAndQueuedCallsAreInputSources) {
    LoopThread worker([](const std::shared_ptr<RunLoop> &loop) {
        const auto limit = RunLoop::Clock::now() + Generous;

        bool timerFired = false;
        // Created on the worker, so Qt delivers the timer and the queued call that use it as their
        // context through the worker's loop.
        QObject context;
        QTimer::singleShot(5, &context, [&] { timerFired = true; });
        EXPECT_EQ(loop->runOnce(limit), Result::Handled);
        EXPECT_TRUE(timerFired);

        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        bool readable = false;
        {
            // The inner scope destroys the notifier before its descriptor is closed.
            QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
            QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
                readable = true;
                // The byte is not read, so the socket stays readable and an enabled notifier would
                // fire again on later passes.
                notifier.setEnabled(false);
            });
            std::thread writer([fd = fds[1]] { EXPECT_EQ(::write(fd, "x", 1), 1); });
            writer.join();
            EXPECT_EQ(loop->runOnce(limit), Result::Handled);
            EXPECT_TRUE(readable);
        }
        ::close(fds[0]);
        ::close(fds[1]);

        bool invoked = false;
        std::thread invoker([&] { QMetaObject::invokeMethod(&context, [&] { invoked = true; }, Qt::QueuedConnection); });
        invoker.join();
        EXPECT_EQ(loop->runOnce(limit), Result::Handled);
        EXPECT_TRUE(invoked);

        // A future finished on another thread reaches its watcher here: that ends the wait too.
        bool resultSeen = false;
        QPromise<int> promise;
        QFutureWatcher<int> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { resultSeen = true; });
        // Set after the connection is made, so that the finished signal cannot be missed.
        watcher.setFuture(promise.future());
        promise.start();
        std::thread finisher([&] {
            promise.addResult(7);
            promise.finish();
        });
        finisher.join();
        Result result = Result::Handled;
        // The future's progress may take several passes to reach the watcher. The loop goes on
        // while passes handle something and stops at the first that times out or is merely woken.
        while (!resultSeen && (result = loop->runOnce(limit)) == Result::Handled) {
        }
        EXPECT_EQ(result, Result::Handled);
        EXPECT_TRUE(resultSeen);
    });
}

TEST_F(RunLoopTest, NestedRunOnceFromACallback) {
    auto loop = RunLoop::current();
    bool inner = false;
    Result innerResult = Result::TimedOut;
    // The outer callback queues a second one and runs the loop again from within itself. The inner
    // pass must deliver it before the outer callback returns; were re-entry refused, innerResult
    // would not become Handled.
    loop->perform([&] {
        loop->perform([&] { inner = true; });
        innerResult = loop->runOnce(RunLoop::Clock::now() + Generous);
    });
    EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + Generous), Result::Handled);
    EXPECT_TRUE(inner);
    EXPECT_EQ(innerResult, Result::Handled);
}

} // namespace
