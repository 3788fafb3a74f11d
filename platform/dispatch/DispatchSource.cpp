#include "platform/dispatch/DispatchSource.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchThread.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"

#include <QObject>
#include <QSocketNotifier>
#include <QtDebug>
#include <poll.h>

namespace pravon {

namespace detail {

// Watches one descriptor for reading; lives on the dispatch thread.
class ReadWatch : public QObject {
public:
    ReadWatch(int fd, std::function<void()> onReadable) : notifier_(fd, QSocketNotifier::Read, this) {
        notifier_.setEnabled(false);
        QObject::connect(&notifier_, &QSocketNotifier::activated, this,
                         [onReadable = std::move(onReadable)] { onReadable(); });
    }
    void setEnabled(bool enabled) {
        if (notifier_.isEnabled() != enabled)
            notifier_.setEnabled(enabled);
    }

private:
    QSocketNotifier notifier_;
};

} // namespace detail

std::shared_ptr<DispatchSource> DispatchSource::makeRead(int fd, std::shared_ptr<DispatchQueue> queue) {
    if (fd < 0 || !queue) {
        qWarning("DispatchSource::makeRead: needs a descriptor and a queue");
        return {};
    }
    return std::shared_ptr<DispatchSource>(new DispatchSource(Type::Read, fd, std::move(queue)));
}

std::shared_ptr<DispatchSource> DispatchSource::makeTimer(std::shared_ptr<DispatchQueue> queue) {
    if (!queue) {
        qWarning("DispatchSource::makeTimer: needs a queue");
        return {};
    }
    return std::shared_ptr<DispatchSource>(new DispatchSource(Type::Timer, -1, std::move(queue)));
}

DispatchSource::DispatchSource(Type type, int fd, std::shared_ptr<DispatchQueue> queue)
    : type_(type), fd_(fd), queue_(std::move(queue)) {}

DispatchSource::~DispatchSource() {
    // Nothing of ours is queued any more (queued work holds the source); only the watcher may be
    // left, and it must go on its own thread.
    if (timer_)
        timer_->invalidate();
    if (watch_)
        watch_->deleteLater(); // on its own thread, never from inside its own signal
}

void DispatchSource::setEventHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        eventHandler_ = std::move(handler);
    }
    updateWatch();
}

void DispatchSource::setCancelHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    if (!cancelHandlerSubmitted_)
        cancelHandler_ = std::move(handler);
}

void DispatchSource::setTimer(DispatchTimePoint start, DispatchDuration interval, DispatchDuration leeway) {
    Q_UNUSED(leeway);
    if (type_ != Type::Timer) {
        qWarning("DispatchSource::setTimer on a read source");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        start_ = start;
        interval_ = interval > DispatchDuration::zero() ? interval : DispatchDuration::zero();
        timerSet_ = true;
        ++generation_;
    }
    updateWatch();
}

void DispatchSource::resume() {
    bool deliverMissed = false;
    {
        std::lock_guard lock(mutex_);
        if (suspendCount_ == 0) {
            qWarning("DispatchSource::resume: not suspended");
            return;
        }
        if (--suspendCount_ == 0 && eventMissed_ && !cancelled_ && !deliveryQueued_) {
            eventMissed_ = false;
            deliveryQueued_ = deliverMissed = true;
        }
    }
    if (deliverMissed)
        queue_->async([self = shared_from_this()] { self->deliver(); });
    updateWatch();
}

void DispatchSource::suspend() {
    {
        std::lock_guard lock(mutex_);
        ++suspendCount_;
    }
    updateWatch();
}

void DispatchSource::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
    }
    // The source stays alive until the dispatch thread has removed its watcher, even when its
    // last reference goes right after this call: only then is the cancel handler submitted (and
    // whatever it holds, often the descriptor, released), so a descriptor is never closed under
    // a live watcher.
    if (auto loop = detail::DispatchThread::runLoop())
        loop->perform([self = shared_from_this()] { self->applyWatch(); });
}

bool DispatchSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

DispatchSource::Type DispatchSource::type() const { return type_; }

int DispatchSource::handle() const { return fd_; }

void DispatchSource::updateWatch() {
    auto loop = detail::DispatchThread::runLoop();
    if (!loop)
        return;
    loop->perform([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->applyWatch();
    });
}

void DispatchSource::applyWatch() {
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        if (watchStopped_)
            return;
        watchStopped_ = true;
        detail::ReadWatch *watch = watch_;
        std::shared_ptr<RunLoopTimer> timer = std::move(timer_);
        watch_ = nullptr;
        lock.unlock();
        delete watch;
        if (timer)
            timer->invalidate();
        lock.lock();
        submitCancelHandlerIfDone(lock);
        return;
    }
    if (type_ == Type::Read) {
        if (!watch_) {
            watch_ = new detail::ReadWatch(fd_, [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->eventOccurred();
            });
        }
        const bool wanted = suspendCount_ == 0 && !deliveryQueued_ && eventHandler_;
        watch_->setEnabled(wanted);
        return;
    }
    // Timer: keeps running while suspended (a firing is remembered and delivered on resume).
    if (timerSet_ && appliedGeneration_ != generation_) {
        appliedGeneration_ = generation_;
        std::shared_ptr<RunLoopTimer> old = std::move(timer_);
        const std::uint64_t generation = generation_;
        timer_ = RunLoopTimer::make(
            start_,
            [weak = weak_from_this(), generation](RunLoopTimer &) {
                auto self = weak.lock();
                if (!self)
                    return;
                {
                    std::lock_guard l(self->mutex_);
                    if (self->generation_ != generation)
                        return;
                }
                self->eventOccurred();
            },
            interval_);
        std::shared_ptr<RunLoopTimer> timer = timer_;
        lock.unlock();
        if (old)
            old->invalidate();
        timer->schedule(RunLoop::current());
    }
}

void DispatchSource::eventOccurred() {
    if (type_ == Type::Read) {
        // The notifier can report a descriptor that is no longer readable (a readiness result
        // from before the previous handler drained it): check, so that the handler runs only when
        // there is something to read (or the peer has closed).
        pollfd probe{fd_, POLLIN, 0};
        if (::poll(&probe, 1, 0) == 0)
            return; // still watching
    }
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        if (watch_)
            watch_->setEnabled(false); // until the handler has run (level-triggered reads)
        if (suspendCount_ > 0 || !eventHandler_) {
            eventMissed_ = suspendCount_ > 0;
            return;
        }
        if (deliveryQueued_)
            return; // merged into the queued call
        deliveryQueued_ = true;
    }
    queue_->async([self = shared_from_this()] { self->deliver(); });
}

void DispatchSource::deliver() {
    std::function<void()> handler;
    {
        std::unique_lock lock(mutex_);
        if (cancelled_ || suspendCount_ > 0) {
            deliveryQueued_ = false;
            if (cancelled_)
                submitCancelHandlerIfDone(lock);
            else
                eventMissed_ = true;
            return;
        }
        handler = eventHandler_;
    }
    if (handler)
        handler();
    {
        std::unique_lock lock(mutex_);
        deliveryQueued_ = false;
        if (cancelled_) {
            submitCancelHandlerIfDone(lock);
            return;
        }
    }
    updateWatch(); // watch again
}

void DispatchSource::submitCancelHandlerIfDone(std::unique_lock<std::mutex> &lock) {
    if (!cancelled_ || !watchStopped_ || deliveryQueued_ || cancelHandlerSubmitted_) {
        lock.unlock();
        return;
    }
    cancelHandlerSubmitted_ = true;
    std::function<void()> handler = std::move(cancelHandler_);
    std::function<void()> eventHandler = std::move(eventHandler_); // released outside the lock
    cancelHandler_ = nullptr;
    eventHandler_ = nullptr;
    lock.unlock();
    if (handler)
        queue_->async(std::move(handler));
}

} // namespace pravon
