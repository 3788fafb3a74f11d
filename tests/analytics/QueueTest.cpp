/*
 * Tests TLKQueue with three listeners on one queue: a delegate, a count observer and a
 * notification observer. They append to the same string list, so comparing that list checks both
 * what was told and in which order. Most of the tests clear the list after their preparation,
 * which leaves the events of the operation under test.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/analytics/RecordingKitLogger.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

// Records what a queue tells, in order: count observations, delegate calls, notifications.
class QueueWitness : public ITLKQueueDelegate {
public:
    void queueDidEnqueueObjects(ITLKQueue &, const QVariantList &objects) override {
        events << QStringLiteral("enqueued %1").arg(joined(objects));
    }
    void queueDidDequeueObjects(ITLKQueue &, const QVariantList &objects) override {
        events << QStringLiteral("dequeued %1").arg(joined(objects));
    }
    // Numbers are shown as text too, so an enqueued 1 reads "enqueued 1"; a removal of several
    // objects gives one entry such as "dequeued B,C".
    static QString joined(const QVariantList &objects) {
        QStringList parts;
        for (const auto &o : objects)
            parts << o.toString();
        return parts.join(u',');
    }
    QStringList events;
};

// Members are destroyed in reverse order, so the log, declared first, is in place before the queue
// is made and outlives it.
class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        queue->setDelegate(witness);
        countObservation = queue->observeCount([this](std::uint64_t o, std::uint64_t n) {
            witness->events << QStringLiteral("count %1->%2").arg(o).arg(n);
        });
        // Registered for this queue's address. The callback captures the fixture, and the default
        // center outlives it, so TearDown has to remove the token.
        token = NotificationCenter::defaultCenter().addObserver(
            TLKQueue::DidChangeNotification, NotificationObject(queue.get()),
            [this](const Notification &) { witness->events << QStringLiteral("notified"); });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    test::ScopedRecordingKitLogger log;
    std::shared_ptr<TLKQueue> queue = TLKQueue::queue();
    std::shared_ptr<QueueWitness> witness = std::make_shared<QueueWitness>();
    Observation countObservation;
    NotificationCenter::ObserverToken token;
};

TEST_F(Queue, FirstInFirstOutAndEveryChangeToldInOrder) {
    EXPECT_FALSE(queue->hasStorage());
    for (const char *o : {"A", "B", "C"})
        EXPECT_TRUE(queue->enqueueObject(QString::fromLatin1(o)));
    EXPECT_EQ(queue->peekObject().toString(), "A");
    EXPECT_EQ(queue->count(), 3u);
    QStringList taken;
    // The fourth take meets an empty queue: it yields an invalid variant, which reads as "", and
    // adds no events. Three enqueues and three effective dequeues with three entries each give the
    // 18 expected below.
    for (int i = 0; i < 4; ++i)
        taken << queue->dequeueObject().toString();
    EXPECT_EQ(taken, QStringList({"A", "B", "C", ""}));
    EXPECT_FALSE(queue->hasStorage());
    EXPECT_EQ(witness->events,
              QStringList({"count 0->1", "enqueued A", "notified", "count 1->2", "enqueued B", "notified",
                           "count 2->3", "enqueued C", "notified", "count 3->2", "dequeued A", "notified",
                           "count 2->1", "dequeued B", "notified", "count 1->0", "dequeued C", "notified"}));
}

TEST_F(Queue, InsertionTellsOnlyTheObjectsItInserted) {
    ASSERT_TRUE(queue->enqueueObject(QStringLiteral("Z")));
    witness->events.clear();
    // One index for three objects: only the first goes in, and only it is reported.
    EXPECT_TRUE(queue->insertObjects({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {0}));
    EXPECT_EQ(queue->count(), 2u);
    EXPECT_EQ(queue->peekObject().toString(), "A");
    EXPECT_EQ(witness->events, QStringList({"count 1->2", "enqueued A", "notified"}));
}

TEST_F(Queue, FullQueueRefusesWithoutTellingAnyone) {
    // With two objects and a capacity of 2, one more would make three, so the whole change is
    // refused before the count moves.
    queue->setCapacity(2);
    ASSERT_TRUE(queue->enqueueObject(1));
    ASSERT_TRUE(queue->enqueueObject(2));
    witness->events.clear();
    EXPECT_FALSE(queue->enqueueObject(3));
    EXPECT_TRUE(witness->events.isEmpty());
    EXPECT_EQ(log->linesContaining("Exceeded capacity. {add: 1, actual: 2, capacity: 2}").size(), 1);
    EXPECT_EQ(queue->peekObject(), QVariant(1)); // old objects stay
}

TEST_F(Queue, CapacityBelowCountKeepsObjectsAndRefusesUntilDrained) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue->enqueueObject(i));
    queue->setCapacity(1);
    EXPECT_EQ(queue->count(), 3u);
    // The capacity is compared with the count after the addition. At three objects and again at
    // one, adding another exceeds 1; at zero it just fits.
    EXPECT_FALSE(queue->enqueueObject(9));
    queue->dequeueObject();
    queue->dequeueObject();
    EXPECT_FALSE(queue->enqueueObject(9));
    queue->dequeueObject();
    EXPECT_TRUE(queue->enqueueObject(9));
    // Zero means no limit: the 1000 objects join the one already queued.
    queue->setCapacity(0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(queue->enqueueObject(i));
}

TEST_F(Queue, RangeRemovalIsClippedAndNoOpRemovalsTellNobody) {
    for (const char *o : {"A", "B", "C"})
        queue->enqueueObject(QString::fromLatin1(o));
    witness->events.clear();
    // The range reaches past the end and is cut to B and C, which leave as one change with one
    // count step, 3->1.
    queue->removeObjectsInRange(1, 10);
    EXPECT_EQ(witness->events, QStringList({"count 3->1", "dequeued B,C", "notified"}));
    witness->events.clear();
    // Start 5 lies beyond the single object left, so this call adds nothing, and the events
    // checked next come from dequeueAllObjects alone.
    queue->removeObjectsInRange(5, 1);
    queue->dequeueAllObjects();
    EXPECT_EQ(witness->events, QStringList({"count 1->0", "dequeued A", "notified"}));
    witness->events.clear();
    queue->dequeueAllObjects();
    EXPECT_FALSE(queue->dequeueObject().isValid());
    EXPECT_TRUE(witness->events.isEmpty());
}

TEST_F(Queue, InvalidObjectAndDuplicateRemoval) {
    EXPECT_FALSE(queue->enqueueObject(QVariant()));
    EXPECT_TRUE(witness->events.isEmpty());
    auto hit = TLKActivity::createWithType(TLKActivity::Event);
    queue->enqueueObject("x");
    queue->enqueueObject(codingVariant(hit));
    // The same hit twice gives x, hit, hit. Removing by equality must take one of them, leaving
    // two objects, and must not touch the head.
    queue->enqueueObject(codingVariant(hit));
    queue->dequeueObject(codingVariant(hit->copy())); // equal, not identical: the first occurrence goes
    EXPECT_EQ(queue->count(), 2u);
    EXPECT_EQ(queue->peekObject(), QVariant("x"));
}

TEST_F(Queue, EnumerationVisitsTheContentsOfItsStart) {
    for (int i = 0; i < 4; ++i)
        queue->enqueueObject(i);
    QList<int> seen;
    // Each visit removes the head, so the loop has to run over a snapshot. Walking the live queue
    // by index would see 0, then 2, and stop.
    queue->enumerateObjects([&](const QVariant &o, std::uint64_t, bool *) {
        seen << o.toInt();
        queue->dequeueObject();
    });
    EXPECT_EQ(seen, QList<int>({0, 1, 2, 3}));
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(Queue, DestructionEmptiesAndTellsOneLastTime) {
    queue->enqueueObject(1);
    witness->events.clear();
    // With the notification and count observers gone, the delegate alone hears the destructor.
    // TearDown removes the token a second time, so removeObserver has to accept one already
    // removed.
    NotificationCenter::defaultCenter().removeObserver(token);
    countObservation.cancel();
    queue.reset();
    EXPECT_EQ(witness->events, QStringList({"dequeued 1"}));
}

} // namespace
} // namespace pravon
