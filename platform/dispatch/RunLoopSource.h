// RunLoopSource: a version-0 input source. Any thread signals it; a run loop it is scheduled on
// then performs it on that loop's thread.
//
// Threads: every method may be called from any thread. The callbacks run as follows:
//  - schedule(RunLoop&) on the thread that calls schedule(), before schedule() returns;
//  - cancel(RunLoop&) on the thread that calls unschedule() or invalidate(), before it returns
//    (or on the loop's thread when that thread ends with the source still scheduled);
//  - perform() on the thread of the run loop that performs the source.
// No callback is called with a lock of the source or of a run loop held, so callbacks may call
// back into the source and its run loops.
//
// Signalling: signal() marks the source pending. A pending source is performed once, by the
// first of its run loops that processes it (one signal batch, one perform: signals that come
// before that perform are merged); that perform counts as a handled input source and ends the
// loop's runOnce(). A source signalled while scheduled nowhere stays pending until it is
// scheduled on a run loop that then runs. The usual pattern, as for any state change a waiter
// must see, is `source->signal(); runLoop->wakeUp();` (signal() alone already makes its run
// loops process the source, but the wake-up states the intent and does no harm).
//
// Ownership: a run loop keeps the sources scheduled on it alive until they are unscheduled or
// invalidated. Work posted for a source holds it weakly, so a destroyed source is never touched.
// Run-loop modes are not modelled (see RunLoop.h).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

class RunLoop;

class RunLoopSource : public std::enable_shared_from_this<RunLoopSource> {
public:
    struct Callbacks {
        std::function<void(RunLoop &)> schedule; // optional
        std::function<void(RunLoop &)> cancel;   // optional
        std::function<void()> perform;           // optional
    };

    static std::shared_ptr<RunLoopSource> make(Callbacks callbacks);
    ~RunLoopSource();
    RunLoopSource(const RunLoopSource &) = delete;
    RunLoopSource &operator=(const RunLoopSource &) = delete;

    // Adds the source to `runLoop` (nothing when it is already there, or the source is invalid,
    // or the loop's thread has ended). A pending source is then processed by that loop.
    void schedule(const std::shared_ptr<RunLoop> &runLoop);
    // Removes the source from `runLoop` (nothing when it is not there).
    void unschedule(const std::shared_ptr<RunLoop> &runLoop);
    // Marks the source pending (nothing once invalid).
    void signal();
    // Whether a signal is waiting to be performed.
    bool isPending() const;
    // Removes the source from every run loop (cancel callback for each) and makes it invalid for
    // good: it is never performed again, a pending signal is dropped.
    void invalidate();
    bool isValid() const;
    // The run loops the source is scheduled on now.
    std::vector<std::shared_ptr<RunLoop>> runLoops() const;

private:
    friend class RunLoop;
    explicit RunLoopSource(Callbacks callbacks);
    // On `loop`'s thread: performs the source when it is pending and scheduled on `loop`.
    bool performIfPending(RunLoop &loop);
    // The loop's thread has ended: drop it, with the cancel callback.
    void loopEnded(RunLoop &loop);

    Callbacks callbacks_;
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<RunLoop>> loops_;
    bool pending_ = false;
    bool valid_ = true;
};

} // namespace pravon
