#include "devicekit/runloop/VKBlockRunLoopOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

// Runs `block` as a block run-loop operation on a queue thread of its own.
struct RunningOperation {
    std::shared_ptr<OperationQueue> queue = OperationQueue::make(QStringLiteral("test"));
    std::shared_ptr<VKBlockRunLoopOperation> operation;
    std::atomic<bool> returned{false};
    std::shared_ptr<RunLoop> loop;
    std::mutex loopLock;

    explicit RunningOperation(std::function<void(VKBlockRunLoopOperation &)> wait) {
        operation = std::make_shared<VKBlockRunLoopOperation>([this, wait](VKBlockRunLoopOperation &op) {
            {
                std::lock_guard<std::mutex> lock(loopLock);
                loop = RunLoop::current();
            }
            wait(op);
            returned = true;
        });
        queue->addOperation(operation);
    }
    // The operation's loop once it runs (generous: a loaded machine may be slow to start it).
    std::shared_ptr<RunLoop> runLoop() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(loopLock);
                if (loop)
                    return loop;
            }
            std::this_thread::sleep_for(2ms);
        }
        return nullptr;
    }
    // Whether the wait is still going after a moment.
    bool stillWaiting() {
        std::this_thread::sleep_for(100ms);
        return !returned;
    }
    void finish() { operation->waitUntilFinished(); }
};

TEST(RunLoopOperationTest, NonPositiveTimeoutsReturnAtOnceWithoutTestingTheCondition) {
    for (Seconds timeout : {Seconds(0.0), Seconds(-1.0)}) {
        SCOPED_TRACE(timeout.count());
        std::atomic<int> conditionCalls{0};
        std::chrono::steady_clock::duration elapsed{};
        RunningOperation running([&](VKBlockRunLoopOperation &op) {
            const auto start = std::chrono::steady_clock::now();
            op.runUntil([&] { return ++conditionCalls > 100; }, timeout);
            op.runUntilTimeout(timeout);
            elapsed = std::chrono::steady_clock::now() - start;
        });
        running.finish();
        EXPECT_EQ(conditionCalls, 0);
        EXPECT_LT(elapsed, 10s); // no wait at all; the bound only allows for a loaded machine
    }
}

TEST(RunLoopOperationTest, TimeoutEndsTheWaitAndConditionEndsItEarlier) {
    std::chrono::steady_clock::duration timedOut{}, satisfied{};
    RunningOperation running([&](VKBlockRunLoopOperation &op) {
        auto start = std::chrono::steady_clock::now();
        op.runUntil([] { return false; }, 200ms);
        timedOut = std::chrono::steady_clock::now() - start;
        start = std::chrono::steady_clock::now();
        op.runUntil([] { return true; }, 120s);
        satisfied = std::chrono::steady_clock::now() - start;
    });
    running.finish();
    // Upper bounds that allow for a loaded machine: the first wait ends (only its time-out can end
    // it), the second well before its own time-out.
    EXPECT_GE(timedOut, 190ms);
    EXPECT_LT(timedOut, 10s);
    EXPECT_LT(satisfied, 60s);
}

TEST(RunLoopOperationTest, RunUntilWithoutConditionReturnsOnlyOnCancel) {
    RunningOperation running([](VKBlockRunLoopOperation &op) { op.runUntil(nullptr); });
    ASSERT_TRUE(running.runLoop());
    EXPECT_TRUE(running.stillWaiting());
    running.operation->cancel();
    running.finish();
    EXPECT_TRUE(running.returned);
    EXPECT_TRUE(running.operation->cansellationSource()->isSignaled());
}

TEST(RunLoopOperationTest, CancelDuringTimedPauseEndsItEarly) {
    std::chrono::steady_clock::duration elapsed{};
    RunningOperation running([&](VKBlockRunLoopOperation &op) {
        const auto start = std::chrono::steady_clock::now();
        op.runUntilTimeout(120s);
        elapsed = std::chrono::steady_clock::now() - start;
    });
    ASSERT_TRUE(running.runLoop());
    std::this_thread::sleep_for(50ms);
    running.operation->cancel();
    running.finish();
    EXPECT_LT(elapsed, 60s);
}

TEST(RunLoopOperationTest, InterruptBlockDecidesWhetherCancellationEndsTheWait) {
    // Refusing interruption: the wait goes on after cancel until the condition holds.
    std::atomic<bool> done{false};
    std::atomic<int> interruptAsked{0};
    RunningOperation refusing([&](VKBlockRunLoopOperation &op) {
        op.runUntilMayInterruptIf([&] { return done.load(); },
                                  [&] {
                                      ++interruptAsked;
                                      return false;
                                  });
    });
    auto loop = refusing.runLoop();
    ASSERT_TRUE(loop);
    refusing.operation->cancel();
    // The cancellation reaches the wait, which asks the block (generous: a loaded machine may be
    // slow to run the operation's thread) and goes on.
    const auto asked = std::chrono::steady_clock::now() + 30s;
    while (interruptAsked == 0 && std::chrono::steady_clock::now() < asked)
        std::this_thread::sleep_for(2ms);
    EXPECT_GT(interruptAsked, 0);
    EXPECT_TRUE(refusing.stillWaiting());
    done = true;
    loop->perform([] {});
    refusing.finish();
    EXPECT_TRUE(refusing.returned);

    // No interrupt block: cancellation ends the wait.
    RunningOperation plain([](VKBlockRunLoopOperation &op) { op.runUntilMayInterruptIf([] { return false; }, nullptr); });
    ASSERT_TRUE(plain.runLoop());
    EXPECT_TRUE(plain.stillWaiting());
    plain.operation->cancel();
    plain.finish();
    EXPECT_TRUE(plain.returned);
}

TEST(RunLoopOperationTest, CancelledBeforeStartSkipsTheTaskButSchedulesAndInvalidatesTheSource) {
    std::atomic<bool> ran{false};
    auto operation = std::make_shared<VKBlockRunLoopOperation>([&](VKBlockRunLoopOperation &) { ran = true; });
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    auto queue = OperationQueue::make(QStringLiteral("cancelled"));
    queue->addOperation(operation);
    operation->waitUntilFinished();
    EXPECT_FALSE(ran);
    const auto source = operation->cansellationSource()->runLoopSource();
    EXPECT_FALSE(source->isValid());
    EXPECT_TRUE(source->runLoops().empty());
    EXPECT_FALSE(operation->cansellationSource()->runLoop());
}

// A child operation as the kit's resolvers make them: run by its parent, on its parent's thread.
class ChildOperation : public VKRunLoopOperation {
public:
    using VKRunLoopOperation::VKRunLoopOperation;
    void performOperationTask() override {
        thread = std::this_thread::get_id();
        cancelledAtStart = isCancelled();
        runUntil(nullptr);
        returned = true;
    }
    std::thread::id thread;
    bool cancelledAtStart = true;
    bool returned = false;
};

TEST(RunLoopOperationTest, ChildSeesParentCancellationOnParentThread) {
    std::shared_ptr<ChildOperation> child;
    std::thread::id parentThread;
    RunningOperation parent([&](VKBlockRunLoopOperation &op) {
        parentThread = std::this_thread::get_id();
        child = std::make_shared<ChildOperation>(op.shared_from_this());
        child->performOperationTask();
    });
    ASSERT_TRUE(parent.runLoop());
    EXPECT_TRUE(parent.stillWaiting());
    parent.operation->cancel();
    parent.finish();
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->cancelledAtStart);
    EXPECT_TRUE(child->returned);
    EXPECT_EQ(child->thread, parentThread);
    EXPECT_TRUE(child->isCancelled());
    // The child's own source was never scheduled or signalled.
    EXPECT_FALSE(child->cansellationSource()->isSignaled());
    EXPECT_TRUE(child->cansellationSource()->runLoopSource()->runLoops().empty());
    EXPECT_EQ(child->parentOperation(), parent.operation);
}

} // namespace
