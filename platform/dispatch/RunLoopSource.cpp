/*
 * Merges signals from any thread into one pending flag and lets a run loop turn that flag into one
 * call of the perform callback. schedule() links both sides: the loop retains the source, while
 * the source keeps a weak reference to the loop. signal() sets the flag and posts a check to each
 * linked loop, and performIfPending() clears it again on the loop that gets there first. mutex_
 * guards the flags and the list of loops.
 */
#include "platform/dispatch/RunLoopSource.h"

#include "platform/dispatch/RunLoop.h"

#include <algorithm>

namespace pravon {

std::shared_ptr<RunLoopSource> RunLoopSource::make(Callbacks callbacks) {
    return std::shared_ptr<RunLoopSource>(new RunLoopSource(std::move(callbacks)));
}

RunLoopSource::RunLoopSource(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

// Run loops hold their sources, so a source is destroyed only once it is scheduled nowhere.
RunLoopSource::~RunLoopSource() = default;

void RunLoopSource::schedule(const std::shared_ptr<RunLoop> &runLoop) {
    if (!runLoop)
        return;
    bool pending;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        for (const auto &l : loops_) {
            if (l.lock() == runLoop)
                return;
        }
        // Asked under mutex_, so the loop's hold on the source and the entry in loops_ change
        // together. A refusal leaves the source as it was.
        if (!runLoop->retainSource(shared_from_this()))
            return;
        loops_.push_back(runLoop);
        // Read in the same locked section that adds the loop. A signal() before it is seen here
        // and posted below; one after it finds the loop in loops_ and posts for itself, so neither
        // is lost.
        pending = pending_;
    }
    if (callbacks_.schedule)
        callbacks_.schedule(*runLoop);
    if (pending)
        runLoop->post(RunLoop::Item{RunLoop::ItemKind::SourceCheck, {}, weak_from_this(), {}});
}

void RunLoopSource::unschedule(const std::shared_ptr<RunLoop> &runLoop) {
    if (!runLoop)
        return;
    std::shared_ptr<RunLoopSource> self = shared_from_this(); // the loop may hold the last reference
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(loops_.begin(), loops_.end(), [&](const auto &l) { return l.lock() == runLoop; });
        if (it == loops_.end())
            return;
        loops_.erase(it);
        runLoop->releaseSource(this);
    }
    if (callbacks_.cancel)
        callbacks_.cancel(*runLoop);
}

void RunLoopSource::signal() {
    std::vector<std::shared_ptr<RunLoop>> loops;
    {
        std::lock_guard lock(mutex_);
        if (!valid_ || pending_)
            return; // merged into the signal that is already waiting to be performed
        pending_ = true;
        for (const auto &l : loops_) {
            if (auto loop = l.lock())
                loops.push_back(std::move(loop));
        }
    }
    // Every loop is asked; the first to process the source performs it.
    for (const auto &loop : loops)
        loop->post(RunLoop::Item{RunLoop::ItemKind::SourceCheck, {}, weak_from_this(), {}});
}

bool RunLoopSource::isPending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void RunLoopSource::invalidate() {
    // Keeps the source alive through the cancel callbacks when a loop held the last reference.
    std::shared_ptr<RunLoopSource> self = weak_from_this().lock();
    std::vector<std::shared_ptr<RunLoop>> loops;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        valid_ = false;
        pending_ = false;
        for (const auto &l : loops_) {
            if (auto loop = l.lock()) {
                loop->releaseSource(this);
                loops.push_back(std::move(loop));
            }
        }
        loops_.clear();
    }
    if (callbacks_.cancel) {
        for (const auto &loop : loops)
            callbacks_.cancel(*loop);
    }
}

bool RunLoopSource::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

std::vector<std::shared_ptr<RunLoop>> RunLoopSource::runLoops() const {
    std::vector<std::shared_ptr<RunLoop>> loops;
    std::lock_guard lock(mutex_);
    for (const auto &l : loops_) {
        if (auto loop = l.lock())
            loops.push_back(std::move(loop));
    }
    return loops;
}

bool RunLoopSource::performIfPending(RunLoop &loop) {
    {
        std::lock_guard lock(mutex_);
        if (!valid_ || !pending_)
            return false;
        // A check may have been posted before unschedule() took the source off this loop, so the
        // list is consulted again.
        const bool scheduledHere =
            std::any_of(loops_.begin(), loops_.end(), [&](const auto &l) { return l.lock().get() == &loop; });
        if (!scheduledHere)
            return false; // stays pending for the loops it is scheduled on later
        // Cleared before the callback: three signals before this point give one perform, and a
        // signal sent during the callback sets the flag anew and gives a second.
        pending_ = false;
    }
    if (callbacks_.perform)
        callbacks_.perform();
    return true;
}

// pending_ is left alone, so a waiting signal can still be performed by another loop.
void RunLoopSource::loopEnded(RunLoop &loop) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(loops_.begin(), loops_.end(), [&](const auto &l) {
            auto locked = l.lock();
            return !locked || locked.get() == &loop;
        });
        if (it == loops_.end())
            return;
        loops_.erase(it);
    }
    if (callbacks_.cancel)
        callbacks_.cancel(loop);
}

} // namespace pravon
