/*
 * Runs a piece of work once, taking it from Pending through Executing to Finished. start() and
 * runFromQueue() both end in execute(), which calls main(), wakes waiters, tells the dependents
 * and then runs the completion block. Readiness is worked out on demand from the dependencies;
 * readinessChanged() merely prompts the owning queue to look again. Each operation has its own
 * mutex, released before calling into another operation or the queue.
 */
#include "platform/dispatch/Operation.h"

#include "platform/dispatch/OperationQueue.h"

#include <QtDebug>
#include <algorithm>

namespace pravon {

Operation::Operation() = default;
Operation::~Operation() = default;

void Operation::main() {}

void Operation::start() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Pending) {
            qWarning("Operation::start: '%s' is executing or has finished", qPrintable(name_));
            return;
        }
        if (inQueue_) {
            qWarning("Operation::start: '%s' belongs to a queue, which starts it", qPrintable(name_));
            return;
        }
    }
    // isReady() locks mutex_ itself, so the scope above has to end first.
    if (!isReady()) {
        qWarning("Operation::start: '%s' is not ready", qPrintable(name()));
        return;
    }
    execute();
}

void Operation::runFromQueue() { execute(); }

void Operation::execute() {
    {
        std::lock_guard lock(mutex_);
        // Checked again because start() has let go of the lock since its own check: of two threads
        // calling start() together, one gets past this point.
        if (state_ != State::Pending)
            return;
        state_ = State::Executing;
    }
    main();
    std::function<void()> completion;
    std::vector<std::weak_ptr<Operation>> dependents;
    {
        std::lock_guard lock(mutex_);
        state_ = State::Finished;
        // Moved out so that whatever the block captured is released after it has run, even when it
        // holds this operation and would otherwise keep it alive.
        completion = std::move(completionBlock_);
        completionBlock_ = nullptr;
        dependents = dependents_;
    }
    // Waiters and dependents are told before the completion block runs, so waitUntilFinished() can
    // return while that block is still to come.
    finishedCondition_.notify_all();
    for (const auto &d : dependents) {
        if (auto dependent = d.lock())
            dependent->readinessChanged();
    }
    if (completion)
        completion();
}

void Operation::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Finished || cancelled_)
            return;
        // Only sets a flag: a main() already running goes on unless it checks isCancelled()
        // itself.
        cancelled_ = true;
    }
    readinessChanged(); // a cancelled operation is ready
}

bool Operation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool Operation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Executing;
}

bool Operation::isFinished() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Finished;
}

bool Operation::isReady() const {
    std::vector<std::shared_ptr<Operation>> dependencies;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return true;
        dependencies = dependencies_;
    }
    // A dependency has to finish; being cancelled is not enough. With A finished and B cancelled
    // but still pending, this gives false. No dependencies at all gives true.
    return std::all_of(dependencies.begin(), dependencies.end(), [](const auto &d) { return d->isFinished(); });
}

bool Operation::dependsOn(const Operation *other) const {
    std::vector<std::shared_ptr<Operation>> pending = dependencies();
    std::vector<const Operation *> seen;
    while (!pending.empty()) {
        std::shared_ptr<Operation> op = std::move(pending.back());
        pending.pop_back();
        if (op.get() == other)
            return true;
        // Shared dependencies are expanded once: if this needs A and B, and both need C, the
        // second visit to C stops here.
        if (std::find(seen.begin(), seen.end(), op.get()) != seen.end())
            continue;
        seen.push_back(op.get());
        auto more = op->dependencies();
        pending.insert(pending.end(), more.begin(), more.end());
    }
    return false;
}

void Operation::addDependency(const std::shared_ptr<Operation> &operation) {
    if (!operation)
        return;
    // dependsOn() starts from the dependencies and not the operation itself, hence the separate
    // identity test. If A already depends on B, B.addDependency(A) is refused, since neither could
    // become ready by finishing its dependencies.
    if (operation.get() == this || operation->dependsOn(this)) {
        qWarning("Operation::addDependency: '%s' would depend on itself", qPrintable(name()));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (std::find(dependencies_.begin(), dependencies_.end(), operation) != dependencies_.end())
            return;
        dependencies_.push_back(operation);
    }
    // Locked only after this operation's own mutex is released, so calls in opposite directions
    // cannot deadlock. The link back is weak, as the forward one already owns the dependency and
    // two owning links would form a cycle.
    std::lock_guard lock(operation->mutex_);
    operation->dependents_.push_back(weak_from_this());
}

void Operation::removeDependency(const std::shared_ptr<Operation> &operation) {
    if (!operation)
        return;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(dependencies_.begin(), dependencies_.end(), operation);
        if (it == dependencies_.end())
            return;
        dependencies_.erase(it);
    }
    {
        std::lock_guard lock(operation->mutex_);
        auto &d = operation->dependents_;
        d.erase(std::remove_if(d.begin(), d.end(),
                               [this](const auto &w) {
                                   auto locked = w.lock();
                                   return !locked || locked.get() == this;
                               }),
                d.end());
    }
    // The dependency removed may have been the last unfinished one, and its finish will no longer
    // prompt the queue for this operation.
    readinessChanged();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completionBlock_ = std::move(block);
}

std::function<void()> Operation::completionBlock() const {
    std::lock_guard lock(mutex_);
    return completionBlock_;
}

// Must not be called from this operation's own main(), which has to return before the state
// becomes Finished.
void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedCondition_.wait(lock, [this] { return state_ == State::Finished; });
}

QString Operation::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void Operation::setName(const QString &name) {
    std::lock_guard lock(mutex_);
    name_ = name;
}

bool Operation::attachToQueue(const std::shared_ptr<OperationQueue> &queue) {
    std::lock_guard lock(mutex_);
    // Refuses an operation that already has a queue or has started, so two queues cannot both
    // claim it.
    if (inQueue_ || state_ != State::Pending)
        return false;
    inQueue_ = true;
    queue_ = queue;
    return true;
}

void Operation::readinessChanged() {
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_.lock();
    }
    if (queue)
        queue->startReadyOperations();
}

} // namespace pravon
