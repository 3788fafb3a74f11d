/*
 * Counts outstanding work and, when the count returns to zero, queues the waiting notify blocks
 * and wakes the threads in wait. One mutex guards the count and the notifications, and blocks are
 * handed to their queues only after it is released.
 */
#include "platform/dispatch/DispatchGroup.h"

#include "platform/dispatch/DispatchQueue.h"

#include <QtDebug>

namespace pravon {

std::shared_ptr<DispatchGroup> DispatchGroup::make() { return std::shared_ptr<DispatchGroup>(new DispatchGroup); }

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) {
            qWarning("DispatchGroup::leave without enter; ignored");
            return;
        }
        if (--count_ > 0)
            return;
        // The swap empties the list, so each block is queued once and the group can be used again.
        notifications.swap(notifications_);
        emptyCondition_.notify_all();
    }
    for (auto &[queue, block] : notifications)
        queue->async(std::move(block));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue> &queue, std::function<void()> block) {
    if (!queue)
        return;
    // Entered before queueing; otherwise wait or notify could see zero while the block is still
    // pending.
    enter();
    // The captured self keeps the group alive until the block has run.
    queue->async([self = shared_from_this(), block = std::move(block)] {
        if (block)
            block();
        self->leave();
    });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue> &queue, std::function<void()> block) {
    if (!queue || !block)
        return;
    {
        std::lock_guard lock(mutex_);
        // Testing and adding under one lock keeps the last leave from slipping in between and
        // stranding the block.
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(DispatchDuration timeout) {
    const DispatchTimePoint deadline = dispatchDeadline(timeout);
    std::unique_lock lock(mutex_);
    if (deadline == DispatchTimePoint::max()) {
        emptyCondition_.wait(lock, [this] { return count_ == 0; });
        return true;
    }
    // False when the deadline passes with work still outstanding.
    return emptyCondition_.wait_until(lock, deadline, [this] { return count_ == 0; });
}

} // namespace pravon
