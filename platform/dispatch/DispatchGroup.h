// DispatchGroup: counts work in flight (enter/leave, or blocks submitted through it) and tells
// when all of it is done.
//
// Threads: every method may be called from any thread. notify() blocks are submitted to their
// queue once the count falls to zero (at once when it is zero); each notify() block is
// submitted once. wait() blocks the calling thread.
#pragma once

#include "platform/dispatch/DispatchTime.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pravon {

class DispatchQueue;

class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
public:
    static std::shared_ptr<DispatchGroup> make();

    void enter();
    // A leave() without a matching enter() is ignored with a warning.
    void leave();
    // enter(), then the block on `queue`, then leave().
    void async(const std::shared_ptr<DispatchQueue> &queue, std::function<void()> block);
    void notify(const std::shared_ptr<DispatchQueue> &queue, std::function<void()> block);
    // Blocks until the count is zero or `timeout` has passed; answers whether the count is zero.
    bool wait(DispatchDuration timeout = DispatchForever);

private:
    DispatchGroup() = default;

    std::mutex mutex_;
    std::condition_variable emptyCondition_;
    long count_ = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications_;
};

} // namespace pravon
