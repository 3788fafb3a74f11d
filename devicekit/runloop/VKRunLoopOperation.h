// An operation whose work runs on an operation queue's thread and waits by spinning that
// thread's run loop until a condition holds, a deadline passes or the operation is cancelled.
// It never blocks its thread: the streams, timers and sources scheduled on the loop go on being
// served while it waits.
//
// Threads: performOperationTask() and every runUntil... run on the thread that runs main() (for
// a child operation, its parent's thread); cancel() and isCancelled() from any thread.
// Owns its cancellation source and keeps its parent operation.
//
// Waiting: whoever changes a waited-for condition from another thread must also wake the
// waiting loop (signal a VKLevelZeroRunLoopSource scheduled on it, or perform() on it); a
// condition changed by an event of the same loop needs nothing more.
#pragma once

#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "platform/dispatch/Operation.h"
#include "platform/foundation/Duration.h"

#include <functional>
#include <memory>

namespace pravon {

class VKRunLoopOperation : public Operation {
public:
    using Condition = std::function<bool()>;

    VKRunLoopOperation();
    // A child operation runs inside its parent's task, on the parent's thread: the parent
    // creates it and calls performOperationTask() itself (main() is not run), and the child sees
    // the parent's cancellation through isCancelled().
    explicit VKRunLoopOperation(std::shared_ptr<Operation> parentOperation);
    ~VKRunLoopOperation() override;

    // Schedules the cancellation source on the current run loop, runs performOperationTask()
    // unless already cancelled, then invalidates the source.
    void main() override;
    // The work; the base does nothing.
    virtual void performOperationTask();

    // Sets the cancelled state, then signals the cancellation source (waking the run loop that
    // runs the operation).
    void cancel() override;
    // The cancellation source was performed, or the cancelled state is set, or the parent is
    // cancelled.
    bool isCancelled() const override;

    // Spins the current run loop until `condition` (when given) holds or the operation is
    // cancelled; the condition is tested before every pass. An empty condition waits until
    // cancellation.
    void runUntil(const Condition &condition);
    // As runUntil(condition), but a cancellation ends the wait only when `mayInterruptIf` is
    // empty or answers true (asked again after every pass).
    void runUntilMayInterruptIf(const Condition &condition, const Condition &mayInterruptIf);
    // As runUntil(condition), also ending when `timeout` has passed. A time-out of zero
    // or less returns at once, without running the loop or testing the condition. The caller
    // tests its condition afterwards to tell success from time-out or cancellation.
    void runUntil(const Condition &condition, Seconds timeout);
    // A pause of `timeout` that a cancellation ends early.
    void runUntilTimeout(Seconds timeout);

    std::shared_ptr<VKLevelZeroRunLoopSource> cansellationSource() const { return cansellationSource_; }
    std::shared_ptr<Operation> parentOperation() const { return parentOperation_; }

private:
    const std::shared_ptr<VKLevelZeroRunLoopSource> cansellationSource_;
    const std::shared_ptr<Operation> parentOperation_;
};

} // namespace pravon
