// Operation: a unit of work with a state (ready, executing, finished, cancelled), dependencies
// on other operations and a completion block. Subclasses put their work in main().
//
// Threads: cancel(), the state queries, dependencies, the name and the completion block may be
// used from any thread. start() runs the operation on the calling thread; an OperationQueue
// calls it on one of its threads, each of which has its own RunLoop (RunLoop::current() inside
// main() is that thread's loop and runOnce() spins it). waitUntilFinished() blocks the calling
// thread: never call it on the thread that must run the operation.
//
// Cancellation: cancel() only sets the cancelled state; it never stops a running main(). An
// operation cancelled before it starts is still started: start() calls main(), and main()
// decides what a cancellation means (BlockOperation runs none of its blocks; a subclass tests
// isCancelled() at its start and between steps). A cancelled operation is ready at once, even
// when its dependencies have not finished. A cancelled operation that is never started (never
// added to a queue, never start()ed) never finishes.
//
// Readiness: an operation is ready when all its dependencies have finished (a cancelled
// dependency counts once it has finished, as any other). Dependencies may cross queues.
// Completion: the completion block runs once, after the operation is marked finished, on the
// thread that ran it; it is released after it runs. waitUntilFinished() returns once the
// operation is finished, possibly before its completion block has run.
// Ownership: an operation holds its dependencies strongly and its dependents weakly.
#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation();
    virtual ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    // Runs the operation now on the calling thread: marks it executing, calls main(), marks it
    // finished, runs the completion block and makes its dependents ready. Refused (with a
    // warning) when it is not ready, is executing or has finished, or when it belongs to a queue
    // and the caller is not that queue.
    void start();
    // The work. The base does nothing.
    virtual void main();

    virtual void cancel();
    virtual bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;
    bool isReady() const;

    // Adding a dependency on itself, or on an operation that depends on it, is refused with a
    // warning. Changes after the operation has started have no effect on it.
    void addDependency(const std::shared_ptr<Operation> &operation);
    void removeDependency(const std::shared_ptr<Operation> &operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    // Blocks until the operation has finished.
    void waitUntilFinished();

    QString name() const;
    void setName(const QString &name);

private:
    friend class OperationQueue;
    enum class State { Pending, Executing, Finished };

    // The queue asks whether it may take the operation; false when it already has one.
    bool attachToQueue(const std::shared_ptr<OperationQueue> &queue);
    void runFromQueue();
    void execute();
    void readinessChanged();
    bool dependsOn(const Operation *other) const; // call without locks

    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    State state_ = State::Pending;
    bool cancelled_ = false;
    QString name_;
    std::function<void()> completionBlock_;
    std::vector<std::shared_ptr<Operation>> dependencies_;
    std::vector<std::weak_ptr<Operation>> dependents_;
    std::weak_ptr<OperationQueue> queue_;
    bool inQueue_ = false;
};

} // namespace pravon
