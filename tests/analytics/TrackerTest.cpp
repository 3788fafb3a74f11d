/*
 * Drives whole trackers from end to end: a hit given to sendActivity is queued in memory, written
 * to a SQLite store, read back at a dispatch, sent to a local HTTP server in the collector's
 * place, and deleted from the store after the answer. The fixture supplies the temporary folder,
 * the server and a helper that joins a client and a tracker to them. Since the work is
 * asynchronous, tests poll until the recorded requests and the records on disk reach the expected
 * state. Many of them break into that path with a restart, a quit, a lock, an opt-out or a second
 * copy, then check that hits are neither lost nor sent twice.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKActivityStore.h"
#include "analytics/kit/TLKClient.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKQueue.h"
#include "analytics/kit/TLKSendMeasurementActivityFilter.h"
#include "analytics/kit/TLKTracker.h"
#include "platform/foundation/Bundle.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/analytics/StoreProbe.h"
#include "tests/analytics/WithoutProxySettings.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace pravon {
namespace {

using test::HTTPScriptedResponse;
using test::HTTPTestServer;

// The test reaches the tracker from both ends: it calls the public methods and looks at the
// server's requests and at the store file. The state in between is read through the kept pipeline
// and the activity queue.
class Tracker : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the cache folder into the temporary folder before a tracker is made, so cache
        // files land there and go with it.
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        server.route("/collect", HTTPScriptedResponse::status_(200));
        ASSERT_TRUE(server.start());
    }
    // The environment belongs to the whole process, so the variable must not outlast the test.
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    // The name is the one storePath gives for this identifier, but the folder "store" does not
    // exist at first. DamagedStoreIsMovedAsideAndTrackingGoesOn creates it, and
    // InMemoryPipelineWhenTheStoreCannotBePlaced puts a plain file in its place.
    QString storeFile() const { return dir.filePath(QStringLiteral("store/Tallykit-GoogleAnalytics-UA-1-1.sqlite")); }
    // A client with one tracker whose store and endpoint are the test's.
    std::pair<std::shared_ptr<TLKClient>, std::shared_ptr<TLKTracker>> open(const QString &endpoint,
                                                                            double dispatchInterval = 0,
                                                                            std::shared_ptr<TLKClient> client = nullptr) {
        if (!client)
            client = TLKClient::create();
        client->setClientId(QStringLiteral("c1"));
        client->setTrackingId(QStringLiteral("UA-1-1"));
        // With an interval of 0 no dispatch timer runs, so stored hits stay on disk until the test
        // calls dispatch.
        client->config()->setDispatchInterval(dispatchInterval);
        // A limit of 0 gives a dequeue rate of 0, where a limit of 4 would give 0.25;
        // FilterTuningFromTheConfiguration shows the mapping.
        client->config()->setRateLimit(0);
        auto tracker = TLKTracker::googleAnalyticsTrackerWithTrackingId(QStringLiteral("UA-1-1"));
        // The address is used when the first hit needs the store, not here. StoreFolderIsOwnerOnly
        // relies on this when it sets another one after open.
        tracker->config()->setPendingRequestsURL(QUrl::fromLocalFile(storeFile()));
        tracker->config()->setURLStringEndPoint(endpoint);
        // Only a collector that cannot be reached fails a send in these tests, at once; an answer
        // from the test's collector may be slow to come on a loaded machine.
        tracker->config()->setURLConnectionTimeout(60);
        client->addTracker(tracker);
        return {client, tracker};
    }
    static std::shared_ptr<TLKActivity> event(const QString &label) {
        return TLKActivity::eventActivity(QStringLiteral("cat"), QStringLiteral("act"), label);
    }
    std::uint64_t recordsOnDisk() const { return test::storedRecordCount(storeFile()); }
    QStringList sentLabels() const {
        QStringList labels;
        // For the target "/collect?el=A" the question mark is at 8, so the query starts at 9. A
        // hit sent by POST has its fields in the body and gives an empty label here. The labels
        // come in the order in which the server recorded the requests.
        for (const auto &r : server.requests())
            labels << QUrlQuery(QString::fromUtf8(r.target.mid(r.target.indexOf('?') + 1))).queryItemValue("el");
        return labels;
    }
    QString collectURL() const { return server.url(QStringLiteral("/collect")).toString(); }

    // Declared first, so it is in force before the other members are made and is undone after they
    // are gone.
    test::WithoutProxySettings noProxy;
    test::ScopedRecordingKitLogger log;
    QTemporaryDir dir;
    HTTPTestServer server;
};

TEST_F(Tracker, HitsQueuedBeforeARestartAreSentAfterItOnceEachEarliestFirst) {
    HTTPTestServer down;
    ASSERT_TRUE(down.start());
    // A server that was started and stopped leaves a port on which nothing listens, so a
    // connection fails at once instead of waiting for the 60 s time-out.
    const QString unreachable = down.url(QStringLiteral("/collect")).toString();
    down.stop();
    {
        auto [client, tracker] = open(unreachable);
        for (const char *label : {"A", "B", "C"})
            tracker->sendActivity(event(QString::fromLatin1(label)));
        // The hits must be on disk before the dispatch, so that "A" is there to be read and to
        // fail.
        ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 3; }));
        // A dispatch with the collector unreachable: "A" is marked as handed on and not sent.
        tracker->dispatch();
        // The log line alone can come while filters are still at work. Waiting for an idle
        // pipeline too keeps the close below from cutting into the failed run.
        ASSERT_TRUE(test::pollUntil([&] {
            return log->linesContaining("Failed to send activity to server").size() == 1 &&
                   !tracker->keptPipeline()->hasExecutingFilters();
        }));
        tracker->close(); // the program ends
        EXPECT_EQ(client->trackersCount(), 0u);
    }
    // The failed send deleted nothing, so "A" is still among the three.
    EXPECT_EQ(recordsOnDisk(), 3u);
    auto [client, tracker] = open(collectURL());
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 3 && recordsOnDisk() == 0; }));
    // Gives a duplicate request time to arrive; the comparison below would then show it.
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(sentLabels(), QStringList({"A", "B", "C"}));
    EXPECT_FALSE(tracker->hasPendingActivities());
    client->close();
}

TEST_F(Tracker, BurstOfHitsIsStoredAndSentOnceEachInItsOrder) {
    // A burst sent before the store queue could take its hits: each is stored and sent once.
    auto [client, tracker] = open(collectURL());
    // Well above the 300 hits of the burst, so that the limit plays no part here.
    client->config()->setQueueLimit(1000);
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        expected << QString::number(i);
        tracker->sendActivity(event(expected.last()));
    }
    tracker->dispatch();
    // The burst takes some 12 s of CPU under the sanitizers: on a machine whose every core is busy,
    // minutes. The counts tell a slow run from a lost hit.
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() >= 300 && recordsOnDisk() == 0; },
                                std::chrono::seconds(400)))
        << server.requests().size() << " sent, " << recordsOnDisk() << " still stored";
    // The last request and the last deletion can be visible before the tracker has finished its
    // own steps, so its own view is awaited separately.
    ASSERT_TRUE(test::pollUntil([&] { return !tracker->hasPendingActivities(); }));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(sentLabels(), expected);
    client->close();
}

TEST_F(Tracker, DamagedStoreIsMovedAsideAndTrackingGoesOn) {
    // The tracker would make the folder itself, but the damaged file has to be there before the
    // tracker opens its store.
    QDir().mkpath(QFileInfo(storeFile()).path());
    {
        QFile f(storeFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes lack the header of a SQLite file, so SQLite does not take the file for a
        // database.
        f.write(QByteArray(4096, '\x5a'));
    }
    auto [client, tracker] = open(collectURL());
    tracker->sendActivity(event(QStringLiteral("after damage")));
    // Only once the tracker's store has dealt with the file does the test open it too.
    ASSERT_TRUE(test::pollUntil(
        [&] { return tracker->activityQueue()->isEmpty() && !tracker->keptPipeline()->hasExecutingFilters(); }));
    // The unreadable file is kept under another name, and the hit goes into a new file at the old
    // path.
    EXPECT_TRUE(QFileInfo::exists(storeFile() + ".damaged"));
    EXPECT_EQ(recordsOnDisk(), 1u);
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 1 && recordsOnDisk() == 0; }));
    EXPECT_EQ(sentLabels(), QStringList({"after damage"}));
    client->close();
}

TEST_F(Tracker, DispatchTimerSendsPendingHitsAndGoesAway) {
    // The first half uses an interval of 0.2 and no dispatch call, so the timer has to send the
    // hit; it must be gone once nothing is pending. The second half shows that with 0 there is no
    // timer and the hit stays on disk.
    auto [client, tracker] = open(collectURL(), 0.2);
    tracker->sendActivity(event(QStringLiteral("timed")));
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 0 && !client->dispatchTimer(); }));
    // At least one line, as the timer may fire more than once before the hit is out.
    EXPECT_GE(log->linesContaining("Detected periodic dispatch.").size(), 1);
    client->close();

    // Uses the same store file, which is empty by now and was given up when the first client
    // closed.
    auto [quiet, quietTracker] = open(collectURL(), 0);
    quietTracker->sendActivity(event(QStringLiteral("waits")));
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 1; }));
    test::spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(quiet->dispatchTimer());
    // Still the one request from the first half.
    EXPECT_EQ(server.requests().size(), 1);
    quiet->close();
}

TEST_F(Tracker, OptOutDropsHitsAndDispatches) {
    auto [client, tracker] = open(collectURL());
    tracker->config()->setOptOut(true);
    tracker->sendActivity(event(QStringLiteral("x")));
    tracker->dispatch();
    EXPECT_EQ(log->linesContaining("Ignore send activity. Opt out.").size(), 1);
    EXPECT_EQ(log->linesContaining("Ignore dispatch. Opt out.").size(), 1);
    // Opted-out calls turn back before a pipeline is built, so there is none to keep.
    EXPECT_FALSE(tracker->keptPipeline());
    client->close();
}

TEST_F(Tracker, InMemoryPipelineWhenTheStoreCannotBePlaced) {
    QFile blocker(dir.filePath(QStringLiteral("store")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a plain file where the folder should be
    blocker.close();
    auto [client, tracker] = open(collectURL());
    // Makes the next hit start a session. The first queued hit must carry that mark and the second
    // must not, which the "sc" field of the two requests shows at the end.
    tracker->resetSessionImmediately(true);
    auto given = event(QStringLiteral("first"));
    tracker->sendActivity(given);
    tracker->sendActivity(event(QStringLiteral("second")));
    // Without a store there is nothing to write, read or delete, so one filter is left and the
    // hits wait in the activity queue, in memory, until the dispatch.
    ASSERT_EQ(tracker->keptPipeline()->filterCount(), 1u);
    auto queue = tracker->activityQueue();
    ASSERT_EQ(queue->count(), 2u);
    auto queued = codingObjectCast<TLKActivity>(queue->peekObject());
    EXPECT_EQ(queued->sessionControl(), "startSession");
    EXPECT_GT(queued->timestamp(), 0.0);
    EXPECT_EQ(given->valueForProperty("timestamp"), QVariant()); // the caller's hit is not stamped
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 2; }));
    // Nine characters make up "/collect?", so mid(9) leaves the query.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(server.requests()[0].target.mid(9))).queryItemValue("sc"), "start");
    EXPECT_FALSE(QUrlQuery(QString::fromUtf8(server.requests()[1].target.mid(9))).hasQueryItem("sc"));
    client->close();
}

TEST_F(Tracker, FilterTuningFromTheConfiguration) {
    auto [client, tracker] = open(collectURL());
    auto send = TLKSendMeasurementActivityFilter::create(TLKQueue::queue(), nullptr);
    // The dequeue rate is the inverse of the limit's absolute value: 0.5 gives 1 / 0.5 = 2, -0.5
    // gives 2 as well, and 4 gives 0.25. A limit of 0 has no inverse and stays 0. These numbers
    // are exact in binary, so comparing for equality works.
    const struct {
        double rateLimit;
        double dequeueRate;
    } cases[] = {{0, 0}, {0.5, 2}, {-0.5, 2}, {4, 0.25}};
    for (const auto &c : cases) {
        tracker->config()->setRateLimit(c.rateLimit);
        tracker->updateFilterProperties(*send);
        EXPECT_EQ(send->dequeueRate(), c.dequeueRate) << c.rateLimit;
    }
    ASSERT_TRUE(send->config()); // a flattened copy of the tracker's configuration
    EXPECT_EQ(send->config()->clientId(), "c1");
    client->close();
}

TEST_F(Tracker, ClosedTrackerKeepsNothing) {
    auto [client, tracker] = open(collectURL());
    tracker->sendActivity(event(QStringLiteral("x")));
    // Closing also takes the tracker out of its client. The test still holds the object, so the
    // calls below must cope with a tracker that has no configuration, client or pipeline left.
    tracker->close();
    EXPECT_TRUE(tracker->isClosed());
    EXPECT_FALSE(tracker->config());
    EXPECT_FALSE(tracker->client());
    EXPECT_EQ(client->trackersCount(), 0u);
    EXPECT_FALSE(tracker->pipeline());
    EXPECT_FALSE(tracker->hasPendingActivities());
}

TEST_F(Tracker, StorePathIsOneFileBelowTheCachesFolder) {
    Bundle bundle(dir.path(), dir.path());
    EXPECT_EQ(TLKTracker::storePath("/c", bundle, "GoogleAnalytics", "UA-1-2"), "/c/Tallykit-GoogleAnalytics-UA-1-2.sqlite");
    // Slashes in the identifier become underscores, so "../../x/y" turns into ".._.._x_y". It
    // stays one file name and cannot lead to another folder.
    EXPECT_EQ(TLKTracker::storePath("/c", bundle, "GoogleAnalytics", "../../x/y"),
              "/c/Tallykit-GoogleAnalytics-.._.._x_y.sqlite");
}

TEST_F(Tracker, TwoCopiesSharingTheStoreSendEachHitOnce) {
    // Two clients in one process play two running copies of the program that share one store file.
    auto [firstClient, first] = open(collectURL());
    auto [secondClient, second] = open(collectURL());
    QStringList expected;
    auto sendFive = [&](const std::shared_ptr<TLKTracker> &tracker, const QString &name) {
        for (int i = 0; i < 5; ++i) {
            expected << QStringLiteral("%1-%2").arg(name).arg(i);
            tracker->sendActivity(event(expected.last()));
        }
    };
    sendFive(first, QStringLiteral("first"));
    // Settles who owns the store before the second copy starts: the first has written its five
    // hits and emptied its queue.
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 5 && first->activityQueue()->isEmpty(); }));
    sendFive(second, QStringLiteral("second"));
    // The first copy owns the store; the second keeps its hits in memory meanwhile.
    ASSERT_TRUE(test::pollUntil([&] { return !second->keptPipeline()->hasExecutingFilters(); }));
    // The five records are the first copy's. The second could not store its own, and they must
    // still be in its queue.
    EXPECT_EQ(recordsOnDisk(), 5u);
    EXPECT_EQ(second->activityQueue()->count(), 5u);
    first->dispatch();
    // This dispatch comes while the first copy still owns the store; it must neither send the
    // first copy's hits again nor lose the second's.
    second->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() >= 5 && recordsOnDisk() == 0; }));
    ASSERT_TRUE(test::pollUntil([&] {
        return !first->keptPipeline()->hasExecutingFilters() && !second->keptPipeline()->hasExecutingFilters();
    }));
    firstClient->close(); // the first copy ends; the second takes the store over at its next dispatch
    second->dispatch();
    // After the take-over the second copy's hits may be seen on disk or may have gone out already,
    // and both are right. The dispatch below sends what was so far just stored.
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 5 || server.requests().size() >= 10; }));
    second->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() >= 10 && recordsOnDisk() == 0; }));
    test::spinFor(std::chrono::milliseconds(200));
    QStringList sent = sentLabels();
    // The order between the two copies is not under test, so both lists are sorted. A lost or
    // doubled hit still shows.
    sent.sort();
    expected.sort();
    EXPECT_EQ(sent, expected);
    secondClient->close();
}

TEST_F(Tracker, HitsQueuedAtQuitReachTheStoreAndGoOutAtTheNextStart) {
    // Shared by both runs: the list first checks the file at the quit and then the requests after
    // the restart.
    QStringList expected;
    {
        auto [client, tracker] = open(collectURL());
        for (int i = 0; i < 20; ++i) {
            expected << QString::number(i);
            tracker->sendActivity(event(expected.last()));
        }
        client->waitForStoreWrites(); // the quit: the main run loop does not run again
        // Checked at once, without polling: the hits must be on disk, in order, when
        // waitForStoreWrites returns.
        EXPECT_EQ(test::storedLabels(storeFile()), expected);
        client->close();
    }
    auto [client, tracker] = open(collectURL());
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() >= 20 && recordsOnDisk() == 0; }));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(sentLabels(), expected);
    client->close();
}

TEST_F(Tracker, SharedClientStoresQueuedHitsWhenTheApplicationQuits) {
    auto shared = TLKClient::sharedClient();
    EXPECT_EQ(TLKClient::sharedClient(), shared);
    auto [client, tracker] = open(collectURL(), 0, shared);
    for (const char *label : {"a", "b", "c", "d", "e"})
        tracker->sendActivity(event(QString::fromLatin1(label)));
    // Emits the signal by hand, without ending the application. With a direct connection the
    // emission happens inside this call, so the store can be checked right after it.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(test::storedLabels(storeFile()), QStringList({"a", "b", "c", "d", "e"}));
    shared->close();
    // The shared client outlives the test. Without the reset a later call of sharedClient could
    // give back the closed one.
    TLKClient::resetSharedClient();
}

TEST_F(Tracker, WithTheStoreLockedEachHitReachesTheCollectorOnceAfterTheLockGoes) {
    // At the first request another connection takes the store's write lock, so "A"'s deletion
    // fails (after the store's busy time-out) until the lock goes. The tracker's store keeps its
    // default busy time-out, so the three failed deletions take about 15 s.
    sqlite3 *locker = nullptr;
    // Also orders the access to locker: the handler sets locker before this flag, and the test
    // uses locker after it has seen the flag as true, even if the handler runs on another thread.
    std::atomic<bool> locked{false};
    server.setHandler([&](const test::HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
        // The lock is taken before the answer goes out. The deletion of "A" follows that answer,
        // so it cannot get in first.
        if (!locked.load()) {
            sqlite3_open(QFile::encodeName(storeFile()).constData(), &locker);
            locked = sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        return HTTPScriptedResponse::status_(200);
    });
    auto [client, tracker] = open(collectURL());
    for (const char *label : {"A", "B", "C"})
        tracker->sendActivity(event(QString::fromLatin1(label)));
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 3; }));
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return locked.load(); }, std::chrono::seconds(60)));
    const auto idle = [&] { return !tracker->keptPipeline()->hasExecutingFilters(); };
    // Each round waits until the previous run has ended. The dispatch above and these two make
    // three attempts to delete "A", each of which lasts as long as the busy time-out; hence the
    // long limits.
    for (int round = 0; round < 2; ++round) { // dispatches while the lock is held
        ASSERT_TRUE(test::pollUntil(idle, std::chrono::seconds(60))) << round;
        tracker->dispatch();
    }
    ASSERT_TRUE(test::pollUntil(idle, std::chrono::seconds(60)));
    // "A" is not sent again although its record is still there, and "B" and "C" do not overtake it
    // while its deletion is outstanding.
    EXPECT_EQ(sentLabels(), QStringList({"A"}));
    EXPECT_EQ(recordsOnDisk(), 3u);
    // Nothing was written in this transaction, so ending it just frees the lock and the next
    // dispatch can delete "A".
    sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() >= 3 && recordsOnDisk() == 0; },
                                std::chrono::seconds(60)));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(sentLabels(), QStringList({"A", "B", "C"}));
    client->close();
}

TEST_F(Tracker, OptingOutDuringADrainStopsItAndKeepsTheHits) {
    std::atomic<bool> firstArrived{false};
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    server.setHandler([&](const test::HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
        // exchange gives false to the first request alone, so that one waits for the test and
        // later ones are answered at once. The wait has a limit, so the handler returns even if
        // the test gives no answer.
        if (!firstArrived.exchange(true))
            answered.wait_for(std::chrono::seconds(60));
        return HTTPScriptedResponse::status_(200);
    });
    auto [client, tracker] = open(collectURL());
    for (const char *label : {"A", "B", "C", "D", "E"})
        tracker->sendActivity(event(QString::fromLatin1(label)));
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 5; }));
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return firstArrived.load(); }));
    // Reached while the server holds back its answer, so the opt-out falls in the middle of the
    // drain and not before or after it.
    client->setOptOut(true); // while "A" is being sent
    answer.set_value();
    // The request for "A" was already under way, so it completes and its record is deleted: 5 - 1
    // = 4 stay.
    ASSERT_TRUE(test::pollUntil([&] {
        return recordsOnDisk() == 4 && !tracker->keptPipeline()->hasExecutingFilters();
    }));
    test::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(sentLabels(), QStringList({"A"}));
    EXPECT_EQ(test::storedLabels(storeFile()), QStringList({"B", "C", "D", "E"}));

    // Opting in again does not discard what was kept; the next dispatch sends the four remaining
    // hits in their order.
    client->setOptOut(false);
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() >= 5 && recordsOnDisk() == 0; }));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(sentLabels(), QStringList({"A", "B", "C", "D", "E"}));
    client->close();
}

TEST_F(Tracker, StoreFolderIsOwnerOnly) {
    // With a mask of 022 a folder made with mode 0777 comes out as 0755. The 0700 expected below
    // must therefore come from the code that makes the folders, not from a strict mask on the
    // machine.
    const mode_t oldMask = ::umask(022);
    auto [client, tracker] = open(collectURL());
    // Two missing levels, so the check covers the parent folder as well as the one that holds the
    // file.
    tracker->config()->setPendingRequestsURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a/b/store.sqlite"))));
    tracker->sendActivity(event(QStringLiteral("x")));
    ::umask(oldMask);
    ASSERT_TRUE(test::pollUntil([&] { return test::storedRecordCount(dir.filePath("a/b/store.sqlite")) == 1; }));
    for (const char *folder : {"a", "a/b"}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(folder))).constData(), &info), 0);
        // The mask leaves out the file type, which st_mode holds as well.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    client->close();
}

TEST_F(Tracker, LongHitGoesOutByPostAndIsDeletedAfterwards) {
    auto [client, tracker] = open(collectURL());
    // The label alone has 200 characters, so the encoded URL cannot stay within 64. The hit then
    // travels in the body of a POST, and its fields are read from there.
    tracker->config()->setMaxEncodedMeasurementURLLength(64);
    const QString label = QString(200, u'x');
    tracker->sendActivity(event(label));
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 1 && recordsOnDisk() == 0; }));
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/collect");
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(request.body)).queryItemValue("el"), label);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(request.body)).queryItemValue("cid"), "c1");
    client->close();
}

TEST_F(Tracker, RemovedPendingHitsAreNeverSentAndTrackingGoesOn) {
    auto [client, tracker] = open(collectURL());
    tracker->sendActivity(event(QStringLiteral("dropped")));
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 1; }));
    tracker->removePendingActivities();
    // Checked without waiting: the file must be gone when the call returns. The next hit makes a
    // new one.
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
    EXPECT_FALSE(tracker->hasPendingActivities());
    tracker->sendActivity(event(QStringLiteral("kept")));
    tracker->dispatch();
    // At least one request, so that a wrongly sent "dropped" reaches the comparison below instead
    // of ending in a time-out.
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() >= 1 && recordsOnDisk() == 0; }));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(sentLabels(), QStringList({"kept"}));
    client->close();
}

// A machine whose environment names a proxy: the tests' hits must still go to the local
// collector only.
class TrackerBehindAProxy : public Tracker {
protected:
    // Runs before the first fixture object is made, so the variables name the proxy before noProxy
    // is constructed. The proxy is a real server, so a request that went astray would be recorded.
    static void SetUpTestSuite() {
        proxy = new HTTPTestServer;
        proxy->route("/", HTTPScriptedResponse::status_(200));
        ASSERT_TRUE(proxy->start());
        for (const char *n : {"http_proxy", "HTTP_PROXY", "all_proxy"})
            qputenv(n, proxy->url(QStringLiteral("/")).toString().toUtf8());
    }
    static void TearDownTestSuite() {
        // Later suites in the same process would otherwise inherit these variables.
        for (const char *n : {"http_proxy", "HTTP_PROXY", "all_proxy"})
            qunsetenv(n);
        delete proxy;
        proxy = nullptr;
    }
    static inline HTTPTestServer *proxy = nullptr;
};

TEST_F(TrackerBehindAProxy, HitsNeverReachTheEnvironmentsProxy) {
    auto [client, tracker] = open(collectURL());
    tracker->sendActivity(event(QStringLiteral("local")));
    tracker->dispatch();
    // Also ends when the proxy gets a request, so a hit on the wrong way fails at the check below
    // at once and not by a time-out.
    ASSERT_TRUE(test::pollUntil([&] {
        return (server.requests().size() == 1 && recordsOnDisk() == 0) || !proxy->requests().isEmpty();
    }));
    EXPECT_TRUE(proxy->requests().isEmpty());
    EXPECT_EQ(sentLabels(), QStringList({"local"}));
    client->close();
}

// Works without the fixture and without a collector, as nothing is sent; just the cache folder is
// redirected.
TEST(Client, TrackersDefaultTrackerAndClosing) {
    test::ScopedRecordingKitLogger log;
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
    auto client = TLKClient::create();
    EXPECT_FALSE(client->trackerWithTrackingID(QString()));
    EXPECT_FALSE(client->defaultTracker()); // no tracking identifier yet
    client->setTrackingId(QStringLiteral("UA-1-1"));
    auto first = client->defaultTracker();
    ASSERT_TRUE(first);
    EXPECT_EQ(log->linesContaining("Set default tracker.").size(), 2);
    // The default tracker is made once. Later calls, and a look-up by its identifier, give the
    // same object, so the count stays 1.
    EXPECT_EQ(client->defaultTracker(), first);
    EXPECT_EQ(client->trackerWithTrackingID(QStringLiteral("UA-1-1")), first);
    EXPECT_EQ(client->trackersCount(), 1u);

    auto other = TLKClient::create();
    // The tracker already belongs to the first client, so the second one skips it and logs that.
    other->addTracker(first);
    EXPECT_EQ(other->trackersCount(), 0u);
    EXPECT_EQ(log->linesContaining("Skip inserting trackers").size(), 1);

    // The range starts at 5 while there is one tracker, so nothing is removed.
    client->removeTrackersInRange(5, 2);
    EXPECT_EQ(client->trackersCount(), 1u);
    client->close();
    EXPECT_EQ(client->trackersCount(), 0u);
    EXPECT_FALSE(client->config());
    // A closed client has no configuration left, and giving it an identifier does not bring it
    // back to life: it still makes no default tracker.
    client->setTrackingId(QStringLiteral("UA-2-2"));
    EXPECT_FALSE(client->defaultTracker());
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace pravon
