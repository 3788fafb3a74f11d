// One connection run inside a run-loop operation on an operation queue's thread: resolving
// time-out, failed resolving, and a whole exchange with the network stream.
#include "devicekit/http/TVKConnectionPerforming.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/runloop/VKBlockRunLoopOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/net/URLError.h"
#include "tests/devicekit/http/HTTPTestSupport.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

struct SlowProvider : VKNetworkHTTPStreamProvider {
    bool completes = false;
    bool resolves = false;
    int cancels = 0;
    void cancelResolving() override { ++cancels; }
    bool isResolved() const override { return resolves; }
    bool isResolvingCompleted() const override { return completes; }
    std::optional<Error> resolvingError() const override { return Error("test.resolving", 7); }
};

Result<std::shared_ptr<VKURLConnectionConsumer>> perform(const IVKHTTPStreamProviderRef &provider, const QUrl &url,
                                                          double resolvingTimeout) {
    std::optional<Result<std::shared_ptr<VKURLConnectionConsumer>>> result;
    auto op = std::make_shared<VKBlockRunLoopOperation>([&](VKBlockRunLoopOperation &self) {
        result = TVKConnectionPerforming::com_qz_tarvik_performConnectionWithStreamProvider(
            self, provider,
            [&] {
                return VKURLConnection::connectionWithGETRequest(url, provider,
                                                                 std::make_shared<VKURLDataAccumulationConsumer>());
            },
            Seconds(resolvingTimeout), 5s);
    });
    auto queue = OperationQueue::make("http-test");
    queue->addOperation(op);
    queue->waitUntilAllOperationsAreFinished();
    return *result;
}

TEST(ConnectionPerforming, ResolvingTimeOutFailureAndSuccess) {
    NoProxyEnvironment noProxy;
    auto never = std::make_shared<SlowProvider>();
    auto r = perform(never, QUrl("http://127.0.0.1:1/"), 0.2);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, URLError::domain());
    EXPECT_EQ(r.error().code, URLError::TimedOut);
    EXPECT_EQ(never->cancels, 1);

    auto failing = std::make_shared<SlowProvider>();
    failing->completes = true;
    r = perform(failing, QUrl("http://127.0.0.1:1/"), 30.0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, QString("test.resolving"));

    HTTPTestServer server;
    server.route("/x", HTTPScriptedResponse::ok("from the queue"));
    ASSERT_TRUE(server.start());
    auto ok = perform(std::make_shared<VKNetworkHTTPStreamProvider>(false, true), server.url("/x"), 30.0);
    ASSERT_TRUE(ok.ok());
    auto *data = dynamic_cast<VKURLDataAccumulationConsumer *>(ok.value().get());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->responseStatusCode(), 200);
    EXPECT_EQ(data->responseData(), QByteArray("from the queue"));
}

} // namespace
