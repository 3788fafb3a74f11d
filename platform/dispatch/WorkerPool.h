// WorkerPool (internal): the threads on which operation queues and dispatch queues run their
// work. Each worker is a QThread with its own event dispatcher, so RunLoop::current() works in
// a job and runOnce() spins the worker's loop.
//
// Threads: submit() from any thread. Jobs start in submission order as workers become free; a
// new worker is started while every worker is busy, up to MaxThreads (then jobs wait); a worker
// idle for IdleTimeout ends. Between two jobs a worker processes the events pending on its run
// loop, so late work queued for the finished job runs before the next job starts. The pool stops
// when the QCoreApplication is destroyed (idle workers end; busy ones are left to finish).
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

    static WorkerPool &instance();
    void submit(std::function<void()> job);

private:
    class Worker;
    WorkerPool() = default;
    void workerMain(Worker *worker);
    void reapLocked(std::vector<Worker *> &toDelete);
    void shutDown();

    std::mutex mutex_;
    std::condition_variable jobAvailable_;
    std::deque<std::function<void()>> jobs_;
    std::vector<Worker *> workers_;
    std::vector<Worker *> ended_;
    int idle_ = 0;
    bool stopping_ = false;
};

} // namespace pravon::detail
