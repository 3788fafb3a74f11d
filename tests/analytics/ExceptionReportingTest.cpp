// The kit's failure hooks: the uncaught-exception hook's installation over other terminate
// handlers, and the exception hits that uncaught exceptions and failed assertions make on every
// tracker of the shared client.
#include "analytics/kit/ITLKTracker.h"
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKClient.h"
#include "analytics/kit/TLKExceptionReporting.h"
#include "tests/analytics/RecordingKitLogger.h"

#include <gtest/gtest.h>
#include <thread>

namespace pravon {
namespace {

// A tracker that keeps what it is sent.
class KeepingTracker : public ITLKTracker {
public:
    void close() override { closed = true; }
    void sendActivity(const std::shared_ptr<TLKActivity> &a) override { hits.push_back(a); }
    void removePendingActivities() override {}
    void resetSessionImmediately(bool) override {}
    std::shared_ptr<TLKClient> client() const override { return client_.lock(); }
    std::shared_ptr<TLKConfig> config() override { return nullptr; }
    void setConfig(const std::shared_ptr<TLKConfig> &) override {}
    bool hasPendingActivities() const override { return false; }
    void dispatch() override {}
    void setClient(const std::shared_ptr<TLKClient> &c) override { client_ = c; }
    std::shared_ptr<TLKPipeline> keptPipeline() const override { return nullptr; }

    std::vector<std::shared_ptr<TLKActivity>> hits;
    bool closed = false;

private:
    std::weak_ptr<TLKClient> client_;
};

void otherHandler() { std::abort(); }
void yetAnotherHandler() { std::abort(); }

struct SharedClientWithTwoTrackers {
    SharedClientWithTwoTrackers() {
        TLKClient::resetSharedClient();
        client = TLKClient::sharedClient();
        client->addTracker(first);
        client->addTracker(second);
    }
    ~SharedClientWithTwoTrackers() {
        TLKAssertionHandler::setPostsAssertion(false, false);
        client->close();
        TLKClient::resetSharedClient();
    }
    std::shared_ptr<TLKClient> client;
    std::shared_ptr<KeepingTracker> first = std::make_shared<KeepingTracker>();
    std::shared_ptr<KeepingTracker> second = std::make_shared<KeepingTracker>();
};

// Enabling twice installs once; another handler installed in between becomes the one that
// disabling gives back; disabling while another handler is current changes nothing.
TEST(ExceptionReporting, UncaughtExceptionHookRemembersThePreviousHandler) {
    test::ScopedRecordingKitLogger log;
    const std::terminate_handler original = std::set_terminate(&otherHandler);
    TLKExceptionReporting::setTracksUnhandledExceptions(false); // never installed: nothing
    EXPECT_EQ(std::get_terminate(), &otherHandler);
    TLKExceptionReporting::setTracksUnhandledExceptions(true);
    TLKExceptionReporting::setTracksUnhandledExceptions(true);
    EXPECT_TRUE(TLKExceptionReporting::tracksUnhandledExceptions());
    EXPECT_EQ(log->linesContaining(QStringLiteral("Install uncaught assertion handler")).size(), 1);
    TLKExceptionReporting::setTracksUnhandledExceptions(false);
    EXPECT_EQ(std::get_terminate(), &otherHandler);

    TLKExceptionReporting::setTracksUnhandledExceptions(true);
    std::set_terminate(&yetAnotherHandler); // another component takes over
    TLKExceptionReporting::setTracksUnhandledExceptions(false);
    EXPECT_EQ(std::get_terminate(), &yetAnotherHandler);
    TLKExceptionReporting::setTracksUnhandledExceptions(true);
    EXPECT_TRUE(TLKExceptionReporting::tracksUnhandledExceptions());
    TLKExceptionReporting::setTracksUnhandledExceptions(false);
    EXPECT_EQ(std::get_terminate(), &yetAnotherHandler);
    std::set_terminate(original);
}

// An uncaught exception becomes one fatal hit on every tracker, and the client closes.
TEST(ExceptionReporting, UncaughtExceptionMakesAFatalHitAndClosesTheClient) {
    SharedClientWithTwoTrackers f;
    std::exception_ptr thrown;
    try {
        throw std::runtime_error("disk on fire");
    } catch (...) {
        thrown = std::current_exception();
    }
    TLKExceptionReporting::handleUncaughtException(*f.client, thrown);
    for (const auto &t : {f.first, f.second}) {
        ASSERT_EQ(t->hits.size(), 1u);
        EXPECT_EQ(t->hits[0]->activityType(), TLKActivity::Exception);
        EXPECT_EQ(t->hits[0]->exceptionDescription(), "disk on fire");
        EXPECT_TRUE(t->hits[0]->isExceptionFatal());
        EXPECT_TRUE(t->closed);
    }
    // A closed client makes no more hits.
    EXPECT_EQ(TLKExceptionReporting::createExceptionActivity(*f.client, QStringLiteral("x"), true), nullptr);
}

// A failed assertion on a thread with the kit's handler makes a hit naming the function, the
// file without folders and the line: non-fatal and the code goes on without raising; fatal and
// TLKAssertionFailure with raising. Without the handler nothing is reported and it throws.
TEST(ExceptionReporting, FailedAssertionsOnAThreadWithTheHandlerMakeHits) {
    struct Row {
        const char *name;
        bool installed;
        bool raise;
        bool reported;
        bool fatal;
        bool threw;
    };
    for (const Row &row : {Row{"reports and goes on", true, false, true, false, false},
                           Row{"reports and raises", true, true, true, true, true},
                           Row{"no handler", false, false, false, false, true}}) {
        SCOPED_TRACE(row.name);
        SharedClientWithTwoTrackers f;
        bool threw = false;
        bool wentOn = false;
        bool postsElsewhere = true;
        std::thread worker([&] {
            EXPECT_FALSE(TLKAssertionHandler::postsAssertion());
            if (row.installed)
                TLKAssertionHandler::setPostsAssertion(true, row.raise);
            std::thread([&] { postsElsewhere = TLKAssertionHandler::postsAssertion(); }).join();
            try {
                TLK_ASSERT(1 + 1 == 3, QStringLiteral("arithmetic"));
                wentOn = true;
            } catch (const TLKAssertionFailure &) {
                threw = true;
            }
            TLKAssertionHandler::setPostsAssertion(false, false);
            EXPECT_FALSE(TLKAssertionHandler::postsAssertion());
        });
        worker.join();
        EXPECT_FALSE(postsElsewhere);
        EXPECT_EQ(threw, row.threw);
        EXPECT_EQ(wentOn, !row.threw);
        for (const auto &t : {f.first, f.second}) {
            ASSERT_EQ(t->hits.size(), row.reported ? 1u : 0u);
            if (!row.reported)
                continue;
            const QString description = t->hits[0]->exceptionDescription();
            EXPECT_TRUE(description.startsWith(QStringLiteral("Assertion failure in operator()(), ExceptionReportingTest.cpp:")))
                << description.toStdString();
            EXPECT_EQ(t->hits[0]->isExceptionFatal(), row.fatal);
            EXPECT_FALSE(t->closed);
        }
    }
}

// A failed assertion in a method names the class and the method.
TEST(ExceptionReporting, MethodAssertionNamesClassAndMethod) {
    SharedClientWithTwoTrackers f;
    TLKAssertionHandler handler(false);
    handler.handleFailureInMethod(QStringLiteral("TLKQueue"), QStringLiteral("enqueue:"),
                                  QStringLiteral("/src/analytics/kit/TLKQueue.cpp"), 42, QStringLiteral("full"));
    ASSERT_EQ(f.first->hits.size(), 1u);
    EXPECT_EQ(f.first->hits[0]->exceptionDescription(), "Assertion failure in -[TLKQueue enqueue:], TLKQueue.cpp:42");
    EXPECT_FALSE(f.first->hits[0]->isExceptionFatal());
}

} // namespace
} // namespace pravon
