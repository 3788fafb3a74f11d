/*
 * Builds a chain of queue filters, passes commands down it and turns its events into delegate
 * calls. The factory checks that neighbouring filters share their queues, then subscribes to the
 * queues' counts and the filters' executing flags; those callbacks reach the delegate until the
 * pipeline is closed or destroyed. Commands and state questions walk the filters in order. The
 * filter list is fixed at construction and, after the check, holds at least one filter and no
 * null, which every walk relies on.
 */
#include "analytics/kit/TLKPipeline.h"

#include "analytics/kit/TLKLogger.h"

namespace pravon {

namespace {

void logPipelineLine(const void *receiver, int line, const QString &message) {
    TLK_LOG(TLKLogger::log(TLKLogger::Tag::Debug, QStringLiteral("TLKPipeline"), receiver, line, message));
}

} // namespace

// Subscribing waits until the check has passed, so a rejected chain never gets observers. The flag
// is set last and tells the destructor that there are observations to cancel.
std::shared_ptr<TLKPipeline> TLKPipeline::pipelineWithFilters(const Filters &filters) {
    if (!isValidPipelineFilterSequence(filters))
        return nullptr;
    std::shared_ptr<TLKPipeline> pipeline(new TLKPipeline(filters));
    pipeline->subscribe();
    pipeline->observesChanges_ = true;
    return pipeline;
}

TLKPipeline::TLKPipeline(Filters filters) : filters_(std::move(filters)) {}

TLKPipeline::~TLKPipeline() {
    if (observesChanges_)
        unsubscribe();
}

bool TLKPipeline::isValidPipelineFilterSequence(const Filters &filters) {
    if (filters.empty())
        return false;
    // Starting from the first filter's own input lets that filter pass its own test. After it,
    // each input must be the very queue object the filter before it writes: A (q1 to q2) then B
    // (q2 to q3) passes, while B reading q1 fails. A null output followed by a null input also
    // matches.
    std::shared_ptr<ITLKQueue> expected = filters.front() ? filters.front()->inputQueue() : nullptr;
    for (const auto &filter : filters) {
        if (!filter || filter->inputQueue() != expected)
            return false;
        expected = filter->outputQueue();
    }
    return true;
}

void TLKPipeline::subscribe() {
    // The pipeline lives as long as its observations (it cancels them in unsubscribe or its
    // destructor), so the raw pointer in the observers stays valid while they can be called.
    for (const auto &filter : filters_) {
        if (auto queue = filter->inputQueue()) {
            ITLKQueue *q = queue.get();
            observations_.push_back(
                queue->observeCount([this, q](std::uint64_t o, std::uint64_t n) { queueCountChanged(*q, o, n); }));
        }
        TLKQueueFilter *f = filter.get();
        observations_.push_back(filter->observeExecuting([this, f](bool oldValue, bool newValue) {
            if (!oldValue && newValue) {
                if (auto d = delegate())
                    d->pipelineFilterWillExecute(*this, *f);
            }
        }));
    }
    // Outputs of the earlier filters are already observed as the next filter's input, so only the
    // last one is left.
    if (auto queue = filters_.back()->outputQueue()) {
        ITLKQueue *q = queue.get();
        observations_.push_back(
            queue->observeCount([this, q](std::uint64_t o, std::uint64_t n) { queueCountChanged(*q, o, n); }));
    }
}

void TLKPipeline::unsubscribe() {
    for (auto &o : observations_)
        o.cancel();
    observations_.clear();
}

void TLKPipeline::queueCountChanged(ITLKQueue &queue, std::uint64_t oldCount, std::uint64_t newCount) {
    auto d = delegate();
    if (!d)
        return;
    if (oldCount < newCount)
        d->pipelineQueueDidEnqueueObjects(*this, queue, QVariantList{queue.peekObject()});
    else if (newCount < oldCount)
        d->pipelineQueueDidDequeueObjects(*this, queue);
}

std::shared_ptr<ITLKQueue> TLKPipeline::firstInputQueue() const {
    for (const auto &filter : filters_) {
        if (auto q = filter->inputQueue())
            return q;
    }
    return nullptr;
}

bool TLKPipeline::hasPendingObjects() const {
    for (const auto &filter : filters_) {
        if ((filter->inputQueue() && !filter->inputQueue()->isEmpty()) ||
            (filter->outputQueue() && !filter->outputQueue()->isEmpty()))
            return true;
    }
    return false;
}

bool TLKPipeline::hasExecutingFilters() const {
    for (const auto &filter : filters_) {
        if (filter->isExecuting())
            return true;
    }
    return false;
}

bool TLKPipeline::hasSuspendedFilters() const {
    for (const auto &filter : filters_) {
        if (filter->isSuspended())
            return true;
    }
    return false;
}

void TLKPipeline::execute() {
    // The copy keeps the filters alive through the loop even if something run by one of them
    // releases the pipeline.
    const Filters filters = filters_;
    for (const auto &filter : filters)
        filter->execute();
}

void TLKPipeline::setSuspended(bool suspended) {
    TLK_LOG(logPipelineLine(this, __LINE__, QStringLiteral("Set suspended: %1").arg(suspended ? "yes" : "no")));
    for (const auto &filter : filters_)
        filter->setSuspended(suspended);
}

void TLKPipeline::cancelFilters() {
    for (const auto &filter : filters_)
        filter->cancel();
}

void TLKPipeline::dequeueObjects() {
    TLK_LOG(logPipelineLine(this, __LINE__, QStringLiteral("Remove pending objects")));
    for (const auto &filter : filters_) {
        if (auto q = filter->inputQueue())
            q->dequeueAllObjects();
        if (auto q = filter->outputQueue())
            q->dequeueAllObjects();
    }
}

void TLKPipeline::close() {
    TLK_LOG(logPipelineLine(this, __LINE__, QStringLiteral("Close")));
    // Observers go first, so queue changes caused by closing the filters no longer reach the
    // delegate. Clearing the flag keeps a second close and the destructor from unsubscribing
    // again.
    if (observesChanges_) {
        observesChanges_ = false;
        unsubscribe();
    }
    for (const auto &filter : filters_)
        filter->close();
}

} // namespace pravon
