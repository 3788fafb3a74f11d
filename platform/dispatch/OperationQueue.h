// OperationQueue: runs Operations on threads of its own, at most a given number at a time, each
// once all its dependencies have finished.
//
// Threads: every method may be called from any thread. The operations of a queue run on
// threads of the shared worker pool; each such thread has its own RunLoop, which an operation
// may spin while it waits. The main queue runs its operations one at a time on the Qt main
// thread (they run while the main thread processes events). Ready operations start in the order
// they were added; with a maximum of 1 the queue is serial (first in, first out among ready
// operations).
//
// A pool thread is reused for later operations. Before it takes the next one, it processes the
// events already pending on its run loop (queued calls for the finished operation run then,
// not inside the next one). Sources and timers that an operation leaves scheduled on its thread's
// run loop stay there (the loop keeps them alive) and can at most make a runOnce() of a later
// operation on that thread return early, which every wait tolerates since it tests its
// condition after each pass; an operation should invalidate what it scheduled.
//
// Ownership: a queue holds its operations until they have finished; work in flight holds the
// queue, so dropping the last reference to a queue does not drop its operations.
#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class Operation;

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    // The default maximum: the number of processor cores, at least 2.
    static constexpr int DefaultMaxConcurrentOperationCount = -1;

    static std::shared_ptr<OperationQueue> make(const QString &name = {});
    // The queue of the Qt main thread (serial); lives for the whole program.
    static OperationQueue *main();
    // The queue that runs the calling thread's current operation; the main queue on the main
    // thread outside any operation; otherwise nullptr.
    static OperationQueue *currentQueue();

    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    QString name() const;
    void setName(const QString &name);

    // n > 0, or DefaultMaxConcurrentOperationCount. Ignored (with a warning) on the main queue,
    // which stays serial.
    void setMaxConcurrentOperationCount(int n);
    int maxConcurrentOperationCount() const;

    // Takes the operation; refused (with a warning) when it already belongs to a queue, is
    // executing or has finished.
    void addOperation(const std::shared_ptr<Operation> &operation);
    // Wraps the block in a BlockOperation and adds it.
    void addOperation(std::function<void()> block);

    // Cancels every operation of the queue (waiting or running); the waiting ones are still
    // started and finish at once when their main() honours cancellation.
    void cancelAllOperations();
    // Blocks until the queue holds no unfinished operation (a suspended queue with waiting
    // operations never gets there). Must not be called from one of the queue's operations.
    void waitUntilAllOperationsAreFinished();
    // The operations added and not finished yet.
    int operationCount() const;

    // A suspended queue starts no new operation; running ones go on.
    void setSuspended(bool suspended);
    bool isSuspended() const;

private:
    friend class Operation;
    OperationQueue(const QString &name, bool isMain);
    int effectiveMaximum() const; // with mutex_ held
    void startReadyOperations();
    void operationFinished(const std::shared_ptr<Operation> &operation);

    mutable std::mutex mutex_;
    std::condition_variable idleCondition_;
    QString name_;
    const bool isMain_;
    int maxConcurrent_ = DefaultMaxConcurrentOperationCount;
    bool suspended_ = false;
    int running_ = 0;
    std::deque<std::shared_ptr<Operation>> waiting_;
    std::vector<std::shared_ptr<Operation>> executing_;
};

} // namespace pravon
