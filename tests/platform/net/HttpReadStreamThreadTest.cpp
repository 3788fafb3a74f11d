// A stream runs on the thread that opened it, yet its last owner may let it go on another thread
// (a shared object released elsewhere). The stream must then be ended by its own thread, and that
// thread's later exchanges must go on unharmed.
#include "platform/net/HttpReadStream.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

struct EndRecorder : HttpReadStreamClient {
    std::atomic<bool> ended{false};
    std::atomic<bool> failed{false};
    QByteArray body;
    void httpReadStreamHasResponseHead(HttpReadStream &) override {}
    void httpReadStreamHasBytes(HttpReadStream &s) override { body += s.read(s.bytesAvailable()); }
    void httpReadStreamDidEnd(HttpReadStream &) override { ended = true; }
    void httpReadStreamDidFail(HttpReadStream &, const Error &) override { failed = true; }
};

// Runs fn on the thread of context and waits for it.
template <typename Fn> void runOn(QObject &context, Fn fn) {
    QMetaObject::invokeMethod(&context, fn, Qt::BlockingQueuedConnection);
}

TEST(HttpReadStreamThreads, StreamsReleasedOnAnotherThreadLeaveTheirThreadWorking) {
    HTTPTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    server.setHandler([](const HTTPRecordedRequest &r) -> std::optional<HTTPScriptedResponse> {
        HTTPScriptedResponse response = HTTPScriptedResponse::ok("done");
        response.stall = r.path() == "/stall";
        return response;
    });
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);

    // Exchanges in flight on the worker, with bodies the worker's libcurl still refers to.
    constexpr int kStalled = 4;
    std::vector<std::unique_ptr<HttpReadStream>> stalled;
    EndRecorder stalledClient;
    runOn(context, [&] {
        for (int i = 0; i < kStalled; ++i) {
            HttpRequest request{"POST", server.url(QStringLiteral("/stall")), {}, QByteArray(64, 'b')};
            auto stream = std::make_unique<HttpReadStream>(request, HttpReadStreamOptions{});
            stream->setClient(&stalledClient);
            ASSERT_TRUE(stream->open().ok());
            stalled.push_back(std::move(stream));
        }
    });
    ASSERT_TRUE(pollUntil([&] { return server.requests().size() == kStalled; }, 30s));
    // Released here, on the main thread, while the worker's run loop keeps going.
    stalled.clear();

    EndRecorder client;
    std::unique_ptr<HttpReadStream> next;
    for (int round = 0; round < 3; ++round) {
        client.ended = false;
        client.body.clear();
        runOn(context, [&] {
            next = std::make_unique<HttpReadStream>(
                HttpRequest{"GET", server.url(QStringLiteral("/next")), {}, {}}, HttpReadStreamOptions{});
            next->setClient(&client);
            ASSERT_TRUE(next->open().ok());
        });
        ASSERT_TRUE(pollUntil([&] { return client.ended || client.failed; }, 30s));
        EXPECT_FALSE(client.failed);
        runOn(context, [&] {
            EXPECT_EQ(client.body, QByteArray("done"));
            next.reset();
        });
    }
    EXPECT_FALSE(stalledClient.ended || stalledClient.failed) << "a released stream reached its client";

    worker.quit();
    worker.wait();
}

} // namespace
