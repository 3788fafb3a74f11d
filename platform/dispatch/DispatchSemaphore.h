// DispatchSemaphore: a counting semaphore.
//
// Threads: any. signal() never blocks; wait() blocks the calling thread.
#pragma once

#include "platform/dispatch/DispatchTime.h"

#include <condition_variable>
#include <mutex>

namespace pravon {

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    DispatchSemaphore(const DispatchSemaphore &) = delete;
    DispatchSemaphore &operator=(const DispatchSemaphore &) = delete;

    // Increments the count; answers whether a waiter was waiting (and is released).
    bool signal();
    // Decrements the count, waiting for it to become positive until `timeout` has passed;
    // answers whether it was decremented.
    bool wait(DispatchDuration timeout = DispatchForever);

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    long value_;
    long waiters_ = 0;
};

} // namespace pravon
