/*
 * Lets a thread wait for a signal while its run loop keeps serving other work. A waiter schedules
 * the shared source on its loop, joins the list and drops the lock; the loop that performs the
 * source sets its own thread's flag, which waitUntil() reads after each pass.
 */
#include "devicekit/runloop/VKRunLoopCondition.h"

#include <algorithm>

namespace pravon {

namespace {
// The thread's "com.qz.VeskKit.RunLoopConditionSignal" entry.
thread_local bool conditionSignalled = false;
} // namespace

VKRunLoopCondition::VKRunLoopCondition() {
    RunLoopSource::Callbacks callbacks;
    callbacks.perform = [] { conditionSignalled = true; };
    runLoopSource_ = RunLoopSource::make(std::move(callbacks));
}

VKRunLoopCondition::~VKRunLoopCondition() {
    if (runLoopSource_->isValid())
        runLoopSource_->invalidate();
}

bool VKRunLoopCondition::waitUntil(const std::function<bool()> &stop) {
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    runLoopSource_->schedule(loop);
    runLoops_.push_back(loop);
    // Released only once the loop is scheduled and listed, so a signaller that takes the lock next
    // finds this waiter. `stop` therefore runs without the lock.
    instanceLock_.unlock();

    bool result = false;
    for (;;) {
        loop->runOnce(RunLoop::distantFuture());
        if (stop && stop()) {
            result = false;
            break;
        }
        if (conditionSignalled) {
            result = true;
            break;
        }
    }

    instanceLock_.lock();
    conditionSignalled = false;
    runLoopSource_->unschedule(loop);
    const auto it = std::find(runLoops_.begin(), runLoops_.end(), loop);
    if (it != runLoops_.end())
        runLoops_.erase(it);
    return result;
}

void VKRunLoopCondition::signal() {
    runLoopSource_->signal();
    if (!runLoops_.empty())
        runLoops_.front()->wakeUp();
}

} // namespace pravon
