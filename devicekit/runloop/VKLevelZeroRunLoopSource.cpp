/*
 * Joins a run-loop source to a one-way flag and to one remembered run loop. The source's schedule
 * and cancel callbacks set and clear that loop under the mutex; its perform callback sets the
 * atomic flag. signal() therefore sets nothing itself: it marks the source pending and wakes the
 * loop, whose pass then reaches the flag.
 */
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"

namespace pravon {

std::shared_ptr<VKLevelZeroRunLoopSource> VKLevelZeroRunLoopSource::make() {
    std::shared_ptr<VKLevelZeroRunLoopSource> source(new VKLevelZeroRunLoopSource());
    // The run-loop source reaches its owner weakly: a destroyed owner is never called.
    const std::weak_ptr<VKLevelZeroRunLoopSource> weak = source;
    RunLoopSource::Callbacks callbacks;
    callbacks.schedule = [weak](RunLoop &loop) {
        if (auto self = weak.lock())
            self->assignRunLoop(loop.shared_from_this());
    };
    callbacks.cancel = [weak](RunLoop &loop) {
        if (auto self = weak.lock())
            self->resetRunLoop(loop.shared_from_this());
    };
    callbacks.perform = [weak] {
        if (auto self = weak.lock())
            self->markAsSignaled();
    };
    source->runLoopSource_ = RunLoopSource::make(std::move(callbacks));
    return source;
}

// The weak references have expired by now, so a callback run by this invalidation finds no owner
// and does nothing.
VKLevelZeroRunLoopSource::~VKLevelZeroRunLoopSource() {
    if (runLoopSource_)
        runLoopSource_->invalidate();
}

void VKLevelZeroRunLoopSource::scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop, const QString &) {
    runLoopSource_->schedule(runLoop ? runLoop : RunLoop::current());
}

void VKLevelZeroRunLoopSource::signal() {
    // Marked pending before the wake-up, so that the woken loop finds the source ready to perform.
    runLoopSource_->signal();
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that wakeUp() runs without the mutex, and the loop stays alive even if another
        // thread resets it.
        loop = runLoop_;
    }
    if (loop)
        loop->wakeUp();
}

void VKLevelZeroRunLoopSource::invalidate() {
    if (runLoopSource_->isValid())
        runLoopSource_->invalidate();
}

void VKLevelZeroRunLoopSource::markAsSignaled() {
    int expected = 0;
    signaled_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

void VKLevelZeroRunLoopSource::assignRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!runLoop_)
        runLoop_ = runLoop;
}

void VKLevelZeroRunLoopSource::resetRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    if (!runLoop)
        return;
    // Declared before the lock and so destroyed after it: a last reference to the loop is dropped
    // with the mutex free.
    std::shared_ptr<RunLoop> released;
    std::lock_guard<std::mutex> lock(mutex_);
    if (runLoop_ == runLoop)
        released = std::move(runLoop_);
}

std::shared_ptr<RunLoop> VKLevelZeroRunLoopSource::runLoop() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runLoop_;
}

void VKLevelZeroRunLoopSource::setRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    std::lock_guard<std::mutex> lock(mutex_);
    runLoop_ = runLoop;
}

} // namespace pravon
