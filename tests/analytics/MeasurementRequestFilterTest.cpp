/*
 * Checks how a hit and a configuration become a URL request. Preparation leaves the given hit
 * alone and returns another, with gaps filled from the configuration and its default activity; the
 * request step also sets a queue time for stamped hits and chooses GET or POST by the length of
 * the encoded URL. The fixture sets the endpoint, tracking ID and client ID, and the tests change
 * single settings to see their effect. The last test runs a hit through the filter between two
 * queues.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKMeasurementRequestFilter.h"
#include "analytics/kit/TLKQueue.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/support/RunLoopWait.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace pravon {
namespace {

class MeasurementRequestFilter : public ::testing::Test {
protected:
    void SetUp() override {
        config->setURLStringEndPoint(QStringLiteral("http://127.0.0.1:9/collect"));
        config->setTrackingId(QStringLiteral("UA-1-1"));
        config->setClientId(QStringLiteral("client"));
        auto defaults = TLKActivity::create();
        defaults->setAppName(QStringLiteral("Pravon"));
        config->setDefaultActivity(defaults);
    }
    static std::shared_ptr<TLKActivity> event(const QString &label = QStringLiteral("l")) {
        return TLKActivity::eventActivity(QStringLiteral("c"), QStringLiteral("a"), label);
    }

    test::ScopedRecordingKitLogger log;
    // A copy of the Google Analytics settings, so protocol version and cache buster use are
    // already set when SetUp adds the rest.
    std::shared_ptr<TLKConfig> config =
        TLKConfig::configByAddingPropertiesFromConfig(*TLKConfig::googleAnalyticsConfig());
};

TEST_F(MeasurementRequestFilter, PreparationFillsWhatTheHitLacks) {
    auto plain = event();
    auto own = event();
    own->setTrackingId(QStringLiteral("UA-9-9"));
    own->setAppName(QStringLiteral("Other"));
    auto preparedPlain = TLKMeasurementRequestFilter::preparedActivityForActivity(plain, *config);
    auto preparedOwn = TLKMeasurementRequestFilter::preparedActivityForActivity(own, *config);
    EXPECT_EQ(preparedPlain->trackingId(), "UA-1-1");
    EXPECT_EQ(preparedPlain->clientId(), "client");
    EXPECT_EQ(preparedPlain->protocolVersion(), 1);
    EXPECT_EQ(preparedPlain->appName(), "Pravon");
    EXPECT_EQ(preparedOwn->trackingId(), "UA-9-9");
    EXPECT_EQ(preparedOwn->appName(), "Other");
    EXPECT_TRUE(plain->trackingId().isNull()); // the given hit is never changed
    EXPECT_FALSE(plain->cacheBuster().isValid());

    // A fresh cache buster on every preparation; none without the setting.
    const double start = TLKActivity::currentTimestamp();
    // Timestamps are in seconds: this waits for over 3 ms, so the two preparations happen at
    // different times.
    ASSERT_TRUE(test::pollUntil([&] { return TLKActivity::currentTimestamp() - start > 0.003; }));
    auto again = TLKMeasurementRequestFilter::preparedActivityForActivity(plain, *config);
    EXPECT_NE(again->cacheBuster(), preparedPlain->cacheBuster());
    config->setShouldUseCacheBuster(false);
    EXPECT_FALSE(TLKMeasurementRequestFilter::preparedActivityForActivity(own, *config)->cacheBuster().isValid());
}

TEST_F(MeasurementRequestFilter, QueueTimeFromTheTimeStamp) {
    // Queue time is the distance between time stamp and now in milliseconds, whichever side the
    // stamp lies on: 1.5 s ago gives 1500, 20 s ahead gives 20000 and a warning about the clock.
    const struct {
        const char *name;
        double age; // seconds before now; negative: in the future
        std::uint64_t expected;
        bool warns;
    } cases[] = {{"1.5 s ago", 1.5, 1500, false}, {"20 s ahead", -20.0, 20000, true}};
    for (const auto &c : cases) {
        log->clear();
        auto hit = event();
        hit->setTimestamp(TLKActivity::currentTimestamp() - c.age);
        auto prepared = TLKMeasurementRequestFilter::URLRequestForActivity(hit, *config);
        ASSERT_TRUE(prepared.request) << c.name;
        // The clock moves on while the test runs: allow for a slow machine in that direction.
        const std::uint64_t q = prepared.actualActivity->queueTime();
        // A past stamp drifts further away as the test runs and a future one comes nearer, so q
        // must lie in 1500 to 11499 or in 10001 to 20000.
        if (c.age > 0) {
            EXPECT_GE(q, c.expected) << c.name;
            EXPECT_LT(q, c.expected + 10000) << c.name;
        } else {
            EXPECT_LE(q, c.expected) << c.name;
            EXPECT_GT(q + 10000, c.expected) << c.name;
        }
        EXPECT_EQ(log->linesContaining("It seems user has changed system time").size(), c.warns ? 1 : 0) << c.name;
        // The queue time belongs to the activity returned with the request and is not written back
        // to the hit.
        EXPECT_FALSE(hit->valueForProperty(QStringLiteral("queueTime")).isValid()) << c.name;
    }
    auto unstamped = TLKMeasurementRequestFilter::URLRequestForActivity(event(), *config);
    EXPECT_FALSE(unstamped.actualActivity->valueForProperty(QStringLiteral("queueTime")).isValid());
}

TEST_F(MeasurementRequestFilter, MethodFollowsTheURLLength) {
    // The cache buster goes into the GET query but not the POST body, so leaving it on would make
    // the two lengths and texts differ.
    config->setShouldUseCacheBuster(false);
    config->setURLConnectionTimeout(7);
    // No URL fits a limit of 0, which forces POST and exposes the encoded query as the body.
    config->setMaxEncodedMeasurementURLLength(0);
    auto hit = event(QString(300, u'x'));
    const auto post = TLKMeasurementRequestFilter::URLRequestForActivity(hit, *config);
    ASSERT_TRUE(post.request);
    EXPECT_EQ(post.request->method, "POST");
    EXPECT_EQ(post.request->url.toString(), config->URLStringEndPoint());
    EXPECT_EQ(post.request->timeoutInterval, 7.0);
    // The 1 is the question mark between endpoint and query. The endpoint has 26 characters, so a
    // body of 400 bytes would give 427.
    const qsizetype getLength = config->URLStringEndPoint().size() + 1 + post.request->body.size();

    // The limit is inclusive: a URL of exactly this length still goes as GET, and lowering the
    // limit by one turns it into POST.
    config->setMaxEncodedMeasurementURLLength(std::uint64_t(getLength));
    const auto get = TLKMeasurementRequestFilter::URLRequestForActivity(hit, *config);
    EXPECT_EQ(get.request->method, "GET");
    EXPECT_EQ(get.request->url.toString(QUrl::FullyEncoded).size(), getLength);
    EXPECT_TRUE(get.request->body.isEmpty());
    EXPECT_EQ(get.request->url.query(QUrl::FullyEncoded).toUtf8(), post.request->body);

    config->setMaxEncodedMeasurementURLLength(std::uint64_t(getLength - 1));
    EXPECT_EQ(TLKMeasurementRequestFilter::URLRequestForActivity(hit, *config).request->method, "POST");
}

TEST_F(MeasurementRequestFilter, PostBodyCarriesNoCacheBuster) {
    config->setMaxEncodedMeasurementURLLength(0);
    const auto post = TLKMeasurementRequestFilter::URLRequestForActivity(event(), *config);
    ASSERT_TRUE(post.request);
    EXPECT_FALSE(QUrlQuery(QString::fromUtf8(post.request->body)).hasQueryItem(QStringLiteral("z")));
    config->setMaxEncodedMeasurementURLLength(2000);
    const auto get = TLKMeasurementRequestFilter::URLRequestForActivity(event(), *config);
    EXPECT_TRUE(get.request->url.query().endsWith(QStringLiteral("&z=") +
                                                  get.actualActivity->cacheBuster().toString()));
}

TEST_F(MeasurementRequestFilter, MissingClientIdGivesNoRequest) {
    // The fixture sets no parent and the hit has no client ID, so nothing else supplies one.
    config->removeValueForProperty(QStringLiteral("clientId"));
    const auto prepared = TLKMeasurementRequestFilter::URLRequestForActivity(event(), *config);
    EXPECT_FALSE(prepared.request);
    ASSERT_TRUE(prepared.error);
    EXPECT_EQ(prepared.error->code, -102);
    EXPECT_EQ(log->linesContaining("Cannot prepare NSURLRequest").size(), 1);
}

TEST_F(MeasurementRequestFilter, AsAFilterTurnsHitsIntoRequests) {
    auto in = TLKQueue::queue(), out = TLKQueue::queue();
    auto filter = TLKMeasurementRequestFilter::create(in, out);
    filter->setConfig(config);
    in->enqueueObject(codingVariant(event()));
    // The result need not be there right after enqueueing, and peekObject below needs an object in
    // the queue.
    ASSERT_TRUE(test::spinUntil([&] { return out->count() == 1; }));
    EXPECT_EQ(out->peekObject().value<TLKURLRequest>().method, "GET");
    filter->close();
}

} // namespace
} // namespace pravon
