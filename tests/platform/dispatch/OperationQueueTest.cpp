/*
 * Checks operations and the queues that run them: cancelling, dependencies within and across
 * queues, the concurrency limit, run loops on worker threads, the main queue and starting an
 * operation by hand. Where timing matters, a test suspends the queue or holds an operation on a
 * semaphore, condition or run loop, so that the state it looks at cannot pass by. Blocks write to
 * locals of the test, which are read after waiting for the operation, for its queue or for a
 * signal. Log and Concurrency are the shared recorders, each guarded by its own mutex.
 */
#include "platform/dispatch/BlockOperation.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoopSource.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace pravon;
using namespace pravon::test;

namespace {

// Appends to a shared log from any thread.
struct Log {
    std::mutex mutex;
    std::vector<QString> entries;
    void add(const QString &e) {
        std::lock_guard lock(mutex);
        entries.push_back(e);
    }
    // Returns a copy, so the caller can look through it without holding the lock.
    std::vector<QString> get() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

// Counts operations running at once and keeps the peak.
struct Concurrency {
    // Guards the counters below; changed is notified when an operation enters.
    std::mutex mutex;
    std::condition_variable changed;
    int active = 0, peak = 0, started = 0;
    // Holds the caller until `together` operations run at once, or every one has started.
    void enter(int together, int total) {
        std::unique_lock lock(mutex);
        ++active;
        ++started;
        // Recorded under the same lock as the increment, so a moment with too many operations
        // cannot be missed.
        peak = std::max(peak, active);
        changed.notify_all();
        // With together 3 and total 12, the first two callers wait and the third releases them.
        // Near the end fewer than three may be left to come; started reaching 12 then frees those
        // still waiting, which would otherwise sit out the time limit.
        changed.wait_for(lock, Generous, [&] { return active >= together || started >= total; });
    }
    // No notify is needed: a lower active count cannot make a waiter's condition true.
    void leave() {
        std::lock_guard lock(mutex);
        --active;
    }
};

TEST(OperationTest, CancelledBeforeStartIsStartedButSkipsItsWork) {
    auto queue = OperationQueue::make(QStringLiteral("q"));
    // Keeps the operation from starting until it has been cancelled.
    queue->setSuspended(true);
    bool ran = false;
    std::atomic<bool> completed{false};
    auto op = BlockOperation::make([&] { ran = true; });
    op->setCompletionBlock([&] { completed = true; });
    queue->addOperation(op);
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(op->isReady());
    queue->setSuspended(false);
    op->waitUntilFinished();
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
    EXPECT_FALSE(ran);
    // The completion flag is checked after the queue's wait; the end of the operation's own wait
    // is not taken as proof that the completion block has run.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(completed);

    // A subclass's main() is called even when cancelled: it decides what cancelling means.
    struct Probe : Operation {
        // Atomic because main() runs on one of the queue's threads while the test reads from its
        // own.
        std::atomic<int> mainCalls{0};
        std::atomic<bool> sawCancelled{false};
        void main() override {
            ++mainCalls;
            sawCancelled = isCancelled();
        }
    };
    auto probe = std::make_shared<Probe>();
    probe->cancel();
    queue->addOperation(probe);
    probe->waitUntilFinished();
    EXPECT_EQ(probe->mainCalls, 1);
    EXPECT_TRUE(probe->sawCancelled);
}

TEST(OperationTest, DependenciesOrderOperationsAcrossQueues) {
    auto first = OperationQueue::make();
    auto second = OperationQueue::make();
    Log log;
    auto a = BlockOperation::make([&] { log.add("a"); });
    auto b = BlockOperation::make([&] { log.add("b"); });
    auto c = BlockOperation::make([&] { log.add("c"); });
    auto d = BlockOperation::make([&] { log.add("d"); });
    // Together these allow one order: b after a, c after b, d after a and c. Making a wait for c
    // would close the ring a, b, c, and none of the three could start.
    c->addDependency(b);
    b->addDependency(a);
    d->addDependency(a);
    d->addDependency(c);
    a->addDependency(c); // a cycle: refused
    EXPECT_TRUE(a->dependencies().empty());
    // b has not finished, so c has to wait.
    EXPECT_FALSE(c->isReady());
    // Added in reverse order, over two queues.
    first->addOperation(d);
    second->addOperation(c);
    first->addOperation(b);
    second->addOperation(a);
    d->waitUntilFinished();
    EXPECT_EQ(log.get(), (std::vector<QString>{"a", "b", "c", "d"}));
    // d is the last to run, but both queues are drained before the log and the operations go out
    // of scope.
    first->waitUntilAllOperationsAreFinished();
    second->waitUntilAllOperationsAreFinished();
}

TEST(OperationTest, ACancelledDependencyCountsAsFinished) {
    auto queue = OperationQueue::make();
    auto blocker = BlockOperation::make([] {});
    auto dependency = BlockOperation::make([] {});
    dependency->addDependency(blocker); // never finishes on its own: blocker is never queued
    std::atomic<bool> ran{false};
    auto dependent = BlockOperation::make([&] { ran = true; });
    dependent->addDependency(dependency);
    queue->addOperation(dependent);
    queue->addOperation(dependency);
    // Operations still waiting for a dependency are counted too.
    EXPECT_EQ(queue->operationCount(), 2);
    // Sets off the whole chain: dependency finishes without running its block, which makes
    // dependent ready. The blocker stays unfinished throughout, as checked at the end.
    dependency->cancel(); // ready at once despite its own unfinished dependency
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(blocker->isFinished());
}

TEST(OperationQueueTest, MaximumConcurrencyIsRespected) {
    struct Case {
        int maximum;
        int operations;
    };
    for (const Case &c : {Case{1, 12}, Case{2, 12}, Case{3, 12}}) {
        SCOPED_TRACE(c.maximum);
        auto queue = OperationQueue::make();
        queue->setMaxConcurrentOperationCount(c.maximum);
        Concurrency concurrency;
        Log log;
        for (int i = 0; i < c.operations; ++i)
            queue->addOperation([&, i] {
                concurrency.enter(c.maximum, c.operations);
                log.add(QString::number(i));
                concurrency.leave();
            });
        queue->waitUntilAllOperationsAreFinished();
        // Checks both directions: a higher peak means the limit was broken, a lower one that the
        // queue did not use the concurrency it was allowed.
        EXPECT_EQ(concurrency.peak, c.maximum);
        EXPECT_EQ(log.get().size(), size_t(c.operations));
        // With one operation at a time, the order in the log is the order of execution, so it can
        // be compared exactly.
        if (c.maximum == 1) { // serial: first in, first out
            for (int i = 0; i < c.operations; ++i)
                EXPECT_EQ(log.get()[i], QString::number(i));
        }
    }
}

TEST(OperationQueueTest, WaitUntilAllOperationsAreFinishedAndCancelAll) {
    auto queue = OperationQueue::make(QStringLiteral("counting"));
    EXPECT_EQ(queue->name(), QStringLiteral("counting"));
    std::atomic<int> count{0};
    for (int i = 0; i < 40; ++i)
        queue->addOperation([&] { ++count; });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(count, 40);
    EXPECT_EQ(queue->operationCount(), 0);

    // Holds the five new operations back, so that cancelling reaches them before any of them has
    // started.
    queue->setSuspended(true);
    std::vector<std::shared_ptr<BlockOperation>> ops;
    for (int i = 0; i < 5; ++i) {
        ops.push_back(BlockOperation::make([&] { ++count; }));
        queue->addOperation(ops.back());
    }
    EXPECT_EQ(queue->operationCount(), 5);
    queue->cancelAllOperations();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    // Still 40: the five cancelled blocks were not called, although their operations count as
    // finished.
    EXPECT_EQ(count, 40);
    for (const auto &op : ops)
        EXPECT_TRUE(op->isFinished() && op->isCancelled());

    // An operation cannot join a second queue or run twice.
    auto other = OperationQueue::make();
    other->addOperation(ops[0]);
    EXPECT_EQ(other->operationCount(), 0);
}

TEST(OperationQueueTest, OperationsRunOnThreadsWithTheirOwnRunLoop) {
    auto queue = OperationQueue::make();
    std::atomic<bool> sawCancel{false};
    std::atomic<OperationQueue *> current{nullptr};
    std::shared_ptr<RunLoop> opLoop;
    // Its callback is empty; the source serves to give the operation's loop something to wake up
    // for.
    std::shared_ptr<RunLoopSource> cancelSource = RunLoopSource::make({});
    DispatchSemaphore loopKnown;
    auto op = BlockOperation::make();
    // The block is stored in the operation itself. Capturing op directly would make the operation
    // own itself, and it would not be freed.
    std::weak_ptr<BlockOperation> weakOp = op;
    op->addExecutionBlock([&] {
        current = OperationQueue::currentQueue();
        auto loop = RunLoop::current();
        EXPECT_NE(loop, RunLoop::main());
        bool performed = false;
        loop->perform([&] { performed = true; });
        // The block posted just before is waiting, so this pass has work and must report it as
        // handled instead of running to the time limit.
        EXPECT_EQ(loop->runOnce(RunLoop::Clock::now() + Generous), RunLoop::RunResult::Handled);
        EXPECT_TRUE(performed);
        // Wait the way run-loop operations do: spin until cancelled.
        cancelSource->schedule(loop);
        opLoop = loop;
        // Signalled after opLoop has been set and the source scheduled, so the test thread can use
        // both once its wait ends.
        loopKnown.signal();
        const auto limit = RunLoop::Clock::now() + Generous;
        // runOnce returns after handling something, and the cancelled flag is then looked at
        // again. The time limit ends the loop if the wake-up does not come.
        while (!weakOp.lock()->isCancelled() && RunLoop::Clock::now() < limit)
            loop->runOnce(limit);
        sawCancel = weakOp.lock()->isCancelled();
        cancelSource->invalidate();
    });
    queue->addOperation(op);
    ASSERT_TRUE(loopKnown.wait(Generous));
    // Still in its loop, as nothing has cancelled it yet.
    EXPECT_TRUE(op->isExecuting());
    // Cancelled before the loop is woken. The other way round, the loop could wake, find the flag
    // still unset and go back to waiting for up to 30 s.
    op->cancel();
    cancelSource->signal();
    opLoop->wakeUp();
    op->waitUntilFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(current.load(), queue.get());
    EXPECT_EQ(OperationQueue::currentQueue(), OperationQueue::main()); // the main thread
}

TEST(OperationQueueTest, MainQueueRunsOnTheMainThread) {
    drainMainThread();
    std::thread::id ranOn;
    bool done = false;
    OperationQueue::main()->addOperation([&] {
        // Plain variables are enough: the operation runs on the main thread, which also reads
        // them.
        ranOn = std::this_thread::get_id();
        done = OperationQueue::currentQueue() == OperationQueue::main();
    });
    // Waits by running the main loop. Simply blocking here would stop the thread that the
    // operation needs.
    EXPECT_TRUE(spinUntil([&] { return OperationQueue::main()->operationCount() == 0; }));
    EXPECT_TRUE(done);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(OperationQueue::main()->maxConcurrentOperationCount(), 1);
}

TEST(OperationQueueTest, StartRunsAReadyOperationOnTheCallingThread) {
    std::thread::id ranOn;
    auto op = BlockOperation::make([&] { ranOn = std::this_thread::get_id(); });
    auto dependency = BlockOperation::make();
    op->addDependency(dependency);
    op->start(); // not ready: refused
    EXPECT_FALSE(op->isFinished());
    // Started by hand without a queue. Finishing it makes op ready, so that the second start goes
    // through.
    dependency->start();
    op->start();
    EXPECT_TRUE(op->isFinished());
    // start() ran the block before it returned, on this thread, so ranOn is read without waiting.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

} // namespace
