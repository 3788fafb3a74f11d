// DispatchSource: an event source whose handler runs on a target queue: a read source (a file
// descriptor became readable) or a timer source.
//
// Threads: every method may be called from any thread. Readiness is watched (QSocketNotifier)
// and timers are kept on an internal dispatch thread; the event handler and the cancel handler
// run on the target queue. The event handler of one source never runs twice at the same time;
// events that come while a handler is queued or running are merged into that one call. A read
// source is level-triggered: while the descriptor stays readable after the handler returns, the
// handler is called again; it is called only when the descriptor is readable (data, or the peer
// closed) at the moment the event is taken.
//
// Life: a new source is suspended; resume() once after setting the handlers to start it.
// suspend()/resume() nest (the source delivers while the count is zero). cancel() stops it for
// good: no event handler starts after cancel() has returned (one already running finishes). The
// cancel handler is then submitted to the target queue once the source no longer watches the
// descriptor and no event handler is running, so it may close the descriptor; a cancelled source
// lives on until then, whether or not anyone still holds it. The source does not own the
// descriptor. A source that is cancelled while suspended still gets its cancel
// handler. Dropping the last reference to a source that was not cancelled cancels it without
// calling the cancel handler.
#pragma once

#include "platform/dispatch/DispatchTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class DispatchQueue;
class RunLoopTimer;
namespace detail {
class ReadWatch;
}

class DispatchSource : public std::enable_shared_from_this<DispatchSource> {
public:
    enum class Type { Read, Timer };

    // A read source on `fd` (which the caller keeps open until the cancel handler has run).
    static std::shared_ptr<DispatchSource> makeRead(int fd, std::shared_ptr<DispatchQueue> queue);
    // A timer source; it fires once setTimer() has been called and it is resumed.
    static std::shared_ptr<DispatchSource> makeTimer(std::shared_ptr<DispatchQueue> queue);

    ~DispatchSource();
    DispatchSource(const DispatchSource &) = delete;
    DispatchSource &operator=(const DispatchSource &) = delete;

    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(std::function<void()> handler);
    // Timer sources: first firing at `start`, then every `interval` (zero: once). The leeway is
    // accepted for the caller's intent and ignored. A new call replaces the previous schedule.
    void setTimer(DispatchTimePoint start, DispatchDuration interval,
                  DispatchDuration leeway = DispatchDuration::zero());

    void resume();
    void suspend();
    void cancel();
    bool isCancelled() const;
    Type type() const;
    // The descriptor of a read source, -1 for a timer source.
    int handle() const;

private:
    DispatchSource(Type type, int fd, std::shared_ptr<DispatchQueue> queue);
    // Dispatch thread: the watched event happened.
    void eventOccurred();
    // Target queue: runs the event handler when still wanted.
    void deliver();
    // Any thread, no lock held: has the dispatch thread bring the watcher in line with the state.
    void updateWatch();
    // Dispatch thread: creates, enables, disables or removes the watcher.
    void applyWatch();
    // Submits the cancel handler once cancelled, unwatched and idle; leaves `lock` unlocked.
    void submitCancelHandlerIfDone(std::unique_lock<std::mutex> &lock);

    const Type type_;
    const int fd_;
    const std::shared_ptr<DispatchQueue> queue_;

    mutable std::mutex mutex_;
    std::function<void()> eventHandler_;
    std::function<void()> cancelHandler_;
    int suspendCount_ = 1;
    bool cancelled_ = false;
    bool deliveryQueued_ = false;   // a deliver() is queued or running
    bool eventMissed_ = false;      // an event came while suspended
    bool watchStopped_ = false;     // after cancel: the watcher is gone for good
    bool cancelHandlerSubmitted_ = false;
    // Timer sources.
    DispatchTimePoint start_{};
    DispatchDuration interval_{};
    bool timerSet_ = false;
    std::shared_ptr<RunLoopTimer> timer_;
    // Read sources: lives on the dispatch thread.
    detail::ReadWatch *watch_ = nullptr;
    std::uint64_t generation_ = 0;        // of the timer schedule, bumped by setTimer()
    std::uint64_t appliedGeneration_ = 0; // the schedule timer_ follows
};

} // namespace pravon
