// The three queue filters that connect a persistent tracker's pipeline with its offline store:
// the write filter records each new hit, the read filter hands on the earliest recorded hit
// (marking its record), the remove filter deletes the record of each sent hit. A deletion of a
// marked record wakes the read filter again, so the store drains one hit at a time, earliest
// first, and whatever was not sent stays on disk for the next run. The hit the read filter hands
// on carries its record's identifier (property "activityRequestID", never sent), so the remove
// filter deletes exactly that record.
//
// A hit is on the send path once: after handing a record on, the read filter hands on nothing
// more until that record's deletion was saved (or the record is gone from the store), even
// when the deletion fails and the hit is no longer in the send queue; the remove filter tries
// the deletion again at its next execution. The write and remove filters stop after an error
// (the queue filter's default error handler) and are tried again at the next hit or dispatch,
// rather than retrying at once in a loop: a failed store operation fails again at once.
//
// Threads: their execution blocks run on the tracker's serial store queue (the only place the
// store is used); everything else on the starting (main) thread. Owns: the store (shared).
#pragma once

#include "analytics/kit/TLKActivityStore.h"
#include "analytics/kit/TLKQueueFilter.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <mutex>
#include <set>

namespace pravon {

struct TLKActivityStoreFilterErrors {
    static constexpr int NothingHandedOn = -1;
    static constexpr int UnexpectedInput = -301;
    // The hit property that carries the identifier of its store record while it is sent.
    static inline const QString RecordIDProperty = QStringLiteral("activityRequestID");
};

class TLKWriteActivityRequestFilter : public TLKQueueFilter {
public:
    static std::shared_ptr<TLKWriteActivityRequestFilter> create(std::shared_ptr<TLKActivityStore> store,
                                                                 std::shared_ptr<ITLKQueue> inputQueue,
                                                                 std::shared_ptr<ITLKQueue> outputQueue,
                                                                 std::shared_ptr<DispatchQueue> executionQueue);
    std::shared_ptr<TLKActivityStore> activityStore() const { return store_; }
    QString className() const override { return QStringLiteral("TLKWriteActivityRequestFilter"); }
    TLKWriteActivityRequestFilter(std::shared_ptr<TLKActivityStore> store, std::shared_ptr<ITLKQueue> inputQueue,
                                  std::shared_ptr<ITLKQueue> outputQueue,
                                  std::shared_ptr<DispatchQueue> executionQueue);

    // For the program's quit, on the starting thread (the execution queue must not be the
    // caller's): waits for the running write, then stores every object still in the input
    // queue at once, on the execution queue, and takes them out of the queue. The main run loop
    // need not run again. Answers how many objects it stored.
    std::size_t storeQueuedObjects();

private:
    const std::shared_ptr<TLKActivityStore> store_;
    std::mutex mutex_;
    QVariant lastStoredInput_; // the input of the latest write that was saved
};

class TLKReadActivityRequestFilter : public TLKQueueFilter {
public:
    // Nullptr without a store.
    static std::shared_ptr<TLKReadActivityRequestFilter> create(std::shared_ptr<TLKActivityStore> store,
                                                                std::shared_ptr<ITLKQueue> outputQueue,
                                                                std::shared_ptr<DispatchQueue> executionQueue);
    TLKReadActivityRequestFilter(std::shared_ptr<TLKActivityStore> store, std::shared_ptr<ITLKQueue> outputQueue,
                                 std::shared_ptr<DispatchQueue> executionQueue);
    ~TLKReadActivityRequestFilter() override;

    std::shared_ptr<TLKActivityStore> activityStore() const { return store_; }
    static constexpr std::uint16_t markedState() { return TLKActivityRequest::MarkedState; }
    // Whether the store holds records, from the count the store last saw on its own queue;
    // while the store has not been opened yet, whether its file exists. Never opens the file.
    bool hasInputObjectsAvailable() const override;
    void close() override;
    QString className() const override { return QStringLiteral("TLKReadActivityRequestFilter"); }

    std::function<void()> activityStoreDidRemoveBlock() const;
    void activityStoreDidSaveNotification(const Notification &notification);
    // The head of the output queue as it was when the current execution was scheduled (taken on
    // the starting thread, so the store queue never reads the queue itself).
    QVariant outputHeadAtStart() const;

private:
    void subscribe();
    // The records handed on whose deletion was not saved yet (execution queue).
    bool waitsForRemoval(TLKActivityRequestID *waiting);

    const std::shared_ptr<TLKActivityStore> store_;
    mutable std::mutex mutex_;
    std::set<std::int64_t> handedOn_;
    std::function<void()> didRemoveBlock_;
    QVariant outputHeadAtStart_;
    NotificationCenter::ObserverToken saveObserver_;
    Observation executingObservation_;
};

class TLKRemoveActivityRequestFilter : public TLKQueueFilter {
public:
    static std::shared_ptr<TLKRemoveActivityRequestFilter> create(std::shared_ptr<TLKActivityStore> store,
                                                                  std::shared_ptr<ITLKQueue> inputQueue,
                                                                  std::shared_ptr<ITLKQueue> outputQueue,
                                                                  std::shared_ptr<DispatchQueue> executionQueue);
    TLKRemoveActivityRequestFilter(std::shared_ptr<TLKActivityStore> store, std::shared_ptr<ITLKQueue> inputQueue,
                                   std::shared_ptr<ITLKQueue> outputQueue,
                                   std::shared_ptr<DispatchQueue> executionQueue);
    std::shared_ptr<TLKActivityStore> activityStore() const { return store_; }
    QString className() const override { return QStringLiteral("TLKRemoveActivityRequestFilter"); }

private:
    const std::shared_ptr<TLKActivityStore> store_;
};

} // namespace pravon
