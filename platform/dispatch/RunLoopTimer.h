// RunLoopTimer: a timer that fires on one run loop, once at its fire date or repeatedly with an
// interval.
//
// Threads: make() and every method may be called from any thread; the callback runs on the
// thread of the run loop the timer is scheduled on, and a firing counts as a handled input
// source of that loop (it ends its runOnce()). The run loop keeps a scheduled timer alive until
// it is invalidated; a one-shot timer invalidates itself when it fires, before its callback.
// invalidate() from any thread prevents every firing that has not begun yet (a callback already
// running on the loop's thread finishes). A repeating timer that falls behind fires once and
// then at the next interval boundary after now (missed firings are skipped).
// Run-loop modes are not modelled (see RunLoop.h).
#pragma once

#include "platform/dispatch/RunLoop.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Clock = RunLoop::Clock;
    using TimePoint = RunLoop::TimePoint;
    using Duration = Clock::duration;

    // A timer that fires at `fireDate` (immediately when it is past), then, when `interval` is
    // positive, every `interval`. The callback receives the timer.
    static std::shared_ptr<RunLoopTimer> make(TimePoint fireDate, std::function<void(RunLoopTimer &)> callback,
                                              Duration interval = Duration::zero());
    // Convenience: make() and schedule() on `runLoop`.
    static std::shared_ptr<RunLoopTimer> scheduled(const std::shared_ptr<RunLoop> &runLoop, TimePoint fireDate,
                                                   std::function<void(RunLoopTimer &)> callback,
                                                   Duration interval = Duration::zero());
    ~RunLoopTimer();
    RunLoopTimer(const RunLoopTimer &) = delete;
    RunLoopTimer &operator=(const RunLoopTimer &) = delete;

    // Adds the timer to `runLoop`. A timer is scheduled on at most one run loop, once: false
    // when it already was, when it is invalid, or when the loop's thread has ended.
    bool schedule(const std::shared_ptr<RunLoop> &runLoop);
    void invalidate();
    bool isValid() const;
    TimePoint fireDate() const;
    Duration interval() const;

private:
    friend class RunLoop;
    RunLoopTimer(TimePoint fireDate, std::function<void(RunLoopTimer &)> callback, Duration interval);
    // On the loop's thread when the Qt timer expires: fires when due; answers whether it fired.
    bool fire(RunLoop &loop);

    mutable std::mutex mutex_;
    TimePoint fireDate_;
    Duration interval_;
    std::function<void(RunLoopTimer &)> callback_;
    std::weak_ptr<RunLoop> loop_;
    bool scheduled_ = false;
    bool valid_ = true;
};

} // namespace pravon
