/*
 * Runs the filters that carry hits between in-memory queues and a SQLite activity store: one
 * writes queued hits, one hands the earliest stored hit on for sending, one deletes a record after
 * its hit was sent. A test joins a filter to the store, its queues and the fixture's serial store
 * queue, then waits on the main run loop for completion blocks, whose results usually land in the
 * fixture's outcomes. The filters do their store work on the store queue, so a gate there lets
 * hits pile up. What reached the disk is read through a connection of its own, and a second
 * writer's lock makes saves fail on demand.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKActivityStore.h"
#include "analytics/kit/TLKActivityStoreFilters.h"
#include "analytics/kit/TLKQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/analytics/StoreProbe.h"
#include "tests/support/RunLoopWait.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace pravon {
namespace {


// Category and action are the same for the hits made here; tests tell them apart by label and set
// their place in the store through the timestamp.
std::shared_ptr<TLKActivity> storedHit(double timestamp, const QString &label) {
    auto hit = TLKActivity::eventActivity(QStringLiteral("c"), QStringLiteral("a"), label);
    hit->setTimestamp(timestamp);
    return hit;
}

// Keeps a serial queue busy until released (at the latest when it ends), so that what the test
// queues meanwhile waits behind it.
class QueueGate {
public:
    // The queued block holds its own shared future, so it does not touch the gate object once it
    // is queued. Work already running on the queue finishes first; blocks queued after this one
    // wait until release.
    explicit QueueGate(DispatchQueue &queue) {
        queue.async([released = released_.get_future().share()] { released.wait(); });
    }
    // The tests rely on the end of the scope to open the gate: they queue hits inside a block, and
    // the held-back store work starts when that block closes.
    ~QueueGate() { release(); }
    void release() {
        // set_value throws when it is called a second time, so the flag makes an explicit release
        // followed by the destructor harmless.
        if (!released) {
            released = true;
            released_.set_value();
        }
    }

private:
    std::promise<void> released_;
    bool released = false;
};

// Waits for a state other threads make without running the main run loop, so the completion
// steps that reach the loop meanwhile stay pending.
bool waitWithoutTheRunLoop(const std::function<bool()> &condition) {
    // A monotonic clock, so a change of the system time can neither cut the wait short nor stretch
    // it.
    const auto deadline = std::chrono::steady_clock::now() + test::DefaultWaitLimit;
    while (!condition()) {
        // The condition is tested before the deadline, so a state reached during the last sleep
        // still counts as success.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An object that is not a hit appears by its string form, so a test can see what a filter refused
// and left behind. A queue of another class than TLKQueue gives an empty list.
QStringList queuedLabels(const ITLKQueue &queue) {
    QStringList labels;
    if (const auto *fifo = dynamic_cast<const TLKQueue *>(&queue))
        fifo->enumerateObjects([&labels](const QVariant &o, std::uint64_t, bool *) {
            const auto hit = codingObjectCast<TLKActivity>(o);
            labels << (hit ? hit->eventLabel() : o.toString());
        });
    return labels;
}

// Lists identifiers in queue order. An object that holds no identifier is not skipped: QVariant
// turns it into a default-constructed one, which then shows up in the list.
std::vector<std::int64_t> recordIDs(const ITLKQueue &queue) {
    std::vector<std::int64_t> ids;
    if (const auto *fifo = dynamic_cast<const TLKQueue *>(&queue))
        fifo->enumerateObjects([&ids](const QVariant &o, std::uint64_t, bool *) {
            ids.push_back(o.value<TLKActivityRequestID>().value);
        });
    return ids;
}

// Another connection to the store, which can hold its write lock: the store's saves then fail
// (after the store's busy time-out) until it lets go.
class OtherWriter {
public:
    explicit OtherWriter(const QString &path) {
        // sqlite3_open can leave a handle behind even when it fails, so the handle is closed on
        // that path too. The null pointer then tells hold, release and isOpen that there is no
        // connection.
        if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~OtherWriter() {
        release();
        // Closing a null handle does nothing, so this line also suits a connection that failed to
        // open.
        sqlite3_close(db_);
    }
    // A copy would share the handle and close it a second time.
    OtherWriter(const OtherWriter &) = delete;
    OtherWriter &operator=(const OtherWriter &) = delete;
    bool isOpen() const { return db_ != nullptr; }
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. Readers can go on, so the tests can still look at the file meanwhile. False means
    // that there is no connection or that the lock was not granted.
    bool hold() { return db_ && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Harmless when nothing is held.
    void release() {
        // SQLite switches autocommit off while a transaction is open, so the connection itself
        // says whether there is something to roll back.
        if (db_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    sqlite3 *db_ = nullptr;
};

// What one call of a completion block reported, copied so that it can be checked after the block
// has returned. The error is empty on success; the output can be null without an error, as for a
// hit dropped by a full store.
struct FilterOutcome {
    QVariant output;
    std::optional<Error> error;
};

// The member initialisers give a test a fresh folder, store object and serial queue, so nothing
// carries over from one test to the next. Making the store object does not create its file;
// PendingCheckNeverCreatesTheFile depends on that.
class StoreFilters : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("store.sqlite")); }
    // Counts committed records through a fresh read-only connection, so changes the store object
    // has not saved do not show. A missing or unreadable file counts as 0.
    std::uint64_t recordsOnDisk() const { return test::storedRecordCount(path()); }
    void record(const std::shared_ptr<TLKQueueFilter> &filter) {
        // Appends without a lock. That works because the completion steps run on the main run
        // loop, the same thread on which the tests wait and read outcomes.
        filter->setCompletionBlock([this](TLKQueueFilter &, const QVariant &out, const std::optional<Error> &e) {
            outcomes.push_back({out, e});
        });
    }
    // Stores hits directly, on the store queue.
    void seed(const std::vector<std::shared_ptr<TLKActivity>> &hits, bool marked = false) {
        // sync returns after the block has run, so the hits may be captured by reference and are
        // on disk when seed returns. A failed ASSERT in here leaves just the lambda, not the test.
        storeQueue->sync([&] {
            for (const auto &h : hits) {
                auto r = store->addRequest(h, QString(), 0);
                ASSERT_TRUE(r);
                // A marked record is saved first and then gets state 1; the save after the loop
                // writes that state. The result is a file like the one an earlier run leaves when
                // it handed a hit on without getting it sent.
                if (marked) {
                    ASSERT_TRUE(store->save());
                    store->setState(r, 1);
                }
            }
            ASSERT_TRUE(store->save());
        });
    }

    test::ScopedRecordingKitLogger log;
    // Must stay above store, whose initialiser calls path(). Destruction runs the other way round,
    // so the fixture lets go of the store before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<TLKActivityStore> store = TLKActivityStore::activityStoreWithURL(path());
    // Shared by the filters and the tests' own store calls, so one gate on it holds back the store
    // work of a filter under test.
    std::shared_ptr<DispatchQueue> storeQueue = DispatchQueue::makeSerial(QStringLiteral("store-filters-test"));
    std::vector<FilterOutcome> outcomes;
};

TEST_F(StoreFilters, WriteFilterRecordsHitsAndRefusesOtherInput) {
    auto in = TLKQueue::queue();
    auto write = TLKWriteActivityRequestFilter::create(store, in, nullptr, storeQueue);
    record(write);
    // Queueing the object is enough to start the filter; no execute call is needed while it is
    // idle and has not failed.
    in->enqueueObject(codingVariant(storedHit(10, "x")));
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(outcomes[0].error);
    EXPECT_EQ(outcomes[0].output.metaType(), QMetaType::fromType<TLKActivityRequestID>());
    EXPECT_TRUE(in->isEmpty());
    EXPECT_EQ(recordsOnDisk(), 1u);

    // The refused object is not taken out: it stays at the head of the queue, and the run ends
    // with an error instead of an identifier.
    in->enqueueObject(QStringLiteral("not a hit"));
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[1].error->code, TLKActivityStoreFilterErrors::UnexpectedInput);
    EXPECT_EQ(in->peekObject().toString(), "not a hit");
    write->close();
}

// A capacity of 2 and two seeded hits leave no room. The third hit is taken out of the queue
// without an error and without a record, unlike a failed save, which reports an error and leaves
// the hit queued.
TEST_F(StoreFilters, WriteFilterDropsTheHitWhenTheStoreIsFull) {
    store->setCapacity(2);
    seed({storedHit(1, "a"), storedHit(2, "b")});
    auto in = TLKQueue::queue();
    auto write = TLKWriteActivityRequestFilter::create(store, in, nullptr, storeQueue);
    record(write);
    in->enqueueObject(codingVariant(storedHit(3, "c")));
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(outcomes[0].error);
    EXPECT_TRUE(in->isEmpty());
    EXPECT_EQ(recordsOnDisk(), 2u);
}

TEST_F(StoreFilters, FailedSaveKeepsTheHitQueuedAndTheRetryStoresItOnce) {
    seed({storedHit(1, "first")}); // opens the store
    // Shortens the time a save waits for the other connection's lock to 20 ms, so the failure
    // comes quickly. The store is set up on its own queue, where the filters use it.
    storeQueue->sync([&] { store->setBusyTimeoutMs(20); });
    OtherWriter other(path());
    // The lock has to be held before the hit is queued, because the filter starts to write as soon
    // as it gets the hit.
    ASSERT_TRUE(other.hold());

    auto in = TLKQueue::queue();
    auto write = TLKWriteActivityRequestFilter::create(store, in, nullptr, storeQueue);
    record(write);
    in->enqueueObject(codingVariant(storedHit(2, "second")));
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    ASSERT_TRUE(outcomes[0].error);
    EXPECT_EQ(in->count(), 1u);

    other.release();
    // The failed filter does not try again by itself. This run takes the same hit again, and the
    // disk must then hold 2 records, with no second copy left by the first attempt.
    write->execute();
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 2; }));
    EXPECT_FALSE(outcomes[1].error);
    EXPECT_TRUE(in->isEmpty());
    EXPECT_EQ(recordsOnDisk(), 2u);

    EXPECT_EQ(test::storedLabels(path()), QStringList({"first", "second"}));
}

TEST_F(StoreFilters, HitsQueuedWhileTheStoreQueueIsBusyAreStoredOneAnExecutionInTheirOrder) {
    auto in = TLKQueue::queue();
    auto out = TLKQueue::queue();
    auto write = TLKWriteActivityRequestFilter::create(store, in, out, storeQueue);
    record(write);
    {
        // While the gate is closed the first write cannot get past the store queue, so the later
        // objects gather in the input queue. The end of this scope lets them run.
        QueueGate gate(*storeQueue);
        // All of the same time: the store's order is the order of insertion.
        for (const char *label : {"h0", "h1", "h2", "h3", "h4"})
            in->enqueueObject(codingVariant(storedHit(5, QString::fromLatin1(label))));
        in->enqueueObject(QStringLiteral("not a hit"));
    }
    // Five stored hits and one refusal make six outcomes.
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 6; }));
    // Each hit had an execution of its own, which gave its record's identifier; the object of
    // another kind stopped the filter.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(outcomes[i].error);
        EXPECT_EQ(outcomes[i].output.metaType(), QMetaType::fromType<TLKActivityRequestID>());
    }
    EXPECT_EQ(outcomes[5].error->code, TLKActivityStoreFilterErrors::UnexpectedInput);
    EXPECT_EQ(test::storedLabels(path()), QStringList({"h0", "h1", "h2", "h3", "h4"}));
    EXPECT_EQ(queuedLabels(*in), QStringList({"not a hit"}));
    const auto ids = recordIDs(*out);
    ASSERT_EQ(ids.size(), 5u);
    // Sorted and without equal neighbours means strictly rising, so the identifiers came out in
    // the order of insertion and none came twice. The sort check alone would accept 1, 2, 2.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    write->close();
}

// With three hits waiting, the failure of "a" must neither drop "b" and "c" nor let them overtake
// it.
TEST_F(StoreFilters, FailedSaveKeepsTheQueuedHitsInOrderAndTheRetryStoresEachOnce) {
    seed({storedHit(1, "first")}); // opens the store
    storeQueue->sync([&] { store->setBusyTimeoutMs(20); });
    OtherWriter other(path());
    ASSERT_TRUE(other.hold());

    auto in = TLKQueue::queue();
    auto write = TLKWriteActivityRequestFilter::create(store, in, nullptr, storeQueue);
    record(write);
    {
        QueueGate gate(*storeQueue);
        for (const char *label : {"a", "b", "c"})
            in->enqueueObject(codingVariant(storedHit(2, QString::fromLatin1(label))));
    }
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    ASSERT_TRUE(outcomes[0].error); // "a"; after a failure the filter waits for the next execute
    // Gives an unwanted retry time to show itself; the count must still be 1 afterwards.
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(queuedLabels(*in), QStringList({"a", "b", "c"}));
    EXPECT_EQ(test::storedLabels(path()), QStringList({"first"}));

    other.release();
    write->execute();
    // One execute is enough for the three hits, as a successful run goes on with the next object.
    // With the earlier failure at index 0 that makes 4 outcomes, so the check below starts at 1.
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 4; }));
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_FALSE(outcomes[i].error) << i;
    EXPECT_TRUE(in->isEmpty());
    EXPECT_EQ(test::storedLabels(path()), QStringList({"first", "a", "b", "c"}));
}

// Capacity 3 with one seeded hit leaves room for two: "h0" and "h1" get records, while "h2" and
// "h3" are taken out and dropped. Those two runs end without an error too.
TEST_F(StoreFilters, QueuedHitsFillTheStoreAndOnlyTheHitsBeyondItAreDropped) {
    store->setCapacity(3);
    seed({storedHit(1, "s")});
    auto in = TLKQueue::queue();
    auto write = TLKWriteActivityRequestFilter::create(store, in, nullptr, storeQueue);
    record(write);
    {
        QueueGate gate(*storeQueue);
        for (const char *label : {"h0", "h1", "h2", "h3"})
            in->enqueueObject(codingVariant(storedHit(2, QString::fromLatin1(label))));
    }
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 4; }));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(outcomes[i].error) << i;
    // The hits refused by the full store made no record.
    EXPECT_TRUE(outcomes[2].output.isNull());
    EXPECT_TRUE(outcomes[3].output.isNull());
    EXPECT_TRUE(in->isEmpty());
    EXPECT_EQ(test::storedLabels(path()), QStringList({"s", "h0", "h1"}));
}

// Plays a quit in the middle of a write. "h0" and "h1" are on disk, the completion step of "h1"
// has not run, and "h2", "h3" and the late "h4" still need storing. storeQueuedObjects must store
// those three and not "h1" again.
TEST_F(StoreFilters, QuitStoresWhatTheWritesLeftQueuedOnceEach) {
    auto in = TLKQueue::queue();
    auto write = TLKWriteActivityRequestFilter::create(store, in, nullptr, storeQueue);
    record(write);
    {
        QueueGate gate(*storeQueue);
        for (const char *label : {"h0", "h1", "h2", "h3"})
            in->enqueueObject(codingVariant(storedHit(2, QString::fromLatin1(label))));
    }
    // "h0" was stored; the write of "h1" was scheduled in its completion step.
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    in->enqueueObject(codingVariant(storedHit(2, "h4")));
    // That write is saved, and its completion step waits for a run loop that (at a quit) does
    // not run again.
    ASSERT_TRUE(waitWithoutTheRunLoop([&] { return recordsOnDisk() == 2; }));
    EXPECT_TRUE(write->isExecuting());
    // Counts "h2", "h3" and "h4"; the record of "h1" already exists and must not be counted.
    EXPECT_EQ(write->storeQueuedObjects(), 3u);
    EXPECT_TRUE(in->isEmpty());
    EXPECT_EQ(test::storedLabels(path()), QStringList({"h0", "h1", "h2", "h3", "h4"}));
    // The late completion step takes nothing more out and stores nothing twice.
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 2; }));
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(in->isEmpty());
    EXPECT_EQ(test::storedLabels(path()), QStringList({"h0", "h1", "h2", "h3", "h4"}));
    write->close();
}

TEST_F(StoreFilters, ReadFilterHandsOnTheEarliestOnceWhileItWaits) {
    auto out = TLKQueue::queue();
    auto read = TLKReadActivityRequestFilter::create(store, out, storeQueue);
    record(read);
    EXPECT_FALSE(read->hasInputObjectsAvailable());
    // The read filter is made without an input queue, so the test starts it by hand. On an empty
    // store the run ends with NothingHandedOn and a log line.
    read->execute();
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes[0].error->code, TLKActivityStoreFilterErrors::NothingHandedOn);
    EXPECT_EQ(log->linesContaining("No activity request found.").size(), 1);

    // Stored against the order of time on purpose: "late" (20) goes in before "early" (10), so a
    // filter that went by insertion would hand on the wrong hit.
    seed({storedHit(20, "late"), storedHit(10, "early")});
    EXPECT_TRUE(read->hasInputObjectsAvailable());
    read->execute();
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 2; }));
    ASSERT_FALSE(outcomes[1].error);
    ASSERT_EQ(out->count(), 1u);
    EXPECT_EQ(codingObjectCast<TLKActivity>(out->peekObject())->eventLabel(), "early");

    read->execute(); // the hit still waits at the head of the send queue
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[2].error->code, TLKActivityStoreFilterErrors::NothingHandedOn);
    EXPECT_EQ(log->linesContaining("Ignore already read request").size(), 1);
    EXPECT_EQ(out->count(), 1u);
    read->close();
}

// The mark in the file must not stop a new store object from handing the hit on. Otherwise a hit
// marked before a restart but not sent would stay behind for good.
TEST_F(StoreFilters, MarkedRecordOfAnEarlierRunIsHandedOnAgain) {
    seed({storedHit(10, "unsent")}, true);
    // The first store has to let go of the file before another one opens it, as a store holds an
    // ownership lock on its file.
    store.reset(); // the earlier run ends
    auto reopened = TLKActivityStore::activityStoreWithURL(path());
    auto out = TLKQueue::queue();
    auto read = TLKReadActivityRequestFilter::create(reopened, out, storeQueue);
    record(read);
    read->execute();
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(outcomes[0].error);
    ASSERT_EQ(out->count(), 1u);
    EXPECT_EQ(codingObjectCast<TLKActivity>(out->peekObject())->eventLabel(), "unsent");
    read->close();
}

TEST_F(StoreFilters, RemovalDeletesTheHandedOnRecordAndWakesTheReader) {
    // Two hits with the same time: the remove filter must delete the one that was sent.
    seed({storedHit(5, "one"), storedHit(5, "two")});
    auto sendQueue = TLKQueue::queue();
    auto removeQueue = TLKQueue::queue();
    auto read = TLKReadActivityRequestFilter::create(store, sendQueue, storeQueue);
    auto remove = TLKRemoveActivityRequestFilter::create(store, removeQueue, nullptr, storeQueue);
    int reads = 0;
    read->setCompletionBlock([&](TLKQueueFilter &, const QVariant &, const std::optional<Error> &) {
        ++reads;
        EXPECT_TRUE(RunLoop::isMainThread());
    });
    QStringList sent;
    // A stand-in for the sender: moves each handed-on hit to the remove queue.
    auto sender = TLKQueueFilter::transformQueueFilter(sendQueue, removeQueue, true, nullptr, [&](const QVariant &o) {
        sent << codingObjectCast<TLKActivity>(o)->eventLabel();
        return o;
    });
    // One execute starts the whole chain: the read hands on "one", the sender moves it to the
    // remove queue, and its deletion wakes the reader for "two". The deletion of "two" wakes it
    // once more on an empty store, hence 2 sent hits and 3 reads.
    read->execute();
    ASSERT_TRUE(test::spinUntil([&] { return sent.size() == 2 && reads == 3; }));
    EXPECT_EQ(sent, QStringList({"one", "two"}));
    EXPECT_EQ(log->linesContaining("Read object has been deleted").size(), 2);
    // The reader can be done before the remove filter has finished its own last step, so the disk
    // is checked once that filter is idle and its queue empty.
    ASSERT_TRUE(test::pollUntil([&] { return !remove->isExecuting() && removeQueue->isEmpty(); }));
    EXPECT_EQ(recordsOnDisk(), 0u);

    // A closed reader is not woken by deletions.
    seed({storedHit(7, "three")});
    read->execute();
    ASSERT_TRUE(test::spinUntil([&] { return reads == 4; }));
    // The deletion of "three" would wake an open reader for a fifth run; the count staying at 4
    // shows that closing stopped this.
    read->close();
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 0; }));
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(reads, 4);
    sender->close();
    remove->close();
}

TEST_F(StoreFilters, RemovalTakesTheNamedRecordAmongRecordsOfEqualTime) {
    // The later of two records of the same time is sent first (as after an earlier run marked
    // it): its deletion must leave the earlier record alone.
    seed({storedHit(5, "earlier"), storedHit(5, "later")});
    std::shared_ptr<TLKActivity> sentHit;
    storeQueue->sync([&] {
        auto later = store->latestActivityRequest();
        ASSERT_TRUE(later);
        // The identifier goes onto a copy, so the store's own activity object stays as it was. The
        // remove filter has to go by this property, since the time fits both records.
        sentHit = later->activity->copy();
        sentHit->setValue(QVariant::fromValue<qint64>(later->objectID.value),
                          TLKActivityStoreFilterErrors::RecordIDProperty);
    });
    // Checks the premise: among equal times the latest request is the one inserted last. If it
    // were "earlier", the deletion below would not test the case.
    ASSERT_EQ(sentHit->eventLabel(), "later");
    auto removeQueue = TLKQueue::queue();
    auto remove = TLKRemoveActivityRequestFilter::create(store, removeQueue, nullptr, storeQueue);
    record(remove);
    removeQueue->enqueueObject(codingVariant(sentHit));
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(outcomes[0].error);
    EXPECT_EQ(test::storedLabels(path()), QStringList({"earlier"}));
    remove->close();
}

TEST_F(StoreFilters, HitWhoseDeletionFailsIsSentOnceAndTheNextOneAfterIt) {
    seed({storedHit(1, "A"), storedHit(2, "B")});
    storeQueue->sync([&] { store->setBusyTimeoutMs(20); });
    OtherWriter other(path());
    ASSERT_TRUE(other.isOpen());
    auto sendQueue = TLKQueue::queue();
    auto removeQueue = TLKQueue::queue();
    auto read = TLKReadActivityRequestFilter::create(store, sendQueue, storeQueue);
    auto remove = TLKRemoveActivityRequestFilter::create(store, removeQueue, nullptr, storeQueue);
    int reads = 0;
    read->setCompletionBlock([&](TLKQueueFilter &, const QVariant &, const std::optional<Error> &) { ++reads; });
    int failedRemovals = 0;
    remove->setCompletionBlock([&](TLKQueueFilter &, const QVariant &, const std::optional<Error> &e) {
        if (e)
            ++failedRemovals;
    });
    QStringList sent;
    // The collector's stand-in; once the first hit is out, another connection holds the write
    // lock, so that hit's deletion fails.
    auto sender = TLKQueueFilter::transformQueueFilter(sendQueue, removeQueue, true, nullptr, [&](const QVariant &o) {
        sent << codingObjectCast<TLKActivity>(o)->eventLabel();
        // The lock is taken while "A" is being handed over, before it reaches the remove queue, so
        // its deletion cannot get in first. The size check keeps "B" from trying to take the lock
        // again.
        if (sent.size() == 1) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
            // return one.
            EXPECT_TRUE(other.hold());
        }
        return o;
    });
    read->execute();
    ASSERT_TRUE(test::spinUntil([&] { return failedRemovals >= 1 && reads >= 1; }));

    // Dispatches while the lock is held: the failed hit is not handed on again.
    for (int dispatch = 0; dispatch < 2; ++dispatch) {
        // A read that hands nothing on still calls the completion block, so a count above the
        // earlier one shows that this round's read has ended.
        const int before = reads;
        read->execute();
        remove->execute();
        ASSERT_TRUE(test::spinUntil([&] { return reads > before && !read->isExecuting(); }));
    }
    EXPECT_EQ(sent, QStringList({"A"}));

    other.release();
    read->execute(); // the next dispatch after the lock went
    remove->execute();
    ASSERT_TRUE(test::pollUntil([&] {
        // At least 2 and not exactly 2: a hit sent twice then reaches the exact comparison below
        // and is shown there, instead of ending in a time-out.
        return recordsOnDisk() == 0 && sent.size() >= 2 && removeQueue->isEmpty() && !remove->isExecuting();
    }));
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(sent, QStringList({"A", "B"}));
    read->close();
    sender->close();
    remove->close();
}

TEST_F(StoreFilters, PendingCheckNeverCreatesTheFile) {
    auto read = TLKReadActivityRequestFilter::create(store, TLKQueue::queue(), storeQueue);
    EXPECT_FALSE(read->hasInputObjectsAvailable());
    EXPECT_FALSE(QFileInfo::exists(path()));
    // Without a store there is nothing to read from, and create returns null.
    EXPECT_FALSE(TLKReadActivityRequestFilter::create(nullptr, TLKQueue::queue(), storeQueue));
}

} // namespace
} // namespace pravon
