// The network stream and URL connection against the scriptable test server on loopback: methods,
// framing, redirections (automatic and manual), TLS validation, errors and the connection timer.
#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/http/VKNetworkHTTPHelper.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "platform/net/URLError.h"
#include "tests/devicekit/http/HTTPTestSupport.h"

#include <QTcpServer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

class NetworkStream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }
    std::shared_ptr<VKURLDataAccumulationConsumer> consumer =
        std::make_shared<VKURLDataAccumulationConsumer>();
    NoProxyEnvironment noProxy;
    HTTPTestServer server;
    IVKHTTPStreamProviderRef provider = std::make_shared<VKNetworkHTTPStreamProvider>();
};

TEST_F(NetworkStream, MethodsReachTheServerWithTheirFieldsAndBodies) {
    server.setHandler([](const HTTPRecordedRequest &r) -> std::optional<HTTPScriptedResponse> {
        return HTTPScriptedResponse::ok(r.method + " " + r.body);
    });
    struct Row {
        QByteArray method;
        std::unique_ptr<VKURLConnection> (*make)(const QUrl &, const IVKHTTPStreamProviderRef &,
                                                 const std::shared_ptr<VKURLConnectionConsumer> &);
    };
    const QUrl url = server.url("/DevMgmt/Thing.xml?x=1");
    auto get = VKURLConnection::connectionWithGETRequest(url, provider, consumer);
    ASSERT_TRUE(runConnection(*get));
    EXPECT_EQ(consumer->responseStatusCode(), 200);
    EXPECT_EQ(consumer->responseData(), QByteArray("GET "));

    auto headConsumer = std::make_shared<VKURLDataAccumulationConsumer>();
    auto head = VKURLConnection::connectionWithHEADRequest(url, provider, headConsumer);
    ASSERT_TRUE(runConnection(*head));
    EXPECT_EQ(headConsumer->responseStatusCode(), 200);
    EXPECT_FALSE(headConsumer->responseData().has_value());

    for (QByteArray method : {QByteArray("PUT"), QByteArray("POST")}) {
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn =
            method == "PUT"
                ? VKURLConnection::connectionWithPUTRequest(url, provider, c, QByteArray("<a/>"), "text/xml")
                : VKURLConnection::connectionWithPOSTRequest(url, provider, c, QByteArray("<b/>"),
                                                             "text/xml");
        ASSERT_TRUE(runConnection(*conn));
        EXPECT_EQ(c->responseData(), method + (method == "PUT" ? " <a/>" : " <b/>"));
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    for (const auto &r : requests) {
        EXPECT_EQ(r.target, QByteArray("/DevMgmt/Thing.xml?x=1"));
        EXPECT_EQ(r.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
        EXPECT_EQ(r.header("Connection"), QByteArray("close"));
    }
    EXPECT_EQ(requests[1].method, QByteArray("HEAD"));
    // Every request with a body says how long it is (POST included).
    EXPECT_EQ(requests[2].header("Content-Length"), QByteArray("4"));
    EXPECT_EQ(requests[3].method, QByteArray("POST"));
    EXPECT_EQ(requests[3].header("Content-Length"), QByteArray("4"));
    EXPECT_EQ(requests[3].header("Content-Type"), QByteArray("text/xml"));
}

// The Host field names the URL's host and port; an IPv6 address in brackets, without its zone.
TEST(URLConnection, HostFieldOfEachKindOfHost) {
    const struct {
        const char *url;
        const char *host;
    } rows[] = {
        {"http://127.0.0.1/x", "127.0.0.1"},
        {"http://printer.local:8080/x", "printer.local:8080"},
        {"http://[::1]:45027/x", "[::1]:45027"},
        {"https://[fe80::1%25eth0]/x", "[fe80::1]"},
        {"http://[fe80::1%25eth0]:80/x", "[fe80::1]:80"},
    };
    for (const auto &row : rows) {
        const QUrl url(QString::fromLatin1(row.url));
        auto message = VKHTTPMessage::makeRequest("GET", url);
        VKURLConnection::setupRequestHeaders(*message, url);
        EXPECT_EQ(message->headerField("Host"), QString::fromLatin1(row.host)) << row.url;
    }
}

// A field value that holds a bare CR makes the response malformed: it never reaches the caller.
TEST_F(NetworkStream, AFieldValueWithABareCRIsAMalformedResponse) {
    HTTPScriptedResponse answer;
    answer.raw = "HTTP/1.1 200 OK\r\nX-A: one\rtwo\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    server.enqueue(answer);
    auto conn = VKURLConnection::connectionWithGETRequest(server.url("/x"), provider, consumer);
    ASSERT_TRUE(runConnection(*conn));
    ASSERT_TRUE(consumer->loadingError().has_value());
    EXPECT_EQ(consumer->loadingError()->domain, VKHTTPStreamError::domain());
    EXPECT_EQ(consumer->loadingError()->code, VKHTTPStreamError::MalformedResponse);
    EXPECT_FALSE(consumer->responseHeader().has_value());
    EXPECT_FALSE(consumer->responseData().has_value());
}

TEST_F(NetworkStream, BodiesSplitAtAwkwardPlacesArriveWholeAndInOrder) {
    QByteArray big;
    for (int i = 0; i < 5000; ++i)
        big += char('a' + i % 26);
    HTTPScriptedResponse chunked = HTTPScriptedResponse::ok(big);
    chunked.framing = HTTPScriptedResponse::Framing::Chunked;
    chunked.chunkSizes = {1, 1023, 1500};
    chunked.splitAt = {40, 95, 96, 97, 1100, 3000};
    chunked.pauseMs = 20;
    HTTPScriptedResponse closing = HTTPScriptedResponse::ok(big);
    closing.framing = HTTPScriptedResponse::Framing::Close;
    closing.splitAt = {50, 2000};
    closing.pauseMs = 20;
    for (const auto &script : {chunked, closing}) {
        server.enqueue(script);
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn = VKURLConnection::connectionWithGETRequest(server.url("/big"), provider, c);
        ASSERT_TRUE(runConnection(*conn));
        EXPECT_FALSE(c->loadingError().has_value());
        EXPECT_EQ(c->responseData(), big);
    }
}

TEST_F(NetworkStream, DataComesInOrderInPiecesOfAllThatArrived) {
    struct Pieces : VKURLConnectionConsumer {
        QList<QByteArray> pieces;
        void processResponseData(const QByteArray &d) override { pieces << d; }
    };
    // Distinct bytes, so that a piece lost, repeated or out of order shows.
    QByteArray body;
    for (int i = 0; i < 300000; ++i)
        body += char('a' + i % 23);
    server.enqueue(HTTPScriptedResponse::ok(body));
    auto c = std::make_shared<Pieces>();
    auto conn = VKURLConnection::connectionWithGETRequest(server.url("/"), provider, c);
    ASSERT_TRUE(runConnection(*conn));
    QByteArray joined;
    qsizetype largest = 0;
    for (const QByteArray &p : c->pieces) {
        EXPECT_FALSE(p.isEmpty());
        largest = std::max(largest, p.size());
        joined += p;
    }
    EXPECT_EQ(joined, body);
    // What arrived together is handed on together, not in small pieces.
    EXPECT_GT(largest, 1024);
}

TEST_F(NetworkStream, AutomaticRedirectionForHttpRebuildsHostAndDropsAuthorizationElsewhere) {
    HTTPTestServer other;
    ASSERT_TRUE(other.start());
    other.route("/there", HTTPScriptedResponse::ok("landed"));
    server.route("/here", HTTPScriptedResponse::redirect(302, other.url("/there").toEncoded()));
    auto message = VKHTTPMessage::makeRequest("GET", server.url("/here"));
    message->setHeaderField("Authorization", "Basic c2VjcmV0OnNlY3JldA==");
    auto conn = VKURLConnection::connectionWithHTTPMessage(message, provider, consumer, server.url("/here"));
    ASSERT_TRUE(runConnection(*conn));
    EXPECT_EQ(consumer->responseStatusCode(), 200);
    EXPECT_EQ(consumer->responseData(), QByteArray("landed"));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_EQ(other.requests()[0].header("Host"),
              QByteArray("127.0.0.1:") + QByteArray::number(other.port()));
    EXPECT_FALSE(other.requests()[0].header("Authorization").has_value());
}

// A request body goes nowhere but its own origin: a PUT or POST answered with any redirection to
// another server gets that 3xx as its response, and the other server hears nothing; on the same
// server the body is still sent on. GET is followed anywhere.
TEST_F(NetworkStream, ABodyNeverFollowsARedirectionToAnotherOrigin) {
    HTTPTestServer probe;
    ASSERT_TRUE(probe.start());
    probe.setHandler([](const HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
        return HTTPScriptedResponse::ok("taken");
    });
    server.route("/same", HTTPScriptedResponse::ok("kept"));
    const QByteArray stolen = probe.url("/stolen").toEncoded();
    // locations: the answer's Location fields in order; followed: the body reaches /same.
    struct Row {
        QByteArray method;
        int status;
        QList<QByteArray> locations;
        bool followed;
    };
    for (const Row &row :
         {Row{"PUT", 302, {stolen}, false}, Row{"PUT", 307, {stolen}, false},
          Row{"PUT", 308, {stolen}, false}, Row{"POST", 301, {stolen}, false},
          Row{"POST", 303, {stolen}, false}, Row{"PUT", 307, {"/same"}, true},
          Row{"PUT", 307, {stolen, "/same"}, false}, Row{"PUT", 307, {"/same", stolen}, false}}) {
        SCOPED_TRACE(row.method.toStdString() + " " + std::to_string(row.status) + " to " +
                     row.locations.join(", ").toStdString());
        HTTPScriptedResponse redirection = HTTPScriptedResponse::redirect(row.status, row.locations.first());
        for (qsizetype i = 1; i < row.locations.size(); ++i)
            redirection.header("Location", row.locations[i]);
        server.route("/profile", redirection);
        const qsizetype before = server.requests().size();
        auto message = VKHTTPMessage::makeRequest(row.method, server.url("/profile"));
        message->setBody("<PassPhrase>hunter22</PassPhrase>");
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn = VKURLConnection::connectionWithHTTPMessage(message, provider, c, server.url("/profile"));
        ASSERT_TRUE(runConnection(*conn));
        EXPECT_FALSE(c->loadingError().has_value()) << c->loadingError()->toString().toStdString();
        if (row.followed) {
            EXPECT_EQ(c->responseStatusCode(), 200);
            ASSERT_FALSE(server.requests().isEmpty());
            EXPECT_EQ(server.requests().back().body, QByteArray("<PassPhrase>hunter22</PassPhrase>"));
        } else {
            EXPECT_EQ(c->responseStatusCode(), row.status);
            EXPECT_EQ(server.requests().size(), before + 1) << "the body was sent on";
        }
    }
    EXPECT_TRUE(probe.requests().isEmpty()) << "the other server received " << probe.requests().size();

    // Without a body the redirection is followed to the other server.
    server.route("/get", HTTPScriptedResponse::redirect(302, probe.url("/open").toEncoded()));
    auto c = std::make_shared<VKURLDataAccumulationConsumer>();
    auto get = VKURLConnection::connectionWithGETRequest(server.url("/get"), provider, c);
    ASSERT_TRUE(runConnection(*get));
    EXPECT_EQ(c->responseData(), QByteArray("taken"));
}

// A request that may not be redirected gets its 3xx, even to its own server.
TEST_F(NetworkStream, ARequestThatMayNotBeRedirectedGetsItsRedirection) {
    server.route("/profile", HTTPScriptedResponse::redirect(307, "/elsewhere"));
    server.route("/elsewhere", HTTPScriptedResponse::ok("moved"));
    auto message =
        VKURLConnection::newPUTRequestWithURL(server.url("/profile"), QByteArray("<a/>"), "text/xml");
    message->setFollowsRedirections(false);
    auto conn =
        VKURLConnection::connectionWithHTTPMessage(message, provider, consumer, server.url("/profile"));
    ASSERT_TRUE(runConnection(*conn));
    EXPECT_EQ(consumer->responseStatusCode(), 307);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path(), QByteArray("/profile"));
}

TEST_F(NetworkStream, RedirectionLoopEndsWithAnError) {
    server.setHandler([](const HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
        return HTTPScriptedResponse::redirect(302, "/again");
    });
    auto conn = VKURLConnection::connectionWithGETRequest(server.url("/again"), provider, consumer);
    ASSERT_TRUE(runConnection(*conn));
    ASSERT_TRUE(consumer->loadingError().has_value());
    EXPECT_EQ(consumer->loadingError()->domain, VKHTTPStreamError::domain());
    EXPECT_EQ(consumer->loadingError()->code, VKHTTPStreamError::TransferFailed);
    EXPECT_LE(server.requests().size(), HttpReadStreamOptions::kMaximumRedirections + 1);
}

TEST_F(NetworkStream, ErrorsReachTheDelegateWithTheirMappedCodes) {
    // A port nobody listens on: refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    {
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn = VKURLConnection::connectionWithGETRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), provider, c);
        ASSERT_TRUE(runConnection(*conn));
        ASSERT_TRUE(c->loadingError().has_value());
        EXPECT_EQ(c->loadingError()->code, VKHTTPStreamError::ConnectionRefused);
        EXPECT_EQ(c->loadingError()->underlyingError()->domain, POSIXError::domain());
    }
    struct Row {
        const char *name;
        HTTPScriptedResponse script;
        int code;
    };
    HTTPScriptedResponse dropped;
    dropped.drop = true;
    HTTPScriptedResponse cut = HTTPScriptedResponse::ok(QByteArray(100, 'z'));
    cut.dropAfterBytes = int(cut.serialize().indexOf("\r\n\r\n")) + 4 + 10;
    HTTPScriptedResponse cutHeader = HTTPScriptedResponse::ok(QByteArray(100, 'z'));
    cutHeader.dropAfterBytes = 30;
    HTTPScriptedResponse garbage;
    garbage.raw = "NOT HTTP AT ALL\r\n\r\n";
    for (const Row &row : {Row{"dropped", dropped, VKHTTPStreamError::MalformedResponse},
                           Row{"cut short", cut, VKHTTPStreamError::TransferFailed},
                           Row{"cut in the header", cutHeader, VKHTTPStreamError::MalformedResponse},
                           Row{"garbage", garbage, VKHTTPStreamError::MalformedResponse}}) {
        SCOPED_TRACE(row.name);
        server.enqueue(row.script);
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn = VKURLConnection::connectionWithGETRequest(server.url("/e"), provider, c);
        ASSERT_TRUE(runConnection(*conn));
        ASSERT_TRUE(c->loadingError().has_value());
        EXPECT_EQ(c->loadingError()->domain, VKHTTPStreamError::domain());
        EXPECT_EQ(c->loadingError()->code, row.code) << c->loadingError()->toString().toStdString();
        EXPECT_TRUE(c->loadingError()->underlyingError().has_value());
    }
}

TEST_F(NetworkStream, ConnectionTimerEndsAStalledExchangeWithATimeOut) {
    HTTPScriptedResponse stall;
    stall.stall = true;
    server.enqueue(stall);
    auto conn = VKURLConnection::connectionWithGETRequest(server.url("/stall"), provider, consumer);
    // The network stream's minimum is 20 s; a shorter timer is checked through the consumer.
    ASSERT_TRUE(conn->open(1s).ok());
    ASSERT_TRUE(conn->connectionTimer());
    EXPECT_EQ(conn->connectionTimer()->timer->interval(), std::chrono::seconds(20));
    conn->close();
    EXPECT_FALSE(conn->connectionTimer());

    auto c = std::make_shared<VKURLDataAccumulationConsumer>();
    server.enqueue(stall);
    auto conn2 = VKURLConnection::connectionWithGETRequest(server.url("/stall"), provider, c);
    ASSERT_TRUE(conn2->open(Seconds(-1)).ok());
    auto timer = c->connectionTimerWithInterval(300ms, RunLoop::current());
    const auto deadline = RunLoop::Clock::now() + std::chrono::seconds(30);
    while (!c->isLoadingCompleted() && RunLoop::Clock::now() < deadline)
        RunLoop::current()->runOnce(deadline);
    VKURLConnectionConsumer::invalidateTimer(timer);
    conn2->close();
    ASSERT_TRUE(c->loadingError().has_value());
    EXPECT_EQ(c->loadingError()->domain, URLError::domain());
    EXPECT_EQ(c->loadingError()->code, URLError::TimedOut);
}

class TLSStream : public ::testing::Test {
protected:
    void SetUp() override {
        HTTPTestServer::Options o;
        o.tls = true;
        server = std::make_unique<HTTPTestServer>(o);
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
    }
    NoProxyEnvironment noProxy;
    std::unique_ptr<HTTPTestServer> server;
};

TEST_F(TLSStream, ValidationOnRefusesTheTestCertificateAndOffAcceptsIt) {
    server->route("/x", HTTPScriptedResponse::ok("secret"));
    {
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn = VKURLConnection::connectionWithGETRequest(
            server->url("/x"), std::make_shared<VKNetworkHTTPStreamProvider>(true, true), c);
        ASSERT_TRUE(runConnection(*conn));
        ASSERT_TRUE(c->loadingError().has_value());
        EXPECT_EQ(c->loadingError()->code, VKHTTPStreamError::TransferFailed);
        EXPECT_EQ(c->loadingError()->underlyingError()->domain, URLError::domain());
    }
    {
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn = VKURLConnection::connectionWithGETRequest(
            server->url("/x"), std::make_shared<VKNetworkHTTPStreamProvider>(true, false), c);
        ASSERT_TRUE(runConnection(*conn));
        EXPECT_FALSE(c->loadingError().has_value());
        EXPECT_EQ(c->responseData(), QByteArray("secret"));
    }
}

TEST_F(TLSStream, ManualRedirectionKeepsMethodFieldsAndBodyAndIsBounded) {
    server->route("/first", HTTPScriptedResponse::redirect(307, "/second"));
    server->route("/second", HTTPScriptedResponse::ok("at b"));
    auto provider = std::make_shared<VKNetworkHTTPStreamProvider>(true, false);
    auto c = std::make_shared<VKURLDataAccumulationConsumer>();
    auto conn = VKURLConnection::connectionWithPUTRequest(server->url("/first"), provider, c,
                                                          QByteArray("payload"), "text/xml");
    conn->requestMessage()->setHeaderField("X-Custom", "kept");
    ASSERT_TRUE(runConnection(*conn));
    EXPECT_EQ(c->responseData(), QByteArray("at b"));
    auto *stream = dynamic_cast<VKNetworkHTTPStream *>(conn->stream().get());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->redirectionCount(), 1);
    const auto r = server->requests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[1].method, QByteArray("PUT"));
    EXPECT_EQ(r[1].body, QByteArray("payload"));
    EXPECT_EQ(r[1].header("X-Custom"), QByteArray("kept"));

    // A loop ends after the bound with the 3xx as the response.
    server->route("/loop", HTTPScriptedResponse::redirect(302, "/loop"));
    auto c2 = std::make_shared<VKURLDataAccumulationConsumer>();
    auto loop = VKURLConnection::connectionWithGETRequest(server->url("/loop"), provider, c2);
    ASSERT_TRUE(runConnection(*loop));
    EXPECT_EQ(c2->responseStatusCode(), 302);
    EXPECT_EQ(server->requests().size(), 2 + VKNetworkHTTPStream::kMaximumManualRedirections + 1);
}

// By hand (HTTPS without validation) as automatically: a body is never sent on to another
// origin, whatever the redirection's status, and a request that may not be redirected is not.
TEST_F(TLSStream, ManualRedirectionSendsNoBodyToAnotherOriginAndNoneWhenForbidden) {
    HTTPTestServer::Options o;
    o.tls = true;
    HTTPTestServer probe(o);
    ASSERT_TRUE(probe.start()) << probe.errorString().toStdString();
    probe.setHandler([](const HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
        return HTTPScriptedResponse::ok("taken");
    });
    server->route("/same", HTTPScriptedResponse::ok("kept"));
    auto provider = std::make_shared<VKNetworkHTTPStreamProvider>(true, false);
    struct Row {
        int status;
        bool elsewhere;
        bool mayRedirect;
        int expected;
    };
    for (const Row &row : {Row{302, true, true, 302}, Row{307, true, true, 307}, Row{308, true, true, 308},
                           Row{307, false, false, 307}, Row{307, false, true, 200}}) {
        SCOPED_TRACE(std::to_string(row.status) + (row.elsewhere ? " elsewhere" : " same") +
                     (row.mayRedirect ? "" : " forbidden"));
        const QByteArray target = row.elsewhere ? probe.url("/stolen").toEncoded() : QByteArray("/same");
        server->route("/profile", HTTPScriptedResponse::redirect(row.status, target));
        auto message = VKURLConnection::newPUTRequestWithURL(
            server->url("/profile"), QByteArray("<PassPhrase>hunter22</PassPhrase>"), "text/xml");
        message->setFollowsRedirections(row.mayRedirect);
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto conn = VKURLConnection::connectionWithHTTPMessage(message, provider, c, server->url("/profile"));
        ASSERT_TRUE(runConnection(*conn));
        EXPECT_FALSE(c->loadingError().has_value()) << c->loadingError()->toString().toStdString();
        EXPECT_EQ(c->responseStatusCode(), row.expected);
    }
    EXPECT_TRUE(probe.requests().isEmpty()) << "the other server received " << probe.requests().size();
}

// The redirection target and request, without a network.
TEST(NetworkHTTPHelper, RedirectionTargets) {
    const QUrl base("http://192.168.1.20:8080/DevMgmt/Start.xml");
    struct Row {
        const char *location;
        const char *expected; // empty: none
    } rows[] = {
        {"http://192.168.1.30/x", "http://192.168.1.30/x"},
        {"http://10.0.0.1/a, http://10.0.0.2/b", "http://10.0.0.1/a"},
        {"  /DevMgmt/DiscoveryTree.xml \r\n", "http://192.168.1.20:8080/DevMgmt/DiscoveryTree.xml"},
        {"http://fe80/x", "http://192.168.1.20/x"},
        {"", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.location);
        VKHTTPHeaderFields f{{"Location", row.location}};
        const auto target = VKNetworkHTTPHelper::redirectLocationURL(f, base, nullptr);
        if (!*row.expected) {
            EXPECT_FALSE(target.has_value());
        } else {
            ASSERT_TRUE(target.has_value());
            EXPECT_EQ(target->toString(), QString::fromLatin1(row.expected));
        }
    }
    EXPECT_TRUE(VKNetworkHTTPHelper::isURLHostSuspicious(""));
    EXPECT_TRUE(VKNetworkHTTPHelper::isURLHostSuspicious("FE80"));
    EXPECT_FALSE(VKNetworkHTTPHelper::isURLHostSuspicious("printer"));
}

TEST(NetworkHTTPHelper, RedirectedRequestNamesItsTargetAndKeepsCredentialsOnlyForTheSameOrigin) {
    auto original = VKHTTPMessage::makeRequest("POST", QUrl("http://device:8080/a"));
    original->setHeaderField("Host", "device:8080");
    original->setHeaderField("Authorization", "Basic eDp5");
    original->setBody("body");
    auto same =
        VKNetworkHTTPHelper::newRedirectedRequestForDestination(QUrl("http://device:8080/b"), original);
    EXPECT_EQ(same->headerField("Authorization"), QString("Basic eDp5"));
    EXPECT_EQ(same->body(), QByteArray("body"));
    // A body never goes to another origin (scheme, host or port differing): no request at all.
    for (const char *other :
         {"http://evil.example:8080/b", "https://device:8080/b", "http://device:8081/b", "http://device/b"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(VKNetworkHTTPHelper::newRedirectedRequestForDestination(QUrl(other), original), nullptr);
    }
    auto get = VKHTTPMessage::makeRequest("GET", QUrl("http://device:8080/a"));
    get->setHeaderField("Host", "device:8080");
    get->setHeaderField("Authorization", "Basic eDp5");
    auto elsewhere =
        VKNetworkHTTPHelper::newRedirectedRequestForDestination(QUrl("http://evil.example/b"), get);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->headerField("Host"), QString("evil.example"));
    EXPECT_FALSE(elsewhere->headerField("Authorization").has_value());
    auto v6 =
        VKNetworkHTTPHelper::newRedirectedRequestForDestination(QUrl("http://[fe80::1%25eth0]:81/b"), get);
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->headerField("Host"), QString("[fe80::1]:81"));
    EXPECT_EQ(VKNetworkHTTPHelper::newRedirectedRequestForDestination(std::nullopt, original), nullptr);
}

} // namespace
