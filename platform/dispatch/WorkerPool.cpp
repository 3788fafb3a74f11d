#include "platform/dispatch/WorkerPool.h"

#include "platform/dispatch/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <pthread.h>
#include <thread>

namespace pravon::detail {

// A worker's thread is a std::thread rather than a QThread: QThread::wait() returns before the
// thread's thread-local state is torn down, and a QThread cannot be joined, so a worker ending
// at exit could still be freeing that state while the program's own exit clean-up frees the
// same libraries' globals. A joined thread has finished all of it.
struct WorkerPool::Worker {
    std::thread thread;
    bool ended = false; // guarded by the pool's mutex: workerMain() has returned (or is about to)
};

WorkerPool &WorkerPool::instance() {
    // Never destroyed: workers may still be finishing while the program exits.
    static WorkerPool *pool = [] {
        auto *p = new WorkerPool;
        qAddPostRoutine([] { instance().shutDown(); });
        return p;
    }();
    return *pool;
}

void WorkerPool::submit(std::function<void()> job) {
    std::vector<Worker *> toJoin;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            qWarning("WorkerPool: job submitted after the application ended; dropped");
            return;
        }
        jobs_.push_back(std::move(job));
        reapLocked(toJoin);
        if (static_cast<int>(jobs_.size()) > idle_ && static_cast<int>(workers_.size()) < MaxThreads) {
            // Started under the lock, so that no one joins the worker before its thread exists;
            // the new thread waits for the lock before it looks at anything.
            auto *worker = new Worker;
            workers_.push_back(worker);
            worker->thread = std::thread([this, worker] { workerMain(worker); });
        } else {
            jobAvailable_.notify_one();
        }
    }
    join(toJoin);
}

void WorkerPool::reapLocked(std::vector<Worker *> &toJoin) {
    toJoin.insert(toJoin.end(), ended_.begin(), ended_.end());
    ended_.clear();
}

void WorkerPool::join(const std::vector<Worker *> &workers) {
    for (Worker *w : workers) {
        w->thread.join();
        delete w;
    }
}

void WorkerPool::workerMain(Worker *worker) {
    pthread_setname_np(pthread_self(), "pravon-worker");
    RunLoop::current(); // the worker's loop (and Qt's dispatcher for it) exists before the first job
    if (QThread *self = QThread::currentThread())
        self->setObjectName(QStringLiteral("pravon-worker"));
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            const bool gotJob =
                jobAvailable_.wait_for(lock, IdleTimeout, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (!gotJob || jobs_.empty()) {
                workers_.erase(std::remove(workers_.begin(), workers_.end(), worker), workers_.end());
                if (!stopping_)
                    ended_.push_back(worker); // joined by a later submit()
                worker->ended = true;
                workerEnded_.notify_all();
                return; // the thread-exit clean-up follows; joining waits for it
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        job = nullptr; // what the job captured goes before the next one starts
        if (dispatcher)
            dispatcher->processEvents(QEventLoop::AllEvents);
    }
}

bool WorkerPool::isStopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void WorkerPool::shutDown() {
    std::vector<Worker *> running;
    std::vector<Worker *> toJoin;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
        running = workers_;
        reapLocked(toJoin);
        jobAvailable_.notify_all();
    }
    dropped.clear(); // what the dropped jobs captured goes here, outside the lock
    join(toJoin);
    const auto deadline = std::chrono::steady_clock::now() + ShutdownTimeout;
    std::vector<Worker *> finished;
    {
        std::unique_lock lock(mutex_);
        workerEnded_.wait_until(lock, deadline, [&] {
            return std::all_of(running.begin(), running.end(), [](const Worker *w) { return w->ended; });
        });
        for (Worker *w : running) {
            if (w->ended) {
                finished.push_back(w);
            } else {
                // Left running (its object leaked) rather than blocking the program's exit.
                qWarning("WorkerPool: a job still runs as the application ends; its thread is left running");
                w->thread.detach();
            }
        }
    }
    join(finished);
}

} // namespace pravon::detail
