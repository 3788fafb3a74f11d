#include "platform/dispatch/WorkerPool.h"

#include "platform/dispatch/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QtDebug>
#include <algorithm>

namespace pravon::detail {

class WorkerPool::Worker : public QThread {
public:
    explicit Worker(WorkerPool *pool) : pool_(pool) { setObjectName(QStringLiteral("pravon-worker")); }

protected:
    void run() override { pool_->workerMain(this); }

private:
    WorkerPool *pool_;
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
    std::vector<Worker *> toDelete;
    Worker *started = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            qWarning("WorkerPool: job submitted after the application ended; dropped");
            return;
        }
        jobs_.push_back(std::move(job));
        reapLocked(toDelete);
        if (static_cast<int>(jobs_.size()) > idle_ && static_cast<int>(workers_.size()) < MaxThreads) {
            started = new Worker(this);
            workers_.push_back(started);
        } else {
            jobAvailable_.notify_one();
        }
    }
    if (started)
        started->start();
    for (Worker *w : toDelete) {
        w->wait();
        delete w;
    }
}

void WorkerPool::reapLocked(std::vector<Worker *> &toDelete) {
    toDelete.insert(toDelete.end(), ended_.begin(), ended_.end());
    ended_.clear();
}

void WorkerPool::workerMain(Worker *worker) {
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    RunLoop::current(); // the worker's loop exists before the first job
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
                    ended_.push_back(worker); // deleted by a later submit()
                return;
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

void WorkerPool::shutDown() {
    std::vector<Worker *> workers;
    std::vector<Worker *> toDelete;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        workers = workers_;
        reapLocked(toDelete);
        jobAvailable_.notify_all();
    }
    for (Worker *w : toDelete) {
        w->wait();
        delete w;
    }
    for (Worker *w : workers) {
        // A worker still busy after this is left running (and its object leaked) rather than
        // blocking the program's exit.
        if (w->wait(QDeadlineTimer(2000)))
            delete w;
    }
}

} // namespace pravon::detail
