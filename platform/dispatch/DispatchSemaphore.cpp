/*
 * Keeps a count under one mutex: signal() raises it, wait() lowers it once it is positive, and a
 * signal given before the wait is not lost.
 */
#include "platform/dispatch/DispatchSemaphore.h"

namespace pravon {

DispatchSemaphore::DispatchSemaphore(long value) : value_(value) {}

bool DispatchSemaphore::signal() {
    std::lock_guard lock(mutex_);
    ++value_;
    if (waiters_ == 0)
        return false;
    // Notified under the lock, because DispatchQueue::sync() destroys its semaphore once wait()
    // returns.
    condition_.notify_one();
    return true;
}

bool DispatchSemaphore::wait(DispatchDuration timeout) {
    const DispatchTimePoint deadline = dispatchDeadline(timeout);
    std::unique_lock lock(mutex_);
    ++waiters_;
    bool acquired;
    if (deadline == DispatchTimePoint::max()) {
        condition_.wait(lock, [this] { return value_ > 0; });
        acquired = true;
    } else {
        acquired = condition_.wait_until(lock, deadline, [this] { return value_ > 0; });
    }
    --waiters_;
    if (acquired)
        --value_;
    return acquired;
}

} // namespace pravon
