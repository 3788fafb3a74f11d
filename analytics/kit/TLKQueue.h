// A first-in, first-out queue of objects with an optional capacity (0: no limit). A full queue
// refuses new objects and never evicts old ones. Every change is told, in this order, to the
// observers of the count (old and new count), to the one delegate, and through
// "TLKQueueDidChangeNotification" on the default notification centre (the queue as object).
// Threads: no lock; one thread at a time (the kit uses its queues on the main thread).
// Owns: its objects (shared values); the delegate is held weakly.
#pragma once

#include "analytics/kit/ITLKQueue.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace pravon {

class TLKQueue : public ITLKQueue, public std::enable_shared_from_this<TLKQueue> {
public:
    static inline const QString DidChangeNotification = QStringLiteral("TLKQueueDidChangeNotification");

    static std::shared_ptr<TLKQueue> queue();
    TLKQueue();
    ~TLKQueue() override;
    TLKQueue(const TLKQueue &) = delete;
    TLKQueue &operator=(const TLKQueue &) = delete;

    // Whether the queue, as the objects are compared by the kit: coded objects (hits) by their
    // identity or their own equality test, plain values by value.
    static bool isSameObject(const QVariant &a, const QVariant &b);
    static bool isEqualObject(const QVariant &a, const QVariant &b);

    bool canIncreaseCountBy(std::uint64_t n) const;
    bool canEnqueue() const override { return canIncreaseCountBy(1); }
    bool enqueueObject(const QVariant &object) override;
    bool insertObject(const QVariant &object, std::uint64_t index);
    // The objects take the given positions in ascending order; positions must be valid for the
    // insertion (not checked). True when they were added.
    bool insertObjects(const QVariantList &objects, const std::vector<std::uint64_t> &indexes);
    QVariant dequeueObject() override;
    // Removes the first object equal to the given one.
    void dequeueObject(const QVariant &object);
    void dequeueAllObjects() override;
    void removeObjectAtIndex(std::uint64_t index);
    void removeObjectsInRange(std::uint64_t location, std::uint64_t length);
    QVariant peekObject() const override;
    std::uint64_t count() const override { return objects_ ? std::uint64_t(objects_->size()) : 0; }
    bool isEmpty() const override { return count() == 0; }
    // Every index must be below count().
    QVariantList objectsAtIndexes(const std::vector<std::uint64_t> &indexes) const;
    // Visits a copy of the contents taken at the call, head first, until the block sets *stop.
    void enumerateObjects(const std::function<void(const QVariant &, std::uint64_t, bool *stop)> &block) const;

    std::shared_ptr<ITLKQueueDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ITLKQueueDelegate> &delegate) override { delegate_ = delegate; }
    std::uint64_t capacity() const override { return capacity_; }
    void setCapacity(std::uint64_t capacity) override { capacity_ = capacity; }

    Observation observeCount(CountObserver observer) override;
    // Whether the queue holds its array (only while it holds objects).
    bool hasStorage() const { return objects_.has_value(); }

    QString description() const;

private:
    void tellCount(std::uint64_t oldCount, std::uint64_t newCount);
    void postChange();

    std::weak_ptr<ITLKQueueDelegate> delegate_;
    std::uint64_t capacity_ = 0;
    std::optional<QVariantList> objects_;
    struct CountObserverEntry {
        CountObserver observer;
        bool active = true;
    };
    std::vector<std::shared_ptr<CountObserverEntry>> countObservers_;
};

} // namespace pravon
