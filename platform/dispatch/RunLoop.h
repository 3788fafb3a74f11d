// RunLoop: a thread's run loop, which is that thread's Qt event dispatcher seen through the
// run-loop model: "run once" processes events and waits until one input source has been
// handled, a deadline passes or the loop is woken up.
//
// Threads: there is one RunLoop per thread (the main thread, QThreads, threads Qt adopted).
// runOnce() is called only on the loop's own thread; wakeUp(), perform(), isCurrent() and
// thread() may be called from any thread. A RunLoop keeps the RunLoopSources and RunLoopTimers
// scheduled on it alive until they are unscheduled or invalidated, or until its thread ends
// (then every source is removed, with its cancel callback, and every timer is invalidated).
//
// Input sources, i.e. what ends a runOnce() as Handled: a perform() call, a RunLoopSource
// performed on this loop, a RunLoopTimer firing, and any Qt timer, socket notifier, queued
// call (queued signal or invokeMethod), future result handed to its watcher or custom posted
// event delivered on this thread (glib
// sources that other libraries attach to the thread's context directly do not count: drive
// them through QSocketNotifier/QTimer, or signal a RunLoopSource from them). Callers that wait in a loop
// ("runOnce until my condition holds") must test their condition after every return: a return
// may also come from an unrelated source.
//
// Run-loop modes are not modelled: everything runs in the one default mode, and any event
// processing of the thread (QEventLoop::exec, QCoreApplication::processEvents, runOnce) serves
// every source and timer scheduled on the loop.
#pragma once

#include <QEventLoop>
#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

QT_BEGIN_NAMESPACE
class QThread;
class QObject;
QT_END_NAMESPACE

namespace pravon {

class RunLoopSource;
class RunLoopTimer;
namespace detail {
class RunLoopAnchor;
class RunLoopRegistry;
} // namespace detail

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    enum class RunResult {
        Handled,  // at least one input source was handled
        TimedOut, // the deadline passed (or was not in the future) with nothing handled
        Woken,    // wakeUp() ended the pass with nothing handled
    };

    // The deadline meaning "no limit".
    static constexpr TimePoint distantFuture() { return TimePoint::max(); }

    // The calling thread's run loop; the same object for every call on one thread. On a thread
    // that Qt has adopted (not a QThread), the thread's event dispatcher is created here.
    static std::shared_ptr<RunLoop> current();
    // The run loop of the Qt main thread (a QCoreApplication must exist); any thread.
    static std::shared_ptr<RunLoop> main();
    // Whether the calling thread is the Qt main thread (false before a QCoreApplication exists).
    static bool isMainThread();

    ~RunLoop();
    RunLoop(const RunLoop &) = delete;
    RunLoop &operator=(const RunLoop &) = delete;

    // Loop's thread only. Processes the events already pending, then waits for more, until at
    // least one input source has been handled, `deadline` has passed or wakeUp() was called.
    // A deadline that is not in the future returns TimedOut at once, without processing
    // anything. When several happen in one pass, Handled wins over Woken over TimedOut.
    // May be nested (a callback may run the loop again); each call has its own deadline.
    // `flags` are handed to the event dispatcher (ExcludeUserInputEvents: clicks and keys wait).
    RunResult runOnce(TimePoint deadline = distantFuture(),
                      QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // Any thread. Ends the runOnce() that is running on the loop, or, when none is running, the
    // next runOnce() pass that processes the wake-up; a wake-up delivered while the thread
    // processes events outside runOnce() (QEventLoop::exec) does nothing. Wake-ups that arrive
    // before the loop handles one are merged. Pair it with a state change made first: change
    // the state (or signal() a RunLoopSource), then wakeUp(); the waiter tests the state after
    // runOnce() returns.
    void wakeUp();

    // Any thread. Queues `fn` to run on the loop's thread the next time it processes events;
    // calls run in the order they were queued, each counts as a handled input source. Calls
    // queued onto a loop whose thread has ended are dropped.
    void perform(std::function<void()> fn);

    // Whether the calling thread is this loop's thread.
    bool isCurrent() const;
    // The loop's thread; nullptr once that thread has ended.
    QThread *thread() const;

private:
    friend class RunLoopSource;
    friend class RunLoopTimer;
    friend class detail::RunLoopAnchor;
    friend class detail::RunLoopRegistry;

    struct Frame;
    enum class ItemKind { Call, SourceCheck, TimerArm, TimerDisarm, Wake };
    struct Item {
        ItemKind kind;
        std::function<void()> call;             // Call
        std::weak_ptr<RunLoopSource> source;     // SourceCheck
        std::shared_ptr<RunLoopTimer> timer;     // TimerArm / TimerDisarm
    };

    explicit RunLoop(QThread *thread);
    static std::shared_ptr<RunLoop> ofThread(QThread *thread, bool installThreadGuard);

    // Posts one item; false when the thread has ended.
    bool post(Item item);
    // Loop thread: runs the oldest queued item.
    void handleNextItem();
    void handleDeadlineTimer(int timerId);
    void handleTimerEvent(int timerId);
    // Thread end (loop thread) or application end (main loop).
    void shutDown();

    // Sources and timers kept alive while scheduled; called with the source's or timer's own
    // lock held, so they only take mutex_ (a leaf lock).
    bool retainSource(const std::shared_ptr<RunLoopSource> &source);
    void releaseSource(const RunLoopSource *source);
    bool retainTimer(const std::shared_ptr<RunLoopTimer> &timer);
    void releaseTimer(const RunLoopTimer *timer);

    // Loop thread only.
    void armTimer(const std::shared_ptr<RunLoopTimer> &timer);
    void disarmTimer(const std::shared_ptr<RunLoopTimer> &timer);

    mutable std::mutex mutex_; // guards the fields up to `timers_`
    QThread *thread_ = nullptr;
    detail::RunLoopAnchor *anchor_ = nullptr; // lives on the loop's thread; null once ended
    std::deque<Item> items_;
    bool wakePending_ = false;
    std::set<std::shared_ptr<RunLoopSource>> sources_;
    std::set<std::shared_ptr<RunLoopTimer>> timers_;

    // Loop thread only.
    std::vector<Frame *> frames_;
    std::uint64_t handledCount_ = 0;
    std::vector<std::pair<int, std::shared_ptr<RunLoopTimer>>> armedTimers_; // Qt timer id -> timer
};

} // namespace pravon
