// An ordered chain of queue filters in which every filter reads the queue the filter before it
// writes. It checks the chain when made, passes execute, suspend, cancel and close on to every
// filter, answers questions about the chain's state, and tells its delegate of the changes of
// the chain's queues and of the start of each execution. It never links queues itself.
// Threads: no lock; the main thread (where the queues and filter flags it observes change).
// Owns: its filters; the delegate is held weakly.
#pragma once

#include "analytics/kit/ITLKQueue.h"
#include "analytics/kit/TLKQueueFilter.h"

#include <QVariantList>
#include <memory>
#include <vector>

namespace pravon {

class TLKPipeline;

class ITLKPipelineDelegate {
public:
    virtual ~ITLKPipelineDelegate() = default;
    // The queue's head after an addition (the object added only when the queue was empty).
    virtual void pipelineQueueDidEnqueueObjects(TLKPipeline &, ITLKQueue &, const QVariantList &) {}
    // After every removal; the pipeline passes no objects.
    virtual void pipelineQueueDidDequeueObjects(TLKPipeline &, ITLKQueue &) {}
    // Inside the filter's start, after `executing` became true and before its block is submitted.
    virtual void pipelineFilterWillExecute(TLKPipeline &, TLKQueueFilter &) {}
};

class TLKPipeline {
public:
    using Filters = std::vector<std::shared_ptr<TLKQueueFilter>>;

    // Nullptr unless isValidPipelineFilterSequence() accepts the filters.
    static std::shared_ptr<TLKPipeline> pipelineWithFilters(const Filters &filters);
    static bool isValidPipelineFilterSequence(const Filters &filters);
    ~TLKPipeline();
    TLKPipeline(const TLKPipeline &) = delete;
    TLKPipeline &operator=(const TLKPipeline &) = delete;

    std::size_t filterCount() const { return filters_.size(); }
    const std::shared_ptr<TLKQueueFilter> &operator[](std::size_t index) const { return filters_.at(index); }
    const Filters &filters() const { return filters_; }
    std::shared_ptr<TLKQueueFilter> firstFilter() const { return filters_.front(); }
    std::shared_ptr<ITLKQueue> firstInputQueue() const;
    bool hasPendingObjects() const;
    bool hasExecutingFilters() const;
    bool hasSuspendedFilters() const;
    void execute();
    void setSuspended(bool suspended);
    void cancelFilters();
    void dequeueObjects();
    void close();
    bool observesChanges() const { return observesChanges_; }

    std::shared_ptr<ITLKPipelineDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ITLKPipelineDelegate> &delegate) { delegate_ = delegate; }

private:
    explicit TLKPipeline(Filters filters);
    void subscribe();
    void unsubscribe();
    void queueCountChanged(ITLKQueue &queue, std::uint64_t oldCount, std::uint64_t newCount);

    bool observesChanges_ = false;
    const Filters filters_;
    std::weak_ptr<ITLKPipelineDelegate> delegate_;
    std::vector<Observation> observations_;
};

} // namespace pravon
