/*
 * Fires a callback on the thread of one run loop, once or at a repeated interval. schedule() has
 * the loop retain the timer and arms it there; when the loop calls fire(), the timer checks its
 * date, moves it on or ends itself, and runs the callback. Arming and disarming happen directly on
 * the loop's thread and through a posted item from elsewhere. mutex_ guards the state shared
 * between threads.
 */
#include "platform/dispatch/RunLoopTimer.h"

namespace pravon {

std::shared_ptr<RunLoopTimer> RunLoopTimer::make(TimePoint fireDate, std::function<void(RunLoopTimer &)> callback,
                                                 Duration interval) {
    return std::shared_ptr<RunLoopTimer>(new RunLoopTimer(fireDate, std::move(callback), interval));
}

std::shared_ptr<RunLoopTimer> RunLoopTimer::scheduled(const std::shared_ptr<RunLoop> &runLoop, TimePoint fireDate,
                                                      std::function<void(RunLoopTimer &)> callback,
                                                      Duration interval) {
    auto timer = make(fireDate, std::move(callback), interval);
    timer->schedule(runLoop);
    return timer;
}

// A negative interval becomes zero, which fire() takes as the mark of a one-shot timer.
RunLoopTimer::RunLoopTimer(TimePoint fireDate, std::function<void(RunLoopTimer &)> callback, Duration interval)
    : fireDate_(fireDate), interval_(interval > Duration::zero() ? interval : Duration::zero()),
      callback_(std::move(callback)) {}

RunLoopTimer::~RunLoopTimer() = default;

bool RunLoopTimer::schedule(const std::shared_ptr<RunLoop> &runLoop) {
    if (!runLoop)
        return false;
    auto self = shared_from_this();
    {
        std::lock_guard lock(mutex_);
        if (!valid_ || scheduled_)
            return false;
        // Asked before scheduled_ is set, so after a refusal the timer can still be scheduled on
        // another loop.
        if (!runLoop->retainTimer(self))
            return false;
        scheduled_ = true;
        loop_ = runLoop;
    }
    if (runLoop->isCurrent())
        runLoop->armTimer(self);
    else
        runLoop->post(RunLoop::Item{RunLoop::ItemKind::TimerArm, {}, {}, self});
    return true;
}

void RunLoopTimer::invalidate() {
    auto self = weak_from_this().lock();
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        valid_ = false;
        loop = loop_.lock();
        if (loop)
            loop->releaseTimer(this);
    }
    // The loop drops its Qt timer at once rather than when it would have fired.
    if (loop && self) {
        if (loop->isCurrent())
            loop->disarmTimer(self);
        else
            loop->post(RunLoop::Item{RunLoop::ItemKind::TimerDisarm, {}, {}, self});
    }
}

bool RunLoopTimer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

RunLoopTimer::TimePoint RunLoopTimer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

RunLoopTimer::Duration RunLoopTimer::interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

bool RunLoopTimer::fire(RunLoop &loop) {
    std::function<void(RunLoopTimer &)> callback;
    bool oneShot;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return false;
        const TimePoint now = Clock::now();
        if (now < fireDate_)
            return false; // woke early (millisecond rounding); re-armed by the loop
        // Copied so that it runs without mutex_ held; the callback may then call fireDate() or
        // invalidate(), which lock it.
        callback = callback_;
        oneShot = interval_ == Duration::zero();
        if (oneShot) {
            valid_ = false;
            loop.releaseTimer(this);
        } else {
            // Whole intervals already passed are skipped. With a fire date of 100 ms, an interval
            // of 10 ms and now at 135 ms, missed is 3 and the next date is 140 ms.
            const auto missed = (now - fireDate_) / interval_;
            fireDate_ += interval_ * (missed + 1);
        }
    }
    auto self = shared_from_this(); // the loop's reference may have been the last
    if (callback)
        callback(*this);
    return true;
}

} // namespace pravon
