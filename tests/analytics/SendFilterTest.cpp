/*
 * Runs the send filter against a local HTTP server and checks three things: whether the hit leaves
 * the input queue, whether it reaches the output queue, and which error the completion block gets.
 * Enqueueing a hit starts a run; a hit kept after a failure is tried again with execute(). The
 * work is asynchronous, so tests wait until the block has added to the shared list of outcomes
 * before they check anything.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKQueue.h"
#include "analytics/kit/TLKSendMeasurementActivityFilter.h"
#include "platform/net/URLError.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/analytics/WithoutProxySettings.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::HTTPScriptedResponse;
using test::HTTPTestServer;

// One call of the completion block; an empty error means that the filter finished with the hit.
struct SendOutcome {
    QVariant output;
    std::optional<Error> error;
};

// The proxy guard and the recording logger are declared first, so both are in force before the
// server and the queues exist and are lifted after those are gone.
class SendFilter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }

    // Points the stock configuration at the given endpoint, so hits go to the test server. The
    // client ID is required: without it no request can be prepared, as the "no client id" case
    // shows.
    std::shared_ptr<TLKConfig> configFor(const QString &endpoint) {
        auto config = TLKConfig::configByAddingPropertiesFromConfig(*TLKConfig::googleAnalyticsConfig());
        config->setURLStringEndPoint(endpoint);
        config->setTrackingId(QStringLiteral("UA-1-1"));
        config->setClientId(QStringLiteral("client"));
        return config;
    }
    // The completion block captures the fixture, so a filter made here must not outlive the test.
    std::shared_ptr<TLKSendMeasurementActivityFilter> makeFilter(const std::shared_ptr<TLKConfig> &config) {
        auto filter = TLKSendMeasurementActivityFilter::create(input, output);
        filter->setConfig(config);
        filter->setCompletionBlock([this](TLKQueueFilter &, const QVariant &out, const std::optional<Error> &e) {
            outcomes.push_back({out, e});
        });
        return filter;
    }
    static std::shared_ptr<TLKActivity> hit(const QString &label = QStringLiteral("l")) {
        auto h = TLKActivity::eventActivity(QStringLiteral("cat"), QStringLiteral("act"), label);
        // The hit carries the moment of its creation, so that the queue time sent with it can grow
        // between two attempts.
        h->setTimestamp(TLKActivity::currentTimestamp());
        return h;
    }

    test::WithoutProxySettings noProxy;
    test::ScopedRecordingKitLogger log;
    HTTPTestServer server;
    std::shared_ptr<TLKQueue> input = TLKQueue::queue();
    std::shared_ptr<TLKQueue> output = TLKQueue::queue();
    std::vector<SendOutcome> outcomes;
};

TEST_F(SendFilter, IgnoringProcessErrorsFollowsTheKitsBooleanForm) {
    // A failure to reach the server stops the filter unless the configuration says to ignore it.
    const struct {
        // An invalid variant stands for a setting that was never made. Strings are read as
        // booleans, so "0" stops like the number 0, and "1" or "yes" lets the filter go on.
        QVariant value;
        bool stops;
    } cases[] = {
        {QVariant(), true},
        {QStringLiteral("no"), true},
        {QStringLiteral("false"), true},
        {QStringLiteral("0"), true},
        {QStringLiteral("yes"), false},
        {QStringLiteral("1"), false},
        {true, false},
        {0, true},
    };
    for (const auto &c : cases) {
        auto config = configFor(server.url(QStringLiteral("/collect")).toString());
        config->setValue(c.value, TLKSendMeasurementActivityFilter::IgnoresProcessErrorsKey);
        auto filter = makeFilter(config);
        bool stop = false;
        // Calls the handler directly, without a hit or a request. Since stop begins as false, a
        // true can come only from the handler.
        filter->proceedErrorHandler()(Error(TLKQueueFilter::ErrorDomain, TLKSendMeasurementActivityFilter::SendFailedError),
                                      &stop);
        EXPECT_EQ(stop, c.stops) << c.value.toString().toStdString();
    }
}

TEST_F(SendFilter, OptedOutFilterSendsNothingAndKeepsTheHit) {
    bool optedOut = true;
    auto filter = makeFilter(configFor(server.url(QStringLiteral("/collect")).toString()));
    // The check reads the local variable by reference, so changing that variable below is enough
    // to opt in again.
    filter->setOptOutCheck([&] { return optedOut; });
    input->enqueueObject(codingVariant(hit()));
    ASSERT_TRUE(test::spinUntil([&] { return !outcomes.empty(); }));
    ASSERT_TRUE(outcomes[0].error);
    EXPECT_EQ(outcomes[0].error->code, TLKSendMeasurementActivityFilter::OptedOutError);
    EXPECT_EQ(input->count(), 1u);
    EXPECT_TRUE(server.requests().isEmpty());
    optedOut = false;
    // The hit is still queued and nothing new is enqueued, so the second run has to be started by
    // hand.
    filter->execute();
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 2; }));
    EXPECT_FALSE(outcomes[1].error);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(input->isEmpty());
}

TEST_F(SendFilter, AnswersDecideWhetherTheHitIsDone) {
    HTTPTestServer closed; // started and stopped: its port refuses connections
    ASSERT_TRUE(closed.start());
    // Taken while the server is still running, so that it holds the port the server was listening
    // on.
    const QUrl closedURL = closed.url(QStringLiteral("/collect"));
    closed.stop();

    const struct {
        const char *name;
        std::optional<HTTPScriptedResponse> answer; // none: the closed port
        bool forwarded;
        // The value -1 skips both error checks further down, as a 200 needs neither.
        int statusInError; // of the -201 the proceed handler sees; 0: an underlying error
    } cases[] = {
        {"200", HTTPScriptedResponse::status_(200), true, -1},
        {"404", HTTPScriptedResponse::status_(404), true, 404},
        {"503", HTTPScriptedResponse::status_(503), true, 503},
        {"closed port", std::nullopt, false, 0},
    };
    for (const auto &c : cases) {
        // A forwarded hit stays in the output queue and would spoil the next case's count of one.
        // The queues are emptied before the new filter is attached.
        input->dequeueAllObjects();
        output->dequeueAllObjects();
        outcomes.clear();
        server.clearScript();
        server.clearRequests();
        if (c.answer)
            server.route("/collect", *c.answer);
        auto filter = makeFilter(configFor((c.answer ? server.url(QStringLiteral("/collect")) : closedURL).toString()));
        std::vector<Error> judged;
        // Wraps the filter's own handler: errors are noted and then passed on, so the decision
        // stays the same. This must be in place before the enqueue, which starts the run.
        const auto handler = filter->proceedErrorHandler();
        filter->setProceedErrorHandler([&, handler](const Error &e, bool *stop) {
            judged.push_back(e);
            handler(e, stop);
        });
        auto sent = hit();
        input->enqueueObject(codingVariant(sent));
        ASSERT_TRUE(test::spinUntil([&] { return !outcomes.empty(); })) << c.name;
        // An answer from the server, even 404 or 503, finishes the hit: no error, input empty, one
        // object in the output. With the port closed there is no answer, so the hit stays in the
        // input.
        EXPECT_EQ(!outcomes[0].error, c.forwarded) << c.name;
        EXPECT_EQ(input->isEmpty(), c.forwarded) << c.name;
        EXPECT_EQ(output->count(), c.forwarded ? 1u : 0u) << c.name;
        if (c.forwarded) {
            // The prepared hit travels on, not the one taken from the queue.
            auto prepared = codingObjectCast<TLKActivity>(output->peekObject());
            ASSERT_TRUE(prepared) << c.name;
            EXPECT_NE(prepared.get(), sent.get()) << c.name;
            EXPECT_TRUE(prepared->cacheBuster().isValid()) << c.name;
            ASSERT_EQ(server.requests().size(), 1) << c.name;
            // The first 9 characters are "/collect?", so what remains is the bare query string.
            EXPECT_EQ(QUrlQuery(server.requests()[0].target.mid(9)).queryItemValue("ec"), "cat") << c.name;
        }
        if (c.statusInError > 0) {
            // A 404 or 503 does reach the handler as a failed send with the status in its user
            // info, yet the completion block reports no error, because the handler let the hit
            // pass.
            ASSERT_EQ(judged.size(), 1u) << c.name;
            EXPECT_EQ(judged[0].code, TLKSendMeasurementActivityFilter::SendFailedError) << c.name;
            EXPECT_EQ(judged[0]
                          .userInfo.value(TLKSendMeasurementActivityFilter::HTTPResponseKey)
                          .toMap()
                          .value("statusCode")
                          .toInt(),
                      c.statusInError)
                << c.name;
        } else if (c.statusInError == 0) {
            ASSERT_TRUE(outcomes[0].error) << c.name;
            EXPECT_EQ(outcomes[0].error->code, TLKSendMeasurementActivityFilter::SendFailedError) << c.name;
            EXPECT_TRUE(outcomes[0].error->underlyingError().has_value()) << c.name;
        }
        // The next case makes another filter on the same input queue, so this one has to stop
        // listening first.
        filter->close();
    }
}

TEST_F(SendFilter, ServerThatNeverAnswersTimesOutAndTheHitIsSentAgainLater) {
    HTTPScriptedResponse stall;
    // The server accepts the request and then stays silent, so the connection timeout is what ends
    // the send.
    stall.stall = true;
    server.route("/collect", stall);
    auto config = configFor(server.url(QStringLiteral("/collect")).toString());
    config->setURLConnectionTimeout(0.5);
    auto filter = makeFilter(config);
    input->enqueueObject(codingVariant(hit()));
    ASSERT_TRUE(test::spinUntil([&] { return !outcomes.empty(); }));
    ASSERT_TRUE(outcomes[0].error);
    // The outer error says that the send failed; the timeout itself is found one level down.
    EXPECT_EQ(outcomes[0].error->underlyingError()->code, URLError::TimedOut);
    EXPECT_EQ(input->count(), 1u);

    server.route("/collect", HTTPScriptedResponse::status_(200));
    // The send that must succeed gets as long as a loaded machine may need.
    config->setURLConnectionTimeout(60);
    // Nothing new is enqueued, so the kept hit needs an explicit run, which uses the new timeout
    // set on the configuration the filter already has.
    filter->execute();
    ASSERT_TRUE(test::spinUntil([&] { return outcomes.size() == 2; }));
    EXPECT_FALSE(outcomes[1].error);
    EXPECT_TRUE(input->isEmpty());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const QUrlQuery first(QString::fromUtf8(requests[0].target.mid(9)));
    const QUrlQuery second(QString::fromUtf8(requests[1].target.mid(9)));
    // Both requests carry the same hit but are prepared separately. The cache buster z is new each
    // time, and the queue time qt has grown by at least the wait for the first timeout.
    EXPECT_NE(first.queryItemValue("z"), second.queryItemValue("z"));
    EXPECT_GT(second.queryItemValue("qt").toLongLong(), first.queryItemValue("qt").toLongLong());
    filter->close();
}

// A hit that will not be sent must not block the queue: it moves to the output without an error,
// and a log line is the trace of what happened.
TEST_F(SendFilter, HitsThatCannotBeSentAreForwardedWithoutARequest) {
    const struct {
        const char *name;
        std::function<void(TLKConfig &)> change;
        const char *logged;
    } cases[] = {
        {"dry run", [](TLKConfig &c) { c.setDryRun(true); }, "Simulate success response"},
        {"no client id", [](TLKConfig &c) { c.removeValueForProperty("clientId"); }, "Cannot prepare NSURLRequest"},
        {"unsupported scheme",
         [](TLKConfig &c) { c.setURLStringEndPoint(QStringLiteral("ftp://127.0.0.1/collect")); },
         "Can not handle URL request"},
    };
    for (const auto &c : cases) {
        outcomes.clear();
        // Each case expects its fragment exactly once, so lines from the case before must be gone.
        log->clear();
        output->dequeueAllObjects();
        auto config = configFor(server.url(QStringLiteral("/collect")).toString());
        c.change(*config);
        auto filter = makeFilter(config);
        input->enqueueObject(codingVariant(hit()));
        ASSERT_TRUE(test::spinUntil([&] { return !outcomes.empty(); })) << c.name;
        EXPECT_FALSE(outcomes[0].error) << c.name;
        EXPECT_TRUE(input->isEmpty()) << c.name;
        EXPECT_EQ(output->count(), 1u) << c.name;
        EXPECT_EQ(log->linesContaining(c.logged).size(), 1) << c.name;
        filter->close();
    }
    // Checked once at the end: no case clears the server's requests, so a request from any of the
    // three would still be here.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SendFilter, IgnoringProcessErrorsForwardsAFailedSend) {
    HTTPTestServer closed;
    ASSERT_TRUE(closed.start());
    const QString endpoint = closed.url(QStringLiteral("/collect")).toString();
    closed.stop();
    auto config = configFor(endpoint);
    // The sole difference from the closed port case above, where the hit stays queued. Here the
    // handler does not stop the filter, so the refused connection ends without an error and the
    // hit leaves the input.
    config->setValue(true, TLKSendMeasurementActivityFilter::IgnoresProcessErrorsKey);
    auto filter = makeFilter(config);
    input->enqueueObject(codingVariant(hit()));
    ASSERT_TRUE(test::spinUntil([&] { return !outcomes.empty(); }));
    EXPECT_FALSE(outcomes[0].error);
    EXPECT_TRUE(input->isEmpty());
    filter->close();
}

TEST_F(SendFilter, CancelDuringASendKeepsTheHitAndReleaseCallsNothing) {
    HTTPScriptedResponse stall;
    stall.stall = true;
    server.route("/collect", stall);
    auto filter = makeFilter(configFor(server.url(QStringLiteral("/collect")).toString()));
    input->enqueueObject(codingVariant(hit()));
    // Waits until the request has reached the server, so that the cancel meets a send that is
    // really under way and, because of the stall, cannot finish first.
    ASSERT_TRUE(test::pollUntil([&] { return filter->isSending() && server.requests().size() == 1; }));
    filter->cancel();
    ASSERT_TRUE(test::spinUntil([&] { return !outcomes.empty(); }));
    ASSERT_TRUE(outcomes[0].error);
    EXPECT_EQ(outcomes[0].error->code, TLKQueueFilter::UserCancelledCode);
    EXPECT_EQ(input->count(), 1u);
    // Cancelling ends this send only; closing ends the filter.
    filter->close();
    // Closing may take effect later, so the test waits for the run to end before it looks at the
    // queue again.
    ASSERT_TRUE(test::spinUntil([&] { return !filter->isExecuting(); }));
    EXPECT_FALSE(filter->isSending());
    EXPECT_EQ(input->count(), 1u);
    // Otherwise the request of the cancelled send would already satisfy the wait for one request
    // below. The stalling route stays in place.
    server.clearRequests();

    // A filter released while it sends: the send ends without any call.
    bool called = false;
    {
        // No queues are needed, because sendActivity is called directly. The test's only reference
        // ends with this block, while the server is still holding back its answer.
        auto other = TLKSendMeasurementActivityFilter::create(nullptr, nullptr);
        other->setConfig(configFor(server.url(QStringLiteral("/collect")).toString()));
        other->sendActivity(hit(), [&](TLKQueueFilter &, const std::shared_ptr<TLKActivity> &,
                                       const std::optional<Error> &) { called = true; });
        ASSERT_TRUE(other->isSending());
        ASSERT_TRUE(test::pollUntil([&] { return server.requests().size() == 1; }));
    }
    // A call that must not happen gives nothing to wait for, so the loop runs for a fixed time in
    // which a late one could still arrive.
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace pravon
