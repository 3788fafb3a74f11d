// A one-shot timer that runs a block once, at a date or after a delay, on a chosen run loop. It
// refuses a second schedule while one is pending, is idle again before its block runs (so the
// block may schedule it anew), and cancels itself when it is destroyed.
//
// Threads: scheduled and cancelled on one thread; it fires on the thread of its run loop and
// runs the block there. The run loop holds the pending system timer, whose target is a
// TVKTimerProxy that reaches this timer weakly, so a pending schedule never keeps it alive.
// Owns the pending block, system timer and (with shouldSignal) level-zero source.
#pragma once

#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Duration.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class ITVKTimer {
public:
    using Block = std::function<void()>;
    virtual ~ITVKTimer() = default;
    virtual bool dispatchAfter(Seconds delay, Block block) = 0;
    virtual bool dispatchAt(RunLoop::TimePoint date, Block block) = 0;
    virtual void cancel() = 0;
    virtual std::shared_ptr<RunLoop> runLoop() const = 0;
    virtual void setRunLoop(std::shared_ptr<RunLoop> runLoop) = 0;
    virtual QString mode() const = 0;
    virtual void setMode(const QString &mode) = 0;
    virtual bool shouldSignal() const = 0;
    virtual void setShouldSignal(bool shouldSignal) = 0;
};

class TVKTimer;

// The system timer's target: forwards a firing to the timer when it still exists.
class TVKTimerProxy {
public:
    explicit TVKTimerProxy(std::weak_ptr<TVKTimer> timer) : timer_(std::move(timer)) {}
    void timerDidFire(RunLoopTimer &systemTimer);

private:
    std::weak_ptr<TVKTimer> timer_;
};

class TVKTimer : public ITVKTimer, public std::enable_shared_from_this<TVKTimer> {
public:
    static std::shared_ptr<TVKTimer> make();
    ~TVKTimer() override;
    TVKTimer(const TVKTimer &) = delete;
    TVKTimer &operator=(const TVKTimer &) = delete;

    // dispatchAt() with the date `delay` from now.
    bool dispatchAfter(Seconds delay, Block block) override;
    // True when scheduled; false, changing nothing, when a schedule is pending. Fires on
    // runLoop() (null: the scheduling thread's loop).
    bool dispatchAt(RunLoop::TimePoint date, Block block) override;
    // Drops the pending block, system timer and level-zero source; harmless when idle.
    void cancel() override;
    // Sent by the proxy on the run loop's thread: signals the level-zero source (when there is
    // one), takes the block, cancels, then runs the block.
    void timerDidFire(RunLoopTimer &systemTimer);

    bool isPending() const;

    // Settings for the next schedule. Run-loop modes are not modelled: every schedule uses the
    // one default mode, whatever mode() says (null means the default mode).
    std::shared_ptr<RunLoop> runLoop() const override;
    void setRunLoop(std::shared_ptr<RunLoop> runLoop) override;
    QString mode() const override;
    void setMode(const QString &mode) override;
    // Whether a schedule also schedules a level-zero source that is signalled as the timer fires.
    bool shouldSignal() const override;
    void setShouldSignal(bool shouldSignal) override;

    // The pending schedule's run loop and level-zero source (null when none).
    std::shared_ptr<RunLoop> currentRunLoop() const;
    std::shared_ptr<VKLevelZeroRunLoopSource> runLoopSource() const;

private:
    TVKTimer() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<RunLoop> runLoop_;
    QString mode_;
    bool shouldSignal_ = false;
    std::shared_ptr<RunLoop> currentRunLoop_;
    QString currentMode_;
    std::shared_ptr<RunLoopTimer> timer_;
    Block block_;
    std::shared_ptr<VKLevelZeroRunLoopSource> runLoopSource_;
};

} // namespace pravon
