// WorkerPool (internal): the threads on which operation queues and dispatch queues run their
// work. Each worker is a thread of its own that Qt adopts, with its own event dispatcher, so
// RunLoop::current() works in a job and runOnce() spins the worker's loop.
//
// Threads: submit() from any thread. Jobs start in submission order as workers become free; a
// new worker is started while every worker is busy, up to MaxThreads (then jobs wait); a worker
// idle for IdleTimeout ends. Between two jobs a worker processes the events pending on its run
// loop, so late work queued for the finished job runs before the next job starts.
//
// Ending: the pool stops when the QCoreApplication is destroyed. Pending jobs are dropped, idle
// workers end, and every worker is joined, so its thread-exit clean-up (thread-local state of
// this code and of the libraries it used) is over before the program goes on to exit; a job
// still running after ShutdownTimeout is left running (with a warning) rather than hanging the
// exit. A worker that ended while idle is joined by the next submit().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace pravon::detail {

class WorkerPool {
public:
    static constexpr int MaxThreads = 64;
    static constexpr std::chrono::seconds IdleTimeout{20};
    static constexpr std::chrono::seconds ShutdownTimeout{30};

    static WorkerPool &instance();
    void submit(std::function<void()> job);
    // Whether the pool is stopping with the application: a job still running should end soon.
    bool isStopping();

private:
    struct Worker;
    WorkerPool() = default;
    void workerMain(Worker *worker);
    void reapLocked(std::vector<Worker *> &toJoin);
    static void join(const std::vector<Worker *> &workers);
    void shutDown();

    std::mutex mutex_;
    std::condition_variable jobAvailable_;
    std::condition_variable workerEnded_;
    std::deque<std::function<void()>> jobs_;
    std::vector<Worker *> workers_; // running (busy or idle)
    std::vector<Worker *> ended_;   // ended while idle, not joined yet
    int idle_ = 0;
    bool stopping_ = false;
};

} // namespace pravon::detail
