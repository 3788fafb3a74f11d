// A signal that any thread raises to wake the run loop it is scheduled on. Once a run loop has
// performed it, it reports signalled for the rest of its life; a fresh wait needs a fresh
// source.
//
// Threads: signal(), isSignaled() and invalidate() from any thread; the flag is set on the
// thread of the run loop that performs the source. Owns its RunLoopSource and keeps the first
// run loop it was scheduled on (until it is removed from that loop).
#pragma once

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopSource.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

namespace pravon {

class VKLevelZeroRunLoopSource : public std::enable_shared_from_this<VKLevelZeroRunLoopSource> {
public:
    // A source that is not signalled and remembers no run loop.
    static std::shared_ptr<VKLevelZeroRunLoopSource> make();
    ~VKLevelZeroRunLoopSource();
    VKLevelZeroRunLoopSource(const VKLevelZeroRunLoopSource &) = delete;
    VKLevelZeroRunLoopSource &operator=(const VKLevelZeroRunLoopSource &) = delete;

    // Adds the source to `runLoop` (null: the calling thread's loop). Run-loop modes are not
    // modelled: every source lives in the one default mode, so `mode` is accepted and ignored.
    void scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop = nullptr, const QString &mode = {});
    // Any thread: marks the source pending and wakes the remembered run loop. The flag is set
    // later, when a running loop performs the source; a loop that is not running sets nothing.
    void signal();
    // True once the source has been performed on any run loop; never false again.
    bool isSignaled() const { return signaled_.load(std::memory_order_acquire) != 0; }
    // Removes the source from every run loop; it is never performed again.
    void invalidate();

    // Callback targets: perform, schedule and cancel of the run-loop source.
    void markAsSignaled();
    // Keeps `runLoop` only when none is remembered.
    void assignRunLoop(const std::shared_ptr<RunLoop> &runLoop);
    // Forgets the remembered run loop only when it is `runLoop`.
    void resetRunLoop(const std::shared_ptr<RunLoop> &runLoop);

    std::shared_ptr<RunLoopSource> runLoopSource() const { return runLoopSource_; }
    std::shared_ptr<RunLoop> runLoop() const;
    void setRunLoop(const std::shared_ptr<RunLoop> &runLoop);

private:
    VKLevelZeroRunLoopSource() = default;

    std::atomic<int> signaled_{0};
    std::shared_ptr<RunLoopSource> runLoopSource_;
    mutable std::mutex mutex_; // guards runLoop_
    std::shared_ptr<RunLoop> runLoop_;
};

} // namespace pravon
