/*
 * Checks which sequences of queue filters form a pipeline, and what a pipeline reports to its
 * delegate while its queues fill, its filters run and it is closed. Filters are joined by sharing
 * queue objects. The delegate writes each report into one list, so comparing that list checks kind
 * and order together. Filter work finishes through the run loop, so the test spins it before
 * looking at results.
 */
#include "analytics/kit/TLKPipeline.h"
#include "analytics/kit/TLKQueue.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {


// Turns delegate calls into short texts in order of arrival.
class PipelineWitness : public ITLKPipelineDelegate {
public:
    void pipelineQueueDidEnqueueObjects(TLKPipeline &, ITLKQueue &, const QVariantList &objects) override {
        // Only the first reported object is noted; value(0) yields an invalid variant for an empty
        // list, so that would show as "enqueued " with nothing after it.
        events << QStringLiteral("enqueued %1").arg(objects.value(0).toString());
    }
    void pipelineQueueDidDequeueObjects(TLKPipeline &, ITLKQueue &) override { events << QStringLiteral("dequeued"); }
    void pipelineFilterWillExecute(TLKPipeline &, TLKQueueFilter &filter) override {
        // Told apart by the input queue alone, so a transform filter would be noted as a consumer
        // too.
        events << QStringLiteral("will execute %1").arg(filter.inputQueue() ? "consumer" : "producer");
        // By the time of this call the filter already counts as executing.
        EXPECT_TRUE(filter.isExecuting());
    }
    QStringList events;
};

std::shared_ptr<TLKQueueFilter> passThrough(std::shared_ptr<ITLKQueue> in, std::shared_ptr<ITLKQueue> out) {
    return TLKQueueFilter::transformQueueFilter(std::move(in), std::move(out), true, nullptr, {});
}

// Neighbours fit when the output queue of one is the input queue of the next. A consumer has no
// output and a producer no input, so that pair fits as well, while a consumer before a transform
// reading q1 does not.
TEST(Pipeline, ChainRules) {
    test::ScopedRecordingKitLogger log;
    auto q1 = TLKQueue::queue(), q2 = TLKQueue::queue(), q3 = TLKQueue::queue();
    const struct {
        const char *name;
        TLKPipeline::Filters filters;
        bool valid;
    } cases[] = {
        {"empty", {}, false},
        {"one filter, any queues", {passThrough(q2, q3)}, true},
        {"linked", {passThrough(q1, q2), passThrough(q2, q3)}, true},
        {"second reads another queue", {passThrough(q1, q2), passThrough(q3, q1)}, false},
        {"consumer then producer",
         {TLKQueueFilter::consumerQueueFilter(q1, true, nullptr, {}),
          TLKQueueFilter::producerQueueFilter(q2, false, nullptr, {})},
         true},
        {"consumer then transform", {TLKQueueFilter::consumerQueueFilter(q1, true, nullptr, {}), passThrough(q1, q2)},
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TLKPipeline::isValidPipelineFilterSequence(c.filters), c.valid) << c.name;
        // The factory must agree with the check: an invalid sequence gives a null pipeline.
        EXPECT_EQ(TLKPipeline::pipelineWithFilters(c.filters) != nullptr, c.valid) << c.name;
    }
}

TEST(Pipeline, ReportsQueueHeadsRemovalsAndStarts) {
    test::ScopedRecordingKitLogger log;
    auto q1 = TLKQueue::queue(), q2 = TLKQueue::queue();
    // Inactive, so one execute() takes one object: "A" goes and "B" stays in q1 for the dequeue
    // step further down.
    auto consumer = TLKQueueFilter::consumerQueueFilter(q1, false, nullptr, {});
    auto producer = TLKQueueFilter::producerQueueFilter(q2, false, nullptr, [](const QVariant &) { return "P"; });
    auto pipeline = TLKPipeline::pipelineWithFilters({consumer, producer});
    ASSERT_TRUE(pipeline);
    auto witness = std::make_shared<PipelineWitness>();
    pipeline->setDelegate(witness);
    EXPECT_EQ(pipeline->firstInputQueue(), q1);
    // Suspended first, so the two additions are reported without starting the consumer.
    pipeline->setSuspended(true);
    q1->enqueueObject("A");
    q1->enqueueObject("B");
    EXPECT_EQ(witness->events, QStringList({"enqueued A", "enqueued A"})); // the head, not B
    EXPECT_TRUE(pipeline->hasPendingObjects());
    EXPECT_TRUE(pipeline->hasSuspendedFilters());

    witness->events.clear();
    pipeline->setSuspended(false);
    // Gives a start that comes through the run loop time to show up before the list is found
    // empty.
    test::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(witness->events.isEmpty()); // resuming starts nothing
    pipeline->execute();
    // No spinning in between: both starts are reported within execute(), in pipeline order.
    EXPECT_EQ(witness->events, QStringList({"will execute consumer", "will execute producer"}));
    EXPECT_TRUE(pipeline->hasExecutingFilters());
    ASSERT_TRUE(test::spinUntil([&] { return !pipeline->hasExecutingFilters(); }));
    EXPECT_EQ(witness->events,
              QStringList({"will execute consumer", "will execute producer", "dequeued", "enqueued P"}));

    witness->events.clear();
    // q1 still holds "B" and q2 holds "P", which makes one removal report per queue. The repeated
    // call finds both empty and reports nothing.
    pipeline->dequeueObjects();
    EXPECT_EQ(witness->events, QStringList({"dequeued", "dequeued"}));
    witness->events.clear();
    pipeline->dequeueObjects();
    EXPECT_TRUE(witness->events.isEmpty());
    EXPECT_FALSE(pipeline->hasPendingObjects());

    pipeline->close();
    EXPECT_FALSE(pipeline->observesChanges());
    EXPECT_TRUE(consumer->isClosed() && producer->isClosed());
    // The queue outlives the pipeline's interest in it: adding an object still works but no longer
    // reaches the delegate.
    q1->enqueueObject("C");
    EXPECT_TRUE(witness->events.isEmpty());
}

} // namespace
} // namespace pravon
