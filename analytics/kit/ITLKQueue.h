// What the kit's queue filters and pipelines need of a queue of objects (TLKQueue is the one
// implementation), and the delegate a queue tells of its changes. Objects are QVariants: hits
// (coded TLKActivity objects), record identifiers, requests or plain values.
// Threads: one thread at a time (the kit's main thread). Owns nothing.
#pragma once

#include "platform/foundation/Observation.h"

#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>

namespace pravon {

class ITLKQueue;

class ITLKQueueDelegate {
public:
    virtual ~ITLKQueueDelegate() = default;
    // The objects just added, in the order given.
    virtual void queueDidEnqueueObjects(ITLKQueue &, const QVariantList &) {}
    // The objects just removed, in their former order.
    virtual void queueDidDequeueObjects(ITLKQueue &, const QVariantList &) {}
};

class ITLKQueue {
public:
    virtual ~ITLKQueue() = default;

    virtual void dequeueAllObjects() = 0;
    virtual bool canEnqueue() const = 0;
    // False for an invalid QVariant (no object) and when the queue is full.
    virtual bool enqueueObject(const QVariant &object) = 0;
    // The head, removed; an invalid QVariant for an empty queue.
    virtual QVariant dequeueObject() = 0;
    virtual std::uint64_t count() const = 0;
    virtual bool isEmpty() const = 0;
    virtual QVariant peekObject() const = 0;
    virtual std::shared_ptr<ITLKQueueDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<ITLKQueueDelegate> &delegate) = 0;
    virtual std::uint64_t capacity() const = 0;
    virtual void setCapacity(std::uint64_t capacity) = 0;

    // Observation of the count: told with the old and the new count after every change, before
    // the delegate.
    using CountObserver = std::function<void(std::uint64_t oldCount, std::uint64_t newCount)>;
    [[nodiscard]] virtual Observation observeCount(CountObserver observer) = 0;
};

} // namespace pravon
