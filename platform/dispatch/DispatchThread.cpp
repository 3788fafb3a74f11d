#include "platform/dispatch/DispatchThread.h"

#include "platform/dispatch/RunLoop.h"

#include <QCoreApplication>
#include <QThread>
#include <future>

namespace pravon::detail {

namespace {

class Thread : public QThread {
public:
    Thread() { setObjectName(QStringLiteral("pravon-dispatch")); }
    std::promise<std::shared_ptr<RunLoop>> ready;

protected:
    void run() override {
        ready.set_value(RunLoop::current());
        exec();
        // Work queued before the quit still runs: a cancelled source releases its notifier and
        // hands its cancel handler on, instead of being dropped with the thread.
        QCoreApplication::sendPostedEvents();
    }
};

struct State {
    std::mutex mutex;
    Thread *thread = nullptr;
    std::shared_ptr<RunLoop> loop;
    bool ended = false;
};

State &state() {
    static auto *s = new State; // never destroyed: see WorkerPool
    return *s;
}

void shutDown() {
    State &s = state();
    Thread *thread;
    {
        std::lock_guard lock(s.mutex);
        s.ended = true;
        thread = s.thread;
        s.thread = nullptr;
        s.loop.reset();
    }
    if (thread) {
        thread->quit();
        if (thread->wait(QDeadlineTimer(2000)))
            delete thread;
    }
}

} // namespace

std::shared_ptr<RunLoop> DispatchThread::runLoop() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.ended)
        return {};
    if (!s.thread) {
        s.thread = new Thread;
        auto ready = s.thread->ready.get_future();
        s.thread->start();
        s.loop = ready.get();
        qAddPostRoutine(shutDown);
    }
    return s.loop;
}

} // namespace pravon::detail
