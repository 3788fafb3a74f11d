#include "platform/dispatch/OperationQueue.h"

#include "platform/dispatch/BlockOperation.h"
#include "platform/dispatch/Operation.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/WorkerPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>
#include <algorithm>

namespace pravon {

namespace {
thread_local OperationQueue *tCurrentQueue = nullptr;
} // namespace

OperationQueue::OperationQueue(const QString &name, bool isMain) : name_(name), isMain_(isMain) {}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::make(const QString &name) {
    return std::shared_ptr<OperationQueue>(new OperationQueue(name, false));
}

OperationQueue *OperationQueue::main() {
    // Never destroyed: main-thread work may still be in flight while the program exits.
    static auto *queue = new std::shared_ptr<OperationQueue>(new OperationQueue(QStringLiteral("main"), true));
    return queue->get();
}

OperationQueue *OperationQueue::currentQueue() {
    if (tCurrentQueue)
        return tCurrentQueue;
    return RunLoop::isMainThread() ? main() : nullptr;
}

QString OperationQueue::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void OperationQueue::setName(const QString &name) {
    std::lock_guard lock(mutex_);
    name_ = name;
}

void OperationQueue::setMaxConcurrentOperationCount(int n) {
    if (isMain_) {
        qWarning("OperationQueue: the main queue stays serial");
        return;
    }
    if (n <= 0 && n != DefaultMaxConcurrentOperationCount) {
        qWarning("OperationQueue::setMaxConcurrentOperationCount: %d is not a valid maximum", n);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        maxConcurrent_ = n;
    }
    startReadyOperations();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(mutex_);
    return isMain_ ? 1 : maxConcurrent_;
}

int OperationQueue::effectiveMaximum() const {
    if (isMain_)
        return 1;
    if (maxConcurrent_ > 0)
        return maxConcurrent_;
    return std::max(2, QThread::idealThreadCount());
}

void OperationQueue::addOperation(const std::shared_ptr<Operation> &operation) {
    if (!operation)
        return;
    if (!operation->attachToQueue(shared_from_this())) {
        qWarning("OperationQueue::addOperation: '%s' is in a queue already, executing or finished",
                 qPrintable(operation->name()));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(operation);
    }
    startReadyOperations();
}

void OperationQueue::addOperation(std::function<void()> block) { addOperation(BlockOperation::make(std::move(block))); }

void OperationQueue::startReadyOperations() {
    std::vector<std::shared_ptr<Operation>> toStart;
    {
        std::lock_guard lock(mutex_);
        while (!suspended_ && running_ < effectiveMaximum()) {
            auto it = std::find_if(waiting_.begin(), waiting_.end(), [](const auto &op) { return op->isReady(); });
            if (it == waiting_.end())
                break;
            toStart.push_back(*it);
            executing_.push_back(*it);
            waiting_.erase(it);
            ++running_;
        }
    }
    for (auto &operation : toStart) {
        auto job = [queue = shared_from_this(), operation] {
            OperationQueue *previous = tCurrentQueue;
            tCurrentQueue = queue.get();
            operation->runFromQueue();
            tCurrentQueue = previous;
            queue->operationFinished(operation);
        };
        if (isMain_) {
            if (auto loop = RunLoop::main())
                loop->perform(std::move(job));
            else
                qWarning("OperationQueue: the main queue needs a QCoreApplication");
        } else {
            detail::WorkerPool::instance().submit(std::move(job));
        }
    }
}

void OperationQueue::operationFinished(const std::shared_ptr<Operation> &operation) {
    {
        std::lock_guard lock(mutex_);
        --running_;
        executing_.erase(std::remove(executing_.begin(), executing_.end(), operation), executing_.end());
        if (waiting_.empty() && running_ == 0)
            idleCondition_.notify_all();
    }
    startReadyOperations();
}

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> operations;
    {
        std::lock_guard lock(mutex_);
        operations.assign(waiting_.begin(), waiting_.end());
        operations.insert(operations.end(), executing_.begin(), executing_.end());
    }
    for (const auto &op : operations)
        op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    if (currentQueue() == this) {
        qWarning("OperationQueue::waitUntilAllOperationsAreFinished: called from the queue itself; "
                 "waiting would never end");
        return;
    }
    std::unique_lock lock(mutex_);
    idleCondition_.wait(lock, [this] { return waiting_.empty() && running_ == 0; });
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size()) + running_;
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(mutex_);
        suspended_ = suspended;
    }
    if (!suspended)
        startReadyOperations();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

} // namespace pravon
