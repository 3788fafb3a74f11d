#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/RunLoopSource.h"
#include "platform/dispatch/RunLoopTimer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QThreadStorage>
#include <QTimerEvent>
#include <QtDebug>
#include <algorithm>
#include <climits>
#include <map>

namespace pravon {

namespace {

const QEvent::Type ItemEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt events delivered on this thread that count as handled input sources of its run loop:
// timers, socket notifiers, queued calls and custom posted events of other code. Counted by
// the event hook below; the anchor's own events are classified by the run loop itself.
thread_local std::uint64_t tExternalEvents = 0;
thread_local const QObject *tAnchor = nullptr;

bool countInputEvent(void **data) {
    const auto *receiver = static_cast<const QObject *>(data[0]);
    const auto *event = static_cast<const QEvent *>(data[1]);
    if (receiver == tAnchor)
        return false;
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::Timer:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::MetaCall:
    // A future's result handed to its watcher on this thread (work of the thread pool done).
    case QEvent::FutureCallOut:
        ++tExternalEvents;
        break;
    default:
        if (type >= QEvent::User && type != ItemEventType)
            ++tExternalEvents;
        break;
    }
    return false; // never consumes the event
}

// Qt's event-notify hook sees every event that QCoreApplication delivers, on every thread, which
// is the only place where a timer, notifier or queued call handled by the thread's dispatcher can
// be told apart from the run loop's own bookkeeping. Registered before main() so that no other
// thread is delivering events while the hook table changes.
const bool eventHookInstalled = QInternal::registerCallback(QInternal::EventNotifyCallback, countInputEvent);

} // namespace

namespace detail {

class RunLoopAnchor : public QObject {
public:
    explicit RunLoopAnchor(RunLoop *loop) : loop_(loop) {}

protected:
    bool event(QEvent *e) override {
        if (e->type() == ItemEventType) {
            loop_->handleNextItem();
            return true;
        }
        return QObject::event(e);
    }
    void timerEvent(QTimerEvent *e) override { loop_->handleTimerEvent(e->timerId()); }

private:
    RunLoop *loop_; // owns the anchor
};

// Ends a thread's run loop when the thread finishes. Held in QThreadStorage, which Qt clears
// while the thread finishes (before QThread::wait() returns, before the dispatcher goes).
struct RunLoopThreadGuard {
    std::shared_ptr<RunLoop> loop;
    ~RunLoopThreadGuard();
};

class RunLoopRegistry {
public:
    static std::shared_ptr<RunLoop> get(QThread *thread, bool onThread) {
        std::shared_ptr<RunLoop> loop;
        {
            std::lock_guard lock(mutex());
            auto &loops = map();
            auto it = loops.find(thread);
            if (it != loops.end()) {
                loop = it->second;
            } else {
                loop = std::shared_ptr<RunLoop>(new RunLoop(thread));
                auto *anchor = new RunLoopAnchor(loop.get());
                if (anchor->thread() != thread)
                    anchor->moveToThread(thread);
                loop->anchor_ = anchor;
                loops.emplace(thread, loop);
            }
        }
        if (onThread && !guards().hasLocalData())
            guards().setLocalData(new RunLoopThreadGuard{loop});
        return loop;
    }

    static void end(const std::shared_ptr<RunLoop> &loop) {
        QThread *thread = loop->thread();
        loop->shutDown();
        std::lock_guard lock(mutex());
        auto &loops = map();
        auto it = loops.find(thread);
        if (it != loops.end() && it->second == loop)
            loops.erase(it);
    }

private:
    // Never destroyed: threads may still look loops up while the program exits.
    static std::mutex &mutex() {
        static auto *m = new std::mutex;
        return *m;
    }
    static std::map<QThread *, std::shared_ptr<RunLoop>> &map() {
        static auto *m = new std::map<QThread *, std::shared_ptr<RunLoop>>;
        return *m;
    }
    static QThreadStorage<RunLoopThreadGuard *> &guards() {
        static auto *g = new QThreadStorage<RunLoopThreadGuard *>;
        return *g;
    }
};

RunLoopThreadGuard::~RunLoopThreadGuard() {
    if (loop)
        RunLoopRegistry::end(loop);
}

} // namespace detail

struct RunLoop::Frame {
    int deadlineTimer = 0;
    bool deadlineFired = false;
    bool woken = false;
};

RunLoop::RunLoop(QThread *thread) : thread_(thread) { Q_UNUSED(eventHookInstalled); }

RunLoop::~RunLoop() {
    // Normally the loop has been ended on its thread; at program exit it may not have been.
    delete anchor_;
}

std::shared_ptr<RunLoop> RunLoop::current() {
    QThread *thread = QThread::currentThread();
    if (!QAbstractEventDispatcher::instance(thread)) {
        // A thread Qt adopted has no dispatcher until an event loop is made on it.
        QEventLoop ensureDispatcher;
    }
    return detail::RunLoopRegistry::get(thread, true);
}

bool RunLoop::isMainThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

std::shared_ptr<RunLoop> RunLoop::main() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qWarning("RunLoop::main: no QCoreApplication");
        return {};
    }
    static std::once_flag once;
    std::call_once(once, [] {
        // The main loop ends with the application: its anchor must go while Qt still runs.
        qAddPostRoutine([] {
            if (auto *a = QCoreApplication::instance())
                detail::RunLoopRegistry::end(detail::RunLoopRegistry::get(a->thread(), false));
        });
    });
    QThread *mainThread = app->thread();
    return detail::RunLoopRegistry::get(mainThread, QThread::currentThread() == mainThread);
}

bool RunLoop::isCurrent() const {
    std::lock_guard lock(mutex_);
    return thread_ && thread_ == QThread::currentThread();
}

QThread *RunLoop::thread() const {
    std::lock_guard lock(mutex_);
    return thread_;
}

bool RunLoop::post(Item item) {
    std::lock_guard lock(mutex_);
    if (!anchor_)
        return false;
    items_.push_back(std::move(item));
    // Under the lock, so that the anchor cannot be deleted meanwhile.
    QCoreApplication::postEvent(anchor_, new QEvent(ItemEventType));
    return true;
}

void RunLoop::perform(std::function<void()> fn) {
    if (!fn)
        return;
    post(Item{ItemKind::Call, std::move(fn), {}, {}});
}

void RunLoop::wakeUp() {
    std::lock_guard lock(mutex_);
    if (!anchor_ || wakePending_)
        return;
    wakePending_ = true;
    items_.push_back(Item{ItemKind::Wake, {}, {}, {}});
    QCoreApplication::postEvent(anchor_, new QEvent(ItemEventType));
}

void RunLoop::handleNextItem() {
    Item item;
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return;
        item = std::move(items_.front());
        items_.pop_front();
        if (item.kind == ItemKind::Wake)
            wakePending_ = false;
    }
    switch (item.kind) {
    case ItemKind::Call:
        item.call();
        ++handledCount_;
        break;
    case ItemKind::SourceCheck:
        if (auto source = item.source.lock(); source && source->performIfPending(*this))
            ++handledCount_;
        break;
    case ItemKind::TimerArm:
        armTimer(item.timer);
        break;
    case ItemKind::TimerDisarm:
        disarmTimer(item.timer);
        break;
    case ItemKind::Wake:
        // A wake-up ends the innermost runOnce(); outside runOnce() it means nothing.
        if (!frames_.empty())
            frames_.back()->woken = true;
        break;
    }
}

void RunLoop::handleTimerEvent(int timerId) {
    for (Frame *frame : frames_) {
        if (frame->deadlineTimer == timerId) {
            frame->deadlineFired = true;
            return;
        }
    }
    auto it = std::find_if(armedTimers_.begin(), armedTimers_.end(),
                           [timerId](const auto &entry) { return entry.first == timerId; });
    if (it == armedTimers_.end())
        return;
    std::shared_ptr<RunLoopTimer> timer = it->second;
    if (anchor_)
        anchor_->killTimer(timerId);
    armedTimers_.erase(it);
    if (timer->fire(*this))
        ++handledCount_;
    // A repeating timer (or one that woke a little early) waits for its next date.
    if (timer->isValid())
        armTimer(timer);
}

namespace {
int timerMilliseconds(RunLoop::Clock::duration remaining) {
    if (remaining <= RunLoop::Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    // Longer waits are re-armed when the timer expires.
    return static_cast<int>(std::min<long long>(ms, INT_MAX / 2));
}
} // namespace

void RunLoop::armTimer(const std::shared_ptr<RunLoopTimer> &timer) {
    disarmTimer(timer);
    if (!anchor_ || !timer->isValid())
        return;
    tAnchor = anchor_;
    const int id = anchor_->startTimer(timerMilliseconds(timer->fireDate() - Clock::now()), Qt::PreciseTimer);
    if (id > 0)
        armedTimers_.emplace_back(id, timer);
}

void RunLoop::disarmTimer(const std::shared_ptr<RunLoopTimer> &timer) {
    auto it = std::find_if(armedTimers_.begin(), armedTimers_.end(),
                           [&timer](const auto &entry) { return entry.second == timer; });
    if (it == armedTimers_.end())
        return;
    if (anchor_)
        anchor_->killTimer(it->first);
    armedTimers_.erase(it);
}

RunLoop::RunResult RunLoop::runOnce(TimePoint deadline, QEventLoop::ProcessEventsFlags flags) {
    if (deadline <= Clock::now())
        return RunResult::TimedOut;
    if (!isCurrent()) {
        qWarning("RunLoop::runOnce called off the loop's thread");
        return RunResult::TimedOut;
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !anchor_)
        return RunResult::TimedOut;
    tAnchor = anchor_;

    Frame frame;
    frames_.push_back(&frame);
    RunResult result;
    for (;;) {
        if (deadline != distantFuture()) {
            const auto remaining = deadline - Clock::now();
            if (remaining <= Clock::duration::zero()) {
                result = RunResult::TimedOut;
                break;
            }
            frame.deadlineTimer = anchor_->startTimer(timerMilliseconds(remaining), Qt::PreciseTimer);
        }
        const std::uint64_t handledBefore = handledCount_;
        const std::uint64_t externalBefore = tExternalEvents;

        // Its answer ("something was dispatched") is not used: it is also true for the loop's
        // own bookkeeping and for Qt's internal wake-ups.
        dispatcher->processEvents(flags | QEventLoop::WaitForMoreEvents);

        if (frame.deadlineTimer) {
            if (anchor_)
                anchor_->killTimer(frame.deadlineTimer);
            frame.deadlineTimer = 0;
        }
        if (handledCount_ != handledBefore || tExternalEvents != externalBefore) {
            result = RunResult::Handled;
            break;
        }
        if (frame.woken) {
            result = RunResult::Woken;
            break;
        }
        if (frame.deadlineFired || Clock::now() >= deadline) {
            result = RunResult::TimedOut;
            break;
        }
        if (!anchor_) { // the loop ended under us
            result = RunResult::TimedOut;
            break;
        }
    }
    frames_.pop_back();
    return result;
}

bool RunLoop::retainSource(const std::shared_ptr<RunLoopSource> &source) {
    std::lock_guard lock(mutex_);
    if (!anchor_)
        return false;
    sources_.insert(source);
    return true;
}

void RunLoop::releaseSource(const RunLoopSource *source) {
    std::shared_ptr<RunLoopSource> released; // destroyed after the lock is left
    std::lock_guard lock(mutex_);
    auto it = std::find_if(sources_.begin(), sources_.end(), [source](const auto &s) { return s.get() == source; });
    if (it != sources_.end()) {
        released = *it;
        sources_.erase(it);
    }
}

bool RunLoop::retainTimer(const std::shared_ptr<RunLoopTimer> &timer) {
    std::lock_guard lock(mutex_);
    if (!anchor_)
        return false;
    timers_.insert(timer);
    return true;
}

void RunLoop::releaseTimer(const RunLoopTimer *timer) {
    std::shared_ptr<RunLoopTimer> released;
    std::lock_guard lock(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(), [timer](const auto &t) { return t.get() == timer; });
    if (it != timers_.end()) {
        released = *it;
        timers_.erase(it);
    }
}

void RunLoop::shutDown() {
    detail::RunLoopAnchor *anchor;
    std::deque<Item> items;
    std::set<std::shared_ptr<RunLoopSource>> sources;
    std::set<std::shared_ptr<RunLoopTimer>> timers;
    {
        std::lock_guard lock(mutex_);
        anchor = anchor_;
        anchor_ = nullptr;
        thread_ = nullptr;
        items.swap(items_);
        sources.swap(sources_);
        timers.swap(timers_);
        wakePending_ = false;
    }
    armedTimers_.clear();
    for (const auto &timer : timers)
        timer->invalidate();
    for (const auto &source : sources)
        source->loopEnded(*this);
    if (tAnchor == anchor)
        tAnchor = nullptr;
    delete anchor;
}

} // namespace pravon
