// A lock and condition whose waiters keep spinning their run loops while they wait, so that the
// sources and timers of their threads go on being served. One signal releases one waiter.
//
// Pattern: a waiter takes the lock and, while the awaited state does not hold, calls
// waitUntil(giveUp); it gives up (releasing the lock) when that answers false. The other side
// takes the lock, changes the state, calls signal() and releases the lock.
//
// Threads: any thread may wait or signal. The instance lock guards the waiters' list; the
// signal flag lives in each thread's own storage. Owns its run-loop source (invalidated when
// the condition is destroyed).
#pragma once

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopSource.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

class VKRunLoopCondition {
public:
    // The name of the per-thread flag that a performed signal sets.
    static inline const QString SignalKey = QStringLiteral("com.qz.VeskKit.RunLoopConditionSignal");

    VKRunLoopCondition();
    ~VKRunLoopCondition();
    VKRunLoopCondition(const VKRunLoopCondition &) = delete;
    VKRunLoopCondition &operator=(const VKRunLoopCondition &) = delete;

    // The instance lock (BasicLockable, so std::unique_lock works with the condition).
    void lock() { instanceLock_.lock(); }
    void unlock() { instanceLock_.unlock(); }

    // Called with the lock held; returns with it held again. Spins the current run loop; after
    // each pass, answers false when `stop` (if given) answers true, else true when a signal was
    // performed on this thread. Both are tested only after a pass, so a stop block that already
    // holds at entry ends the wait after the next input source of the loop has fired.
    bool waitUntil(const std::function<bool()> &stop);
    // Called with the lock held: signals the source and wakes the longest-waiting run loop.
    // Whichever waiting loop performs the source first sees the signal.
    void signal();

    // The run loops of the threads waiting now, in the order they began to wait (lock held).
    const std::vector<std::shared_ptr<RunLoop>> &runLoops() const { return runLoops_; }
    std::mutex &instanceLock() { return instanceLock_; }
    std::shared_ptr<RunLoopSource> runLoopSource() const { return runLoopSource_; }

private:
    std::shared_ptr<RunLoopSource> runLoopSource_;
    std::vector<std::shared_ptr<RunLoop>> runLoops_;
    std::mutex instanceLock_;
};

} // namespace pravon
