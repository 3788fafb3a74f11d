// The store-link search against a loopback HTTP server standing in for the store's search
// service: the first usable link of an answer (web links only), home pages that never search,
// the URLs kept by pattern, at most two searches at once, and cancel(): no block of a cancelled
// search, and no wait without bound for a search that cancellation cannot reach.
#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"
#include "tests/websetup/applinks/ReminderItemFixture.h"
#include "websetup/applinks/TVKAppLinkSearcher.h"
#include "websetup/applinks/TVKStoreAppSearchOperation.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pravon {
namespace {

using test::HTTPScriptedResponse;
using test::HTTPTestServer;
using test::ReminderItemFixture;

QByteArray answer(const QJsonArray &results) {
    return QJsonDocument(QJsonObject{{QStringLiteral("resultCount"), results.size()},
                                     {QStringLiteral("results"), results}})
        .toJson();
}

QJsonObject track(const QString &url) {
    return QJsonObject{{QStringLiteral("trackName"), QStringLiteral("App")},
                       {QStringLiteral("trackViewUrl"), url}};
}

TEST(StoreAppSearchAnswer, TheFirstUsableWebLinkIsTaken) {
    const QString https = QStringLiteral("https://store.example/app/id1");
    const QString http = QStringLiteral("http://store.example/app/id2");
    const struct {
        const char *name;
        QByteArray body;
        QString expected; // empty: no URL
    } cases[] = {
        {"first result", answer({track(https), track(http)}), https},
        {"first without trackViewUrl, second with", answer({QJsonObject{{"trackName", "A"}}, track(http)}),
         http},
        {"non-object and empty link skipped", answer({QJsonValue(3), track(QString()), track(https)}), https},
        {"javascript link refused, next taken", answer({track("javascript:alert(1)"), track(https)}), https},
        {"only a javascript link", answer({track("javascript:alert(document.cookie)")}), {}},
        {"file link refused", answer({track("file:///etc/passwd")}), {}},
        {"custom scheme refused", answer({track("appstore-handler://open?id=1")}), {}},
        {"web link without a host", answer({track("https:///path")}), {}},
        {"user information before the host refused, next taken",
         answer({track("https://store.example@evil.example/app"), track(https)}), https},
        {"user and password before the host", answer({track("https://store.example:x@evil.example/")}), {}},
        {"empty user information", answer({track("https://@evil.example/")}), {}},
        {"link that is no URL", answer({track("http://exa mple.com/%zz")}), {}},
        {"empty results", answer({}), {}},
        {"results not an array", R"({"results":{"trackViewUrl":"https://store.example/"}})", {}},
        {"top level an array", R"([{"trackViewUrl":"https://store.example/"}])", {}},
        {"not JSON", "<html>busy</html>", {}},
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> url = TVKStoreAppSearchOperation::parseResponceData(c.body);
        if (c.expected.isEmpty())
            EXPECT_FALSE(url) << c.name << ": " << (url ? url->toString().toStdString() : "");
        else
            EXPECT_EQ(url.value_or(QUrl()).toString(), c.expected) << c.name;
    }
}

class AppLinkSearcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }

    QUrl searchURL(const QString &term) const { return server.url(QStringLiteral("/search?term=") + term); }
    // Asks for the item's link; the block counts its calls.
    void search(const TVKReminderItemRef &item, int *calls) {
        searcher->searchForItemLink(item, [calls, item](const TVKReminderItemRef &got) {
            EXPECT_EQ(got, item);
            EXPECT_TRUE(RunLoop::isMainThread());
            ++*calls;
        });
    }
    int requestsFor(const QString &term) const {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.target.endsWith("term=" + term.toUtf8()) ? 1 : 0;
        return n;
    }

    HTTPTestServer server;
    ReminderItemFixture items;
    std::shared_ptr<TVKAppLinkSearcher> searcher = std::make_shared<TVKAppLinkSearcher>();
};

TEST_F(AppLinkSearcherTest, AStoreAnswerGivesTheItemItsLinkAndARefusedLinkGivesNone) {
    server.setHandler([](const test::HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
        if (request.target.endsWith("term=printing"))
            return HTTPScriptedResponse::ok(answer({QJsonObject{}, track("https://store.example/printing")}),
                                            "application/json");
        if (request.target.endsWith("term=evil"))
            return HTTPScriptedResponse::ok(answer({track("javascript:location='https://evil.example/'")}),
                                            "application/json");
        return HTTPScriptedResponse::status_(500, "{}");
    });
    const TVKReminderItemRef printing = items.storeItem(QStringLiteral("Printing"), searchURL("printing"));
    const TVKReminderItemRef evil = items.storeItem(QStringLiteral("Evil"), searchURL("evil"));
    int printingCalls = 0, evilCalls = 0;
    search(printing, &printingCalls);
    search(evil, &evilCalls);
    EXPECT_EQ(printingCalls + evilCalls, 0) << "a search answers later, on the main queue";
    ASSERT_TRUE(test::spinUntil([&] { return printingCalls == 1 && evilCalls == 1; }));
    EXPECT_EQ(searcher->homePageURLForItem(*printing), QUrl("https://store.example/printing"));
    EXPECT_TRUE(searcher->homePageURLForItem(*evil).isEmpty());
    EXPECT_EQ(requestsFor("printing"), 1);
    EXPECT_EQ(requestsFor("evil"), 1);
}

TEST_F(AppLinkSearcherTest, HomePagesAndItemsWithoutPatternAnswerAtOnceWithoutASearch) {
    const TVKReminderItemRef both = items.item(
        QStringLiteral("Both"), {{TVKReminderItem::AppHomePageKey, QStringLiteral("https://qz.example/both")},
                                 {TVKReminderItem::AppStoreSearchPatternKey, searchURL("both").toString()}});
    const TVKReminderItemRef badHome =
        items.homePageItem(QStringLiteral("Bad"), QStringLiteral("http://exa mple/%zz"));
    const TVKReminderItemRef neither = items.itemWithoutContent(QStringLiteral("Neither"));
    for (const TVKReminderItemRef &item : {both, badHome, neither}) {
        int calls = 0;
        search(item, &calls);
        EXPECT_EQ(calls, 1) << item->applicationName().toStdString() << ": called before returning";
    }
    EXPECT_EQ(searcher->homePageURLForItem(*both), QUrl("https://qz.example/both"));
    EXPECT_TRUE(searcher->homePageURLForItem(*badHome).isEmpty()) << "a home page that is no URL";
    EXPECT_TRUE(searcher->homePageURLForItem(*neither).isEmpty());
    EXPECT_EQ(searcher->pendingSearchCount(), 0) << "no search was queued";
    // A store item searched after them: its request is the first and only one the server sees.
    server.route("/search", HTTPScriptedResponse::ok(answer({track("https://store.example/after")})));
    int afterCalls = 0;
    search(items.storeItem(QStringLiteral("After"), searchURL("after")), &afterCalls);
    ASSERT_TRUE(test::spinUntil([&] { return afterCalls == 1; }));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(requestsFor("after"), 1) << "the home-page items searched nothing";
}

TEST_F(AppLinkSearcherTest, AFoundURLIsKeptByPatternAndAFailedSearchIsRepeated) {
    std::atomic<int> failing{1};
    server.setHandler([&](const test::HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
        if (request.target.endsWith("term=flaky") && failing.fetch_sub(1) > 0)
            return HTTPScriptedResponse::ok("not json yet", "text/plain");
        return HTTPScriptedResponse::ok(answer({track("https://store.example/" + request.target.right(5))}),
                                        "application/json");
    });
    const TVKReminderItemRef first = items.storeItem(QStringLiteral("First"), searchURL("found"));
    const TVKReminderItemRef sameText = items.storeItem(QStringLiteral("Same pattern"), searchURL("found"));
    int calls = 0;
    search(first, &calls);
    ASSERT_TRUE(test::spinUntil([&] { return calls == 1; }));
    int again = 0;
    search(sameText, &again);
    EXPECT_EQ(again, 1) << "a known pattern answers at once";
    EXPECT_EQ(searcher->homePageURLForItem(*sameText), QUrl("https://store.example/found"));
    EXPECT_EQ(requestsFor("found"), 1);

    const TVKReminderItemRef flaky = items.storeItem(QStringLiteral("Flaky"), searchURL("flaky"));
    int flakyCalls = 0;
    search(flaky, &flakyCalls);
    ASSERT_TRUE(test::spinUntil([&] { return flakyCalls == 1; })) << "a failed search still calls its block";
    EXPECT_TRUE(searcher->homePageURLForItem(*flaky).isEmpty());
    search(flaky, &flakyCalls);
    EXPECT_EQ(flakyCalls, 1) << "a failed pattern is searched again, later";
    ASSERT_TRUE(test::spinUntil([&] { return flakyCalls == 2; }));
    EXPECT_EQ(searcher->homePageURLForItem(*flaky), QUrl("https://store.example/flaky"));
    EXPECT_EQ(requestsFor("flaky"), 2);
}

TEST_F(AppLinkSearcherTest, AtMostTwoSearchesRunAtOnceAndTheSamePatternTwiceSearchesTwice) {
    std::atomic<bool> release{false};
    server.setHandler([&](const test::HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
        HTTPScriptedResponse response =
            HTTPScriptedResponse::ok(answer({track("https://store.example/" + request.target.right(1))}));
        response.holdUntil = [&] { return release.load(); };
        return response;
    });
    QList<TVKReminderItemRef> all;
    for (const char *term : {"a", "b", "c", "c"})
        all << items.storeItem(QString::fromLatin1(term), searchURL(QString::fromLatin1(term)));
    int calls[4] = {};
    for (int i = 0; i < 4; ++i)
        search(all[i], &calls[i]);
    ASSERT_TRUE(server.waitForRequests(2));
    // Held answers keep two searches running; the other two must wait for a slot.
    test::spinFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(searcher->pendingSearchCount(), 4);
    release = true;
    ASSERT_TRUE(test::spinUntil([&] { return calls[0] + calls[1] + calls[2] + calls[3] == 4; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(calls[i], 1) << i;
    EXPECT_EQ(requestsFor("c"), 2) << "a pattern asked again before its first search ended";
    EXPECT_EQ(searcher->homePageURLForItem(*all[3]), QUrl("https://store.example/c"));
}

TEST_F(AppLinkSearcherTest, ACancelledSearchNeverCallsItsBlock) {
    std::atomic<bool> release{false};
    server.setHandler([&](const test::HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
        HTTPScriptedResponse response = HTTPScriptedResponse::ok(answer({track("https://store.example/x")}));
        response.holdUntil = [&] { return release.load(); };
        return response;
    });
    int calls = 0;
    const TVKReminderItemRef held = items.storeItem(QStringLiteral("Held"), searchURL("held"));
    search(held, &calls);
    ASSERT_TRUE(server.waitForRequests(1));
    searcher->cancel();
    EXPECT_EQ(searcher->pendingSearchCount(), 0) << "a search the cancellation reaches has ended";
    release = true;
    // The held answer is written now, unless the cancellation closed its connection; either way
    // the connection ends, and a search still listening would have had its answer.
    ASSERT_TRUE(test::pollUntil([&] { return server.openConnectionCount() == 0; }));
    test::spinFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(searcher->homePageURLForItem(*held).isEmpty());
}

// A transport whose opening does not return until released: a search that cancellation cannot
// reach, as one blocked in resolving an unreachable host's name.
class StuckStreamProvider : public IVKHTTPStreamProvider {
public:
    class Stream : public IVKHTTPStream {
    public:
        explicit Stream(StuckStreamProvider &owner) : owner_(owner) {}
        Status openInRunLoop(const std::shared_ptr<RunLoop> &, Seconds,
                             const std::function<bool()> &) override {
            std::unique_lock lock(owner_.mutex);
            ++owner_.opened;
            owner_.changed.notify_all();
            owner_.changed.wait_for(lock, std::chrono::seconds(90), [this] { return owner_.released; });
            return Error(QStringLiteral("test"), 1);
        }
        void close() override {}
        VKHTTPStreamDelegate *delegate() const override { return delegate_; }
        void setDelegate(VKHTTPStreamDelegate *delegate) override { delegate_ = delegate; }
        std::optional<VKHTTPHeaderFields> responseHeader() const override { return std::nullopt; }
        std::optional<int> statusCode() const override { return std::nullopt; }
        std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest() const override {
            return nullptr;
        }
        Seconds minimumConnectionTimeout() const override { return Seconds(1.0); }
        bool canBeInterrupted() const override { return false; }

    private:
        StuckStreamProvider &owner_;
        VKHTTPStreamDelegate *delegate_ = nullptr;
    };

    void startResolving() override {}
    void cancelResolving() override {}
    IVKHTTPStreamRef streamForRequest(const VKHTTPMessageRef &) override {
        return std::make_shared<Stream>(*this);
    }
    bool isResolved() const override { return true; }
    bool isResolvingCompleted() const override { return true; }
    std::optional<Error> resolvingError() const override { return std::nullopt; }

    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool waitForOpened(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return opened >= n; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int opened = 0;
    bool released = false;
};

TEST_F(AppLinkSearcherTest, CancelWaitsForAStuckSearchOnlyUpToItsLimit) {
    // Outlives the searcher's queue thread, which may still be inside it when the test ends.
    static auto stuck = std::make_shared<StuckStreamProvider>();
    searcher->setStreamProvider(stuck);
    searcher->setCancelWaitLimit(Seconds(1.0));
    int calls = 0;
    search(items.storeItem(QStringLiteral("Stuck"), searchURL("stuck")), &calls);
    ASSERT_TRUE(stuck->waitForOpened(1));

    const auto start = RunLoop::Clock::now();
    searcher->cancel();
    const auto waited = RunLoop::Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "it did wait for the running search";
    EXPECT_LT(waited, std::chrono::seconds(20)) << "and gave up on it";
    EXPECT_EQ(searcher->pendingSearchCount(), 1);

    // Later searches do not queue behind the stuck one.
    searcher->setStreamProvider(nullptr);
    server.route("/search", HTTPScriptedResponse::ok(answer({track("https://store.example/later")})));
    int laterCalls = 0;
    const TVKReminderItemRef later = items.storeItem(QStringLiteral("Later"), searchURL("later"));
    search(later, &laterCalls);
    ASSERT_TRUE(test::spinUntil([&] { return laterCalls == 1; }));
    EXPECT_EQ(searcher->homePageURLForItem(*later), QUrl("https://store.example/later"));

    stuck->release();
    ASSERT_TRUE(test::pollUntil([&] { return searcher->pendingSearchCount() == 0; }));
    test::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(calls, 0) << "the abandoned search's result is dropped";
}

// Once a stuck search has been given up on, a later cancel() with nothing of its own to wait for
// does not wait for the abandoned search again.
TEST_F(AppLinkSearcherTest, ALaterCancelDoesNotWaitAgainForAnAbandonedSearch) {
    static auto stuck = std::make_shared<StuckStreamProvider>();
    searcher->setStreamProvider(stuck);
    searcher->setCancelWaitLimit(Seconds(1.0));
    int calls = 0;
    search(items.storeItem(QStringLiteral("Stuck"), searchURL("stuck")), &calls);
    ASSERT_TRUE(stuck->waitForOpened(1));
    searcher->cancel();
    ASSERT_EQ(searcher->pendingSearchCount(), 1);
    // From here on a wait for the stuck search would last until it ends by itself (the stuck
    // transport gives up after 90 s): far past the bound below, however slow the machine.
    searcher->setCancelWaitLimit(Seconds(120.0));

    // A later search, on a fresh queue, ends; then the screen is left again.
    searcher->setStreamProvider(nullptr);
    server.route("/search", HTTPScriptedResponse::ok(answer({track("https://store.example/later")})));
    int laterCalls = 0;
    search(items.storeItem(QStringLiteral("Later"), searchURL("later")), &laterCalls);
    ASSERT_TRUE(test::spinUntil([&] { return laterCalls == 1; }));
    const auto start = RunLoop::Clock::now();
    searcher->cancel(); // nothing of its own queued or running
    const auto waited = RunLoop::Clock::now() - start;
    stuck->release();
    ASSERT_TRUE(test::pollUntil([&] { return searcher->pendingSearchCount() == 0; }));
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the main thread waited again for the abandoned search";
}

} // namespace
} // namespace pravon
