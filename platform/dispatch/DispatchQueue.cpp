/*
 * Routes blocks to where they run: the main RunLoop for the main queue, the shared worker pool for
 * the others. sync() on a serial or main queue wraps its block for async() and waits on a
 * semaphore, while after() puts a timer on the dispatch thread in front of async(). Serial order
 * rests on blocks_ and draining_, both guarded by mutex_, which let one drain() at a time empty
 * the queue. runMarked() keeps a per-thread stack of running queues, from which isCurrent() and
 * currentLabel() answer.
 */
#include "platform/dispatch/DispatchQueue.h"

#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/DispatchThread.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/dispatch/WorkerPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <vector>

namespace pravon {

namespace {
// The queues whose blocks this thread is running, innermost last.
thread_local std::vector<const DispatchQueue *> tQueues;
} // namespace

DispatchQueue::DispatchQueue(Kind kind, const QString &label) : kind_(kind), label_(label) {}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // The pointer is never deleted, so static destruction at exit does not end the queue under
    // code that still reaches for it.
    static auto *queue =
        new std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Main, QStringLiteral("main")));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto *queue =
        new std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Concurrent, QStringLiteral("global")));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(const QString &label) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Serial, label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeConcurrent(const QString &label) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Concurrent, label));
}

QString DispatchQueue::label() const { return label_; }

DispatchQueue::Kind DispatchQueue::kind() const { return kind_; }

// Marks are stacked because blocks nest: when a block of serial queue A calls sync() on concurrent
// queue B, the stack holds A, B, so both are current and currentLabel() gives B.
void DispatchQueue::runMarked(const std::function<void()> &block) {
    tQueues.push_back(this);
    block();
    tQueues.pop_back();
}

void DispatchQueue::async(std::function<void()> block) {
    if (!block)
        return;
    switch (kind_) {
    case Kind::Main:
        if (auto loop = RunLoop::main())
            loop->perform([self = shared_from_this(), block = std::move(block)] { self->runMarked(block); });
        else
            qWarning("DispatchQueue: the main queue needs a QCoreApplication");
        break;
    case Kind::Serial: {
        bool startDrain = false;
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
            // Three blocks submitted before the first drain ends share that one pool task; a
            // second drain could run two of them at the same time.
            if (!draining_)
                startDrain = draining_ = true;
        }
        if (startDrain)
            detail::WorkerPool::instance().submit([self = shared_from_this()] { self->drain(); });
        break;
    }
    case Kind::Concurrent:
        detail::WorkerPool::instance().submit(
            [self = shared_from_this(), block = std::move(block)] { self->runMarked(block); });
        break;
    }
}

void DispatchQueue::drain() {
    for (;;) {
        std::function<void()> block;
        {
            std::lock_guard lock(mutex_);
            if (blocks_.empty()) {
                // Cleared under the same lock that found blocks_ empty. Otherwise a block pushed
                // in between would see draining_ still true and stay queued with no drain to run
                // it.
                draining_ = false;
                return;
            }
            block = std::move(blocks_.front());
            blocks_.pop_front();
        }
        // Runs with mutex_ released, so the block can submit more work to its own queue.
        runMarked(block);
    }
}

void DispatchQueue::sync(const std::function<void()> &block) {
    if (!block)
        return;
    if (kind_ == Kind::Concurrent) {
        runMarked(block);
        return;
    }
    if (isCurrent()) {
        qWarning("DispatchQueue::sync onto '%s' from a block of that queue: run inline to avoid a deadlock",
                 qPrintable(label_));
        runMarked(block);
        return;
    }
    DispatchSemaphore done;
    // Capturing by reference is enough because this frame lasts until done.wait() returns. A block
    // that finishes first leaves the count at 1, and the wait then passes at once.
    async([&block, &done] {
        block();
        done.signal();
    });
    done.wait();
}

void DispatchQueue::after(DispatchDuration delay, std::function<void()> block) {
    if (!block)
        return;
    if (delay <= DispatchDuration::zero()) {
        async(std::move(block));
        return;
    }
    auto loop = detail::DispatchThread::runLoop();
    if (!loop) {
        qWarning("DispatchQueue::after: the application has ended");
        return;
    }
    // The timer callback only forwards to async(), so the delay is the earliest start, not an
    // exact one.
    RunLoopTimer::scheduled(loop, dispatchDeadline(delay),
                            [self = shared_from_this(), block = std::move(block)](RunLoopTimer &) mutable {
                                self->async(std::move(block));
                            });
}

bool DispatchQueue::isCurrent() const {
    if (std::find(tQueues.begin(), tQueues.end(), this) != tQueues.end())
        return true;
    return kind_ == Kind::Main && RunLoop::isMainThread();
}

QString DispatchQueue::currentLabel() {
    if (!tQueues.empty())
        return tQueues.back()->label_;
    return RunLoop::isMainThread() ? main()->label_ : QString();
}

bool DispatchQueue::isEnding() {
    // The pool stops in a routine run early in the application object's destructor, before Qt
    // itself counts the application as closing down.
    return QCoreApplication::closingDown() || !QCoreApplication::instance() ||
           detail::WorkerPool::instance().isStopping();
}

} // namespace pravon
