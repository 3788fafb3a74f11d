#include "base/core/TVKTimer.h"

#include <algorithm>
#include <chrono>

namespace pravon {

namespace {
// Longer delays are cut to this, so that the fire date never overflows the clock.
constexpr Seconds MaxDelay{1e9};
} // namespace

void TVKTimerProxy::timerDidFire(RunLoopTimer &systemTimer) {
    if (auto timer = timer_.lock())
        timer->timerDidFire(systemTimer);
}

std::shared_ptr<TVKTimer> TVKTimer::make() { return std::shared_ptr<TVKTimer>(new TVKTimer()); }

TVKTimer::~TVKTimer() { cancel(); }

bool TVKTimer::dispatchAfter(Seconds delay, Block block) {
    const Seconds bounded = delay > Seconds::zero() ? std::min(delay, MaxDelay) : Seconds::zero(); // NaN: 0
    const auto span = std::chrono::duration_cast<RunLoop::Clock::duration>(bounded);
    return dispatchAt(RunLoop::Clock::now() + span, std::move(block));
}

bool TVKTimer::dispatchAt(RunLoop::TimePoint date, Block block) {
    std::shared_ptr<RunLoopTimer> systemTimer;
    std::shared_ptr<VKLevelZeroRunLoopSource> source;
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (timer_)
            return false;
        currentRunLoop_ = runLoop_ ? runLoop_ : RunLoop::current();
        currentMode_ = mode_;
        block_ = std::move(block);
        auto proxy = std::make_shared<TVKTimerProxy>(weak_from_this());
        timer_ = RunLoopTimer::make(date, [proxy](RunLoopTimer &t) { proxy->timerDidFire(t); });
        systemTimer = timer_;
        loop = currentRunLoop_;
        if (shouldSignal_) {
            runLoopSource_ = VKLevelZeroRunLoopSource::make();
            source = runLoopSource_;
        }
    }
    // Scheduled outside the lock: a date in the past fires on the loop's thread, which may be
    // this one only once it runs its loop.
    systemTimer->schedule(loop);
    if (source)
        source->scheduleInRunLoop(loop);
    return true;
}

void TVKTimer::cancel() {
    std::shared_ptr<RunLoopTimer> systemTimer;
    std::shared_ptr<VKLevelZeroRunLoopSource> source;
    Block block;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block = std::move(block_);
        block_ = nullptr;
        systemTimer = std::move(timer_);
        source = std::move(runLoopSource_);
    }
    if (systemTimer)
        systemTimer->invalidate();
    if (source)
        source->invalidate();
}

void TVKTimer::timerDidFire(RunLoopTimer &systemTimer) {
    std::shared_ptr<VKLevelZeroRunLoopSource> source;
    Block block;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (timer_.get() != &systemTimer)
            return; // a firing of a schedule that was cancelled meanwhile
        source = runLoopSource_;
        block = block_;
    }
    if (source)
        source->signal();
    cancel();
    if (block)
        block();
}

bool TVKTimer::isPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timer_ != nullptr;
}

std::shared_ptr<RunLoop> TVKTimer::runLoop() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runLoop_;
}
void TVKTimer::setRunLoop(std::shared_ptr<RunLoop> runLoop) {
    std::lock_guard<std::mutex> lock(mutex_);
    runLoop_ = std::move(runLoop);
}
QString TVKTimer::mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}
void TVKTimer::setMode(const QString &mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}
bool TVKTimer::shouldSignal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shouldSignal_;
}
void TVKTimer::setShouldSignal(bool shouldSignal) {
    std::lock_guard<std::mutex> lock(mutex_);
    shouldSignal_ = shouldSignal;
}
std::shared_ptr<RunLoop> TVKTimer::currentRunLoop() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentRunLoop_;
}
std::shared_ptr<VKLevelZeroRunLoopSource> TVKTimer::runLoopSource() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runLoopSource_;
}

} // namespace pravon
