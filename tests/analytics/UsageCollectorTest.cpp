// The usage tracker as this build tree configures it (its collection endpoint and certificate
// authorities are the build's settings, not the test's) against the local usage collector of the
// isolated network (tests/peers/peer start usage-collector): the events that the consents let
// through arrive over HTTPS in the order they were sent, and nothing arrives without consent.
#include "analytics/kit/TLKClient.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/usage/TVKUsageTracker.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/analytics/WithoutProxySettings.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/usage/UsageCollectorRecord.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

#include <vector>

namespace pravon {
namespace {

using test::UsageCollectorRecord;
using test::UsageEvent;

class UsageCollector : public ::testing::Test {
protected:
    void SetUp() override {
        if (!record.exists())
            GTEST_SKIP() << "needs the usage collector of tests/peers/isolated-net";
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        ASSERT_TRUE(record.clear());
    }
    void TearDown() override {
        for (const auto &c : clients)
            c->close();
        qunsetenv("XDG_CACHE_HOME");
    }

    // A tracker with the build's collection endpoint, on a kit client of its own (the process's
    // shared one closes for good once a consent is withdrawn) and the test's settings file.
    TVKUsageTracker::Setup setup(const QString &trackingId) {
        TVKUsageTracker::Setup s;
        s.trackingId = trackingId;
        ownTrackingIds << trackingId;
        s.settings = &settings;
        s.client = [this] {
            auto client = TLKClient::create();
            clients.push_back(client);
            return client;
        };
        return s;
    }
    // The events of this test's trackers: the collector's record is the isolated network's, and
    // another test's program may report to the collector meanwhile (under its own tracking ids).
    std::vector<UsageEvent> ownEvents() const {
        std::vector<UsageEvent> own;
        for (UsageEvent &event : record.events())
            if (ownTrackingIds.contains(event.hit.value(QStringLiteral("tid")).value_or(QString())))
                own.push_back(std::move(event));
        return own;
    }
    // Sent by a second, consenting tracker and waited for: every hit sent before it had its
    // chance to reach the collector too.
    void sendMarkerAndWait() {
        TVKUsageTracker marker(setup(QStringLiteral("UA-9-9")));
        marker.setAppDataCollectionEnabled(true);
        marker.sendEvent(QStringLiteral("Test"), QStringLiteral("Marker"), QStringLiteral("marker"));
        marker.dispatch();
        ASSERT_TRUE(test::pollUntil(
            [&] {
                const auto events = ownEvents();
                return !events.empty() && events.back().label == QLatin1String("marker");
            },
            std::chrono::seconds(60)))
            << UsageCollectorRecord::describe(record.events()).toStdString();
        test::spinFor(std::chrono::milliseconds(500));
    }

    test::WithoutProxySettings noProxy;
    QTemporaryDir dir;
    UserDefaults settings{dir.filePath(QStringLiteral("settings.ini"))};
    UsageCollectorRecord record;
    std::vector<std::shared_ptr<TLKClient>> clients;
    QSet<QString> ownTrackingIds;
};

// Each row drives one tracker through consent changes and events, then dispatches, and names the
// events that reach the collector, in order ("category/action/label").
TEST_F(UsageCollector, EventsReachTheLocalCollectorOnlyWithConsent) {
    // The build's endpoint is the collector's: HTTPS on loopback.
    const QUrl endpoint(TVKUsageTracker::buildCollectionEndpoint());
    EXPECT_EQ(endpoint.scheme(), "https");
    EXPECT_EQ(endpoint.host(), "127.0.0.1");
    EXPECT_EQ(endpoint.port(), qEnvironmentVariableIntValue("USAGE_COLLECTOR_PORT"));

    enum Kind { On, Off, Start, First, Second, Third };
    struct Row {
        const char *name;
        std::vector<Kind> steps;
        QStringList arrived;
        bool clientMade; // none may be made while the consent is off
    };
    const std::vector<Row> rows = {
        {"consent given: every event, in order",
         {On, Start, First, Second, Third},
         {QStringLiteral("Application / Start / "),
          QStringLiteral("PrinterConfiguration / PrinterSelected / QZ Model 400"),
          QStringLiteral("PrintQueueSetup / TestPageDidScan / QZ Model 400 & 500+x = 1"),
          QStringLiteral("PrinterSearch / 192.168.1.20 / B\u00fcro 100% \u2615 = 0")},
         true},
        {"no consent", {Start, First, Second}, {}, false},
        {"consent withdrawn before the dispatch", {On, First, Off, On, Second}, {}, true},
        {"consent given and at once withdrawn (the welcome screen in Germany), given again",
         {On, Off, On, First},
         {},
         true},
    };
    int rowNumber = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(record.clear());
        const std::size_t clientsBefore = clients.size();
        {
            TVKUsageTracker tracker(setup(QStringLiteral("UA-%1-1").arg(++rowNumber)));
            for (Kind step : row.steps) {
                switch (step) {
                case On:
                    tracker.setAppDataCollectionEnabled(true);
                    break;
                case Off:
                    tracker.setAppDataCollectionEnabled(false);
                    break;
                case Start:
                    tracker.sendApplicationStartEvent();
                    break;
                case First:
                    tracker.sendEvent(QStringLiteral("PrinterConfiguration"),
                                      QStringLiteral("PrinterSelected"), QStringLiteral("QZ Model 400"));
                    break;
                case Second:
                    tracker.sendEvent(QStringLiteral("PrintQueueSetup"), QStringLiteral("TestPageDidScan"),
                                      QStringLiteral("QZ Model 400 & 500+x"), 1);
                    break;
                case Third:
                    tracker.sendEvent(QStringLiteral("PrinterSearch"), QStringLiteral("192.168.1.20"),
                                      QStringLiteral("B\u00fcro 100% \u2615"), 0);
                    break;
                }
            }
            tracker.dispatch();
            EXPECT_EQ(clients.size() > clientsBefore, row.clientMade);
            if (row.arrived.isEmpty()) {
                sendMarkerAndWait();
            } else {
                EXPECT_TRUE(
                    test::pollUntil([&] { return ownEvents().size() >= std::size_t(row.arrived.size()); },
                                    std::chrono::seconds(60)))
                    << UsageCollectorRecord::describe(record.events()).toStdString();
                test::spinFor(std::chrono::milliseconds(500));
            }
        }
        const std::vector<UsageEvent> events = ownEvents();
        QStringList arrived;
        for (const UsageEvent &event : events) {
            if (event.label == QLatin1String("marker"))
                continue;
            // The start event's label (the program's version and the system's) is checked below.
            UsageEvent shown = event;
            if (shown.category == QLatin1String("Application"))
                shown.label.clear();
            arrived << shown.toString();
        }
        EXPECT_EQ(arrived, row.arrived) << UsageCollectorRecord::describe(events).toStdString();

        // What every hit of the tracker carries.
        const QString clientId = settings.objectForKey(QStringLiteral("usageTrackingClientID")).toString();
        for (const UsageEvent &event : events) {
            if (event.label == QLatin1String("marker"))
                continue;
            SCOPED_TRACE(event.toString().left(80).toStdString());
            EXPECT_EQ(event.hit.value(QStringLiteral("tid")), QStringLiteral("UA-%1-1").arg(rowNumber));
            EXPECT_EQ(event.hit.value(QStringLiteral("cid")), clientId);
            EXPECT_FALSE(QUuid::fromString(clientId).isNull());
            EXPECT_EQ(event.hit.value(QStringLiteral("an")), QStringLiteral("Pravon Production"));
            EXPECT_EQ(event.hit.value(QStringLiteral("aip")), QStringLiteral("1"));
            if (event.category == QLatin1String("Application")) {
                EXPECT_TRUE(event.label.startsWith(QLatin1String("AppID:"))) << event.label.toStdString();
            }
        }
        int malformed = -1;
        record.requests(&malformed);
        EXPECT_EQ(malformed, 0);
        for (const auto &c : clients)
            c->close();
        QDir(dir.filePath(QStringLiteral("cache"))).removeRecursively();
    }
}

} // namespace
} // namespace pravon
