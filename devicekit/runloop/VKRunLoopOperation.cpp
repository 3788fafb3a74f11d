/*
 * Runs a task on the current thread and makes its waits end on cancellation. main() schedules the
 * cancellation source around the task; cancel() signals that source, which wakes a loop blocked in
 * a runUntil pass so that the wait tests isCancelled() again.
 */
#include "devicekit/runloop/VKRunLoopOperation.h"

#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace pravon {

namespace {
// Longer waits are cut to this, so that the deadline never overflows the clock.
constexpr Seconds MaxTimeout{1e9};
} // namespace

VKRunLoopOperation::VKRunLoopOperation() : cansellationSource_(VKLevelZeroRunLoopSource::make()) {}

VKRunLoopOperation::VKRunLoopOperation(std::shared_ptr<Operation> parentOperation)
    : cansellationSource_(VKLevelZeroRunLoopSource::make()), parentOperation_(std::move(parentOperation)) {}

VKRunLoopOperation::~VKRunLoopOperation() = default;

void VKRunLoopOperation::main() {
    cansellationSource_->scheduleInRunLoop(RunLoop::current());
    // Tested after scheduling, so a cancellation that comes later can already wake the loop.
    if (!isCancelled())
        performOperationTask();
    cansellationSource_->invalidate();
}

void VKRunLoopOperation::performOperationTask() {}

void VKRunLoopOperation::cancel() {
    // The state is set before the signal, so a wait woken by it already sees the cancellation.
    Operation::cancel();
    cansellationSource_->signal();
}

bool VKRunLoopOperation::isCancelled() const {
    if (cansellationSource_->isSignaled())
        return true;
    if (Operation::isCancelled())
        return true;
    return parentOperation_ && parentOperation_->isCancelled();
}

void VKRunLoopOperation::runUntil(const Condition &condition) {
    runUntilMayInterruptIf(condition, nullptr);
}

void VKRunLoopOperation::runUntilMayInterruptIf(const Condition &condition, const Condition &mayInterruptIf) {
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    for (;;) {
        if (condition && condition())
            return;
        if (isCancelled() && (!mayInterruptIf || mayInterruptIf()))
            return;
        loop->runOnce(RunLoop::distantFuture());
    }
}

void VKRunLoopOperation::runUntil(const Condition &condition, Seconds timeout) {
    const RunLoop::TimePoint now = RunLoop::Clock::now();
    // Written as a negation so that a NaN time-out returns as well.
    if (!(timeout > Seconds::zero()))
        return;
    // Cut before the cast: on a nanosecond clock 1e9 seconds are 1e18 ticks, below the 64-bit
    // limit of about 9.2e18.
    const auto span = std::chrono::duration_cast<RunLoop::Clock::duration>(std::min(timeout, MaxTimeout));
    const RunLoop::TimePoint deadline = now + span;
    // A positive time-out shorter than one clock tick is cast to zero and ends here.
    if (deadline <= now)
        return;
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    for (;;) {
        if (condition && condition())
            return;
        if (isCancelled())
            return;
        loop->runOnce(deadline);
        // An event can end the pass early, so the clock decides whether to go round again.
        if (RunLoop::Clock::now() >= deadline)
            return;
    }
}

void VKRunLoopOperation::runUntilTimeout(Seconds timeout) { runUntil(Condition(), timeout); }

} // namespace pravon
