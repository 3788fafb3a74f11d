// DispatchQueue: queues of blocks. The main queue runs blocks on the Qt main thread; a serial
// queue runs its blocks one at a time in the order they were submitted; a concurrent queue (and
// the global queue) runs them in parallel on the shared worker pool.
//
// Threads: every method may be called from any thread. Serial and concurrent queues run their
// blocks on worker-pool threads (each has its own RunLoop); successive blocks of one serial queue
// may run on different threads, never at the same time. Main-queue blocks run while the main
// thread processes events (QCoreApplication::exec, RunLoop::runOnce, ...).
//
// sync(): submits the block and blocks the caller until it has run. On a serial queue it runs
// in order after the blocks submitted before it, on one of the pool threads (on the main queue,
// on the main thread). When the caller is already running on the target queue (a block of that
// serial queue, or the main thread for the main queue) waiting would deadlock: the block then
// runs inline at once, out of the queue's order, and a warning is logged. On a concurrent queue
// the block runs on the calling thread, marked as running on that queue.
//
// Ownership: blocks in flight hold their queue, so a queue lives until its last block has run.
#pragma once

#include "platform/dispatch/DispatchTime.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Serial, Concurrent };

    static std::shared_ptr<DispatchQueue> main();
    // The shared concurrent queue.
    static std::shared_ptr<DispatchQueue> global();
    static std::shared_ptr<DispatchQueue> makeSerial(const QString &label);
    static std::shared_ptr<DispatchQueue> makeConcurrent(const QString &label);

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue &) = delete;
    DispatchQueue &operator=(const DispatchQueue &) = delete;

    void async(std::function<void()> block);
    void sync(const std::function<void()> &block);
    // Submits the block asynchronously once `delay` has passed (a delay of zero or less:
    // at once).
    void after(DispatchDuration delay, std::function<void()> block);

    QString label() const;
    Kind kind() const;
    // Whether the calling thread is running a block of this queue (a block submitted with
    // sync() to another queue from inside it still counts), or, for the main queue, is the
    // main thread.
    bool isCurrent() const;
    // The label of the queue whose block the calling thread is running (the innermost one),
    // the main queue's label on the main thread, else an empty string.
    static QString currentLabel();
    // Whether the queues are stopping because the application is going away (its object is
    // being destroyed; also true while no application object exists): queued blocks are
    // dropped, and the exit waits a while for the blocks still running, which should then end
    // without delivering anything. Any thread.
    static bool isEnding();

private:
    DispatchQueue(Kind kind, const QString &label);
    // Serial: runs queued blocks until none is left.
    void drain();
    // Runs `block` marked as running on this queue.
    void runMarked(const std::function<void()> &block);

    const Kind kind_;
    const QString label_;
    std::mutex mutex_;
    std::deque<std::function<void()>> blocks_; // serial queues
    bool draining_ = false;
};

} // namespace pravon
