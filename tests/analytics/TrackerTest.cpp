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
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::HTTPScriptedResponse;
using test::HTTPTestServer;

class Tracker : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        server.route("/collect", HTTPScriptedResponse::status_(200));
        ASSERT_TRUE(server.start());
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    QString storeFile() const { return dir.filePath(QStringLiteral("store/Tallykit-GoogleAnalytics-UA-1-1.sqlite")); }
    // A client with one tracker whose store and endpoint are the test's.
    std::pair<std::shared_ptr<TLKClient>, std::shared_ptr<TLKTracker>> open(const QString &endpoint,
                                                                            double dispatchInterval = 0) {
        auto client = TLKClient::create();
        client->setClientId(QStringLiteral("c1"));
        client->setTrackingId(QStringLiteral("UA-1-1"));
        client->config()->setDispatchInterval(dispatchInterval);
        client->config()->setRateLimit(0);
        auto tracker = TLKTracker::googleAnalyticsTrackerWithTrackingId(QStringLiteral("UA-1-1"));
        tracker->config()->setPendingRequestsURL(QUrl::fromLocalFile(storeFile()));
        tracker->config()->setURLStringEndPoint(endpoint);
        tracker->config()->setURLConnectionTimeout(5);
        client->addTracker(tracker);
        return {client, tracker};
    }
    static std::shared_ptr<TLKActivity> event(const QString &label) {
        return TLKActivity::eventActivity(QStringLiteral("cat"), QStringLiteral("act"), label);
    }
    std::uint64_t recordsOnDisk() const { return test::storedRecordCount(storeFile()); }
    QStringList sentLabels() const {
        QStringList labels;
        for (const auto &r : server.requests())
            labels << QUrlQuery(QString::fromUtf8(r.target.mid(r.target.indexOf('?') + 1))).queryItemValue("el");
        return labels;
    }
    QString collectURL() const { return server.url(QStringLiteral("/collect")).toString(); }

    test::ScopedRecordingKitLogger log;
    QTemporaryDir dir;
    HTTPTestServer server;
};

TEST_F(Tracker, HitsQueuedBeforeARestartAreSentAfterItOnceEachEarliestFirst) {
    HTTPTestServer down;
    ASSERT_TRUE(down.start());
    const QString unreachable = down.url(QStringLiteral("/collect")).toString();
    down.stop();
    {
        auto [client, tracker] = open(unreachable);
        for (const char *label : {"A", "B", "C"})
            tracker->sendActivity(event(QString::fromLatin1(label)));
        ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 3; }));
        // A dispatch with the collector unreachable: "A" is marked as handed on and not sent.
        tracker->dispatch();
        ASSERT_TRUE(test::pollUntil([&] {
            return log->linesContaining("Failed to send activity to server").size() == 1 &&
                   !tracker->keptPipeline()->hasExecutingFilters();
        }));
        tracker->close(); // the program ends
        EXPECT_EQ(client->trackersCount(), 0u);
    }
    EXPECT_EQ(recordsOnDisk(), 3u);
    auto [client, tracker] = open(collectURL());
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 3 && recordsOnDisk() == 0; }));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(sentLabels(), QStringList({"A", "B", "C"}));
    EXPECT_FALSE(tracker->hasPendingActivities());
    client->close();
}

TEST_F(Tracker, DamagedStoreIsMovedAsideAndTrackingGoesOn) {
    QDir().mkpath(QFileInfo(storeFile()).path());
    {
        QFile f(storeFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    auto [client, tracker] = open(collectURL());
    tracker->sendActivity(event(QStringLiteral("after damage")));
    // Only once the tracker's store has dealt with the file does the test open it too.
    ASSERT_TRUE(test::pollUntil(
        [&] { return tracker->activityQueue()->isEmpty() && !tracker->keptPipeline()->hasExecutingFilters(); }));
    EXPECT_TRUE(QFileInfo::exists(storeFile() + ".damaged"));
    EXPECT_EQ(recordsOnDisk(), 1u);
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 1 && recordsOnDisk() == 0; }));
    EXPECT_EQ(sentLabels(), QStringList({"after damage"}));
    client->close();
}

TEST_F(Tracker, DispatchTimerSendsPendingHitsAndGoesAway) {
    auto [client, tracker] = open(collectURL(), 0.2);
    tracker->sendActivity(event(QStringLiteral("timed")));
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 0 && !client->dispatchTimer(); }));
    EXPECT_GE(log->linesContaining("Detected periodic dispatch.").size(), 1);
    client->close();

    auto [quiet, quietTracker] = open(collectURL(), 0);
    quietTracker->sendActivity(event(QStringLiteral("waits")));
    ASSERT_TRUE(test::pollUntil([&] { return recordsOnDisk() == 1; }));
    test::spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(quiet->dispatchTimer());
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
    EXPECT_FALSE(tracker->keptPipeline());
    client->close();
}

TEST_F(Tracker, InMemoryPipelineWhenTheStoreCannotBePlaced) {
    QFile blocker(dir.filePath(QStringLiteral("store")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a plain file where the folder should be
    blocker.close();
    auto [client, tracker] = open(collectURL());
    tracker->resetSessionImmediately(true);
    auto given = event(QStringLiteral("first"));
    tracker->sendActivity(given);
    tracker->sendActivity(event(QStringLiteral("second")));
    ASSERT_EQ(tracker->keptPipeline()->filterCount(), 1u);
    auto queue = tracker->activityQueue();
    ASSERT_EQ(queue->count(), 2u);
    auto queued = codingObjectCast<TLKActivity>(queue->peekObject());
    EXPECT_EQ(queued->sessionControl(), "startSession");
    EXPECT_GT(queued->timestamp(), 0.0);
    EXPECT_EQ(given->valueForProperty("timestamp"), QVariant()); // the caller's hit is not stamped
    tracker->dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(server.requests()[0].target.mid(9))).queryItemValue("sc"), "start");
    EXPECT_FALSE(QUrlQuery(QString::fromUtf8(server.requests()[1].target.mid(9))).hasQueryItem("sc"));
    client->close();
}

TEST_F(Tracker, FilterTuningFromTheConfiguration) {
    auto [client, tracker] = open(collectURL());
    auto send = TLKSendMeasurementActivityFilter::create(TLKQueue::queue(), nullptr);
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
    EXPECT_EQ(TLKTracker::storePath("/c", bundle, "GoogleAnalytics", "../../x/y"),
              "/c/Tallykit-GoogleAnalytics-.._.._x_y.sqlite");
}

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
    EXPECT_EQ(client->defaultTracker(), first);
    EXPECT_EQ(client->trackerWithTrackingID(QStringLiteral("UA-1-1")), first);
    EXPECT_EQ(client->trackersCount(), 1u);

    auto other = TLKClient::create();
    other->addTracker(first);
    EXPECT_EQ(other->trackersCount(), 0u);
    EXPECT_EQ(log->linesContaining("Skip inserting trackers").size(), 1);

    client->removeTrackersInRange(5, 2);
    EXPECT_EQ(client->trackersCount(), 1u);
    client->close();
    EXPECT_EQ(client->trackersCount(), 0u);
    EXPECT_FALSE(client->config());
    client->setTrackingId(QStringLiteral("UA-2-2"));
    EXPECT_FALSE(client->defaultTracker());
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace pravon
