// The plain-socket backend of the HTTP read stream, against a loopback server of the test: which
// requests it takes (the rest stay with libcurl), the bytes it sends, and what its client hears.
// The same raw responses go through both backends and must give the same outcome (status, body,
// error domain and code): the shared table of framing cases, chunked bodies with extensions and
// trailers, malformed chunk sizes, oversized headers, a connection closed early, an interim
// 100 Continue, and a redirection and a 401 challenge, which the stream hands on unfollowed.
#include "platform/net/HttpReadStream.h"
#include "platform/net/PlainHttpTransfer.h"
#include "platform/net/URLError.h"
#include "tests/devicekit/http/FramingCases.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QBuffer>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

struct PlainClient : HttpReadStreamClient {
    std::optional<HttpResponseHead> head;
    int heads = 0;
    bool ended = false;
    std::optional<Error> error;
    QByteArray body;
    void httpReadStreamHasResponseHead(HttpReadStream &s) override {
        head = s.responseHead();
        ++heads;
    }
    void httpReadStreamHasBytes(HttpReadStream &s) override { body += s.read(s.bytesAvailable()); }
    void httpReadStreamDidEnd(HttpReadStream &) override { ended = true; }
    void httpReadStreamDidFail(HttpReadStream &, const Error &e) override { error = e; }
    bool done() const { return ended || error.has_value(); }
};

struct Outcome {
    std::optional<int> status;
    QByteArray body;
    QString errorDomain;
    int errorCode = 0;
    bool ended = false;
    QByteArray connectionField; // of the request the server got
};

HttpReadStreamOptions ippOptions(bool plain) {
    HttpReadStreamOptions options;
    options.followRedirects = false;
    options.useSystemProxy = false;
    options.preferPlainSocket = plain;
    return options;
}

HttpRequest ippPost(const QUrl &url) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/ipp")));
    request.body = QByteArray("\x02\x00\x00\x0b\x00\x00\x00\x01\x03", 9);
    return request;
}

Outcome exchange(const QUrl &url, bool plain, HTTPTestServer *server = nullptr) {
    PlainClient client;
    HttpReadStream stream(ippPost(url), ippOptions(plain));
    stream.setClient(&client);
    EXPECT_TRUE(stream.open());
    EXPECT_TRUE(spinUntil([&] { return client.done(); }));
    stream.setClient(nullptr);
    Outcome o;
    if (client.head)
        o.status = client.head->statusCode;
    o.body = client.body;
    o.ended = client.ended;
    if (client.error) {
        o.errorDomain = client.error->domain;
        o.errorCode = client.error->code;
    }
    if (server && server->waitForRequests(1, 5000))
        o.connectionField = server->requests().value(0).header("Connection").value_or(QByteArray());
    return o;
}

// Answers every request with the same raw bytes, then closes the connection.
// inPieces: the response is written in pieces cut at every line end, a few milliseconds apart.
Outcome rawExchange(const QByteArray &raw, bool plain, bool inPieces = false) {
    HTTPTestServer server;
    HTTPScriptedResponse answer;
    answer.raw = raw;
    answer.drop = raw.isEmpty();
    if (inPieces) {
        answer.splitAt = lineEnds(raw);
        answer.pauseMs = 5;
    }
    server.enqueue(answer);
    EXPECT_TRUE(server.start());
    return exchange(server.url(QStringLiteral("/ipp/print")), plain, &server);
}

std::string describe(const Outcome &o) {
    return QStringLiteral("status %1, body \"%2\", %3, error %4 %5")
        .arg(o.status.value_or(-1))
        .arg(QString::fromLatin1(o.body.left(40)))
        .arg(o.ended ? QStringLiteral("ended") : QStringLiteral("not ended"))
        .arg(o.errorDomain)
        .arg(o.errorCode)
        .toStdString();
}

// A loopback port nothing listens on (bound, then let go).
quint16 closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

TEST(PlainHttpTransfer, TakesOnlyPlainRequestsToAnAddressThatNeedNothingElse) {
    struct Case {
        const char *name;
        const char *url;
        std::function<void(HttpRequest &, HttpReadStreamOptions &)> change;
        bool carried;
    };
    const auto none = [](HttpRequest &, HttpReadStreamOptions &) {};
    const QList<Case> cases = {
        {"IPv4 address", "http://127.0.0.1:631/ipp/print", none, true},
        {"IPv6 address", "http://[::1]:631/ipp/print", none, true},
        {"IPv6 address with a zone", "http://[fe80::1%25lo]:631/ipp/print", none, true},
        {"not preferred", "http://127.0.0.1:631/",
         [](HttpRequest &, HttpReadStreamOptions &o) { o.preferPlainSocket = false; }, false},
        {"https", "https://127.0.0.1:631/", none, false},
        {"a host name", "http://localhost:631/", none, false},
        {"a .local host name", "http://printer.local:631/", none, false},
        {"user information", "http://user:secret@127.0.0.1:631/", none, false},
        {"redirections to follow (libcurl follows them)", "http://127.0.0.1:631/",
         [](HttpRequest &, HttpReadStreamOptions &o) { o.followRedirects = true; }, true},
        {"a body stream", "http://127.0.0.1:631/",
         [](HttpRequest &r, HttpReadStreamOptions &) { r.bodyStream = std::make_shared<QBuffer>(); }, false},
        {"an Expect field", "http://127.0.0.1:631/",
         [](HttpRequest &r, HttpReadStreamOptions &) { r.headers.append(qMakePair(QByteArray("Expect"), QByteArray("100-continue"))); }, false},
        {"a Transfer-Encoding field", "http://127.0.0.1:631/",
         [](HttpRequest &r, HttpReadStreamOptions &) { r.headers.append(qMakePair(QByteArray("transfer-encoding"), QByteArray("chunked"))); },
         false},
        {"a field value with a line end", "http://127.0.0.1:631/",
         [](HttpRequest &r, HttpReadStreamOptions &) { r.headers.append(qMakePair(QByteArray("X-A"), QByteArray("1\r\nX-B: 2"))); }, false},
        {"Connection: close", "http://127.0.0.1:631/",
         [](HttpRequest &r, HttpReadStreamOptions &) { r.headers.append(qMakePair(QByteArray("Connection"), QByteArray("Close"))); }, true},
        {"Connection: keep-alive", "http://127.0.0.1:631/",
         [](HttpRequest &r, HttpReadStreamOptions &) { r.headers.append(qMakePair(QByteArray("Connection"), QByteArray("keep-alive"))); }, false},
        {"an Authorization field", "http://127.0.0.1:631/",
         [](HttpRequest &r, HttpReadStreamOptions &) { r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Basic dTpw"))); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = ippPost(QUrl(QString::fromLatin1(c.url)));
        HttpReadStreamOptions options = ippOptions(true);
        c.change(request, options);
        EXPECT_EQ(PlainHttpTransfer::canCarry(request, options), c.carried);
    }

    // A proxy named by the environment is libcurl's to use.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:3128");
    HttpReadStreamOptions withProxy = ippOptions(true);
    withProxy.useSystemProxy = true;
    EXPECT_FALSE(PlainHttpTransfer::canCarry(ippPost(QUrl("http://127.0.0.1:631/")), withProxy));
    withProxy.useSystemProxy = false;
    EXPECT_TRUE(PlainHttpTransfer::canCarry(ippPost(QUrl("http://127.0.0.1:631/")), withProxy));
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
}

TEST(PlainHttpTransfer, RequestBytesNameTheHostAndFrameTheBody) {
    HttpRequest request = ippPost(QUrl("http://[fe80::1%25eth0]:8631/ipp/print?x=1#f"));
    EXPECT_EQ(PlainHttpTransfer::requestBytes(request),
              "POST /ipp/print?x=1 HTTP/1.1\r\nHost: [fe80::1]:8631\r\nContent-Type: application/ipp\r\n"
              "Accept: */*\r\nContent-Length: 9\r\nConnection: close\r\n\r\n" +
                  request.body);
    HttpRequest get;
    get.url = QUrl("http://10.0.0.7");
    get.headers.append(qMakePair(QByteArray("Host"), QByteArray("printer")));
    get.headers.append(qMakePair(QByteArray("Accept"), QByteArray("text/html")));
    get.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    EXPECT_EQ(PlainHttpTransfer::requestBytes(get),
              "GET / HTTP/1.1\r\nHost: printer\r\nAccept: text/html\r\nConnection: close\r\n\r\n");
    get.url = QUrl("http://10.0.0.7:80");
    get.headers.clear();
    EXPECT_TRUE(PlainHttpTransfer::requestBytes(get).contains("\r\nHost: 10.0.0.7\r\n"));
}

// Every raw response through libcurl and through the plain socket: the same outcome, whether it
// comes in one piece or cut at every line end; and the plain one went over its own socket (its
// request asked to close the connection, libcurl's not).
TEST(PlainHttpTransfer, GivesWhatLibcurlGivesForTheSameResponses) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    QList<FramingCase> cases = framingCases();
    cases += QList<FramingCase>{
        {"chunks with extensions and trailers",
         chunked + "5;a=b\r\nhello\r\n6 ; c\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n", false},
        {"a chunk size of 2^64", chunked + "10000000000000000\r\nhello\r\n0\r\n\r\n", true},
        {"a chunk shorter than its size", chunked + "9\r\nhello\r\n0\r\n\r\n", true},
        {"a chunk size followed by a letter", chunked + "5x\r\nhello\r\n0\r\n\r\n", true},
        {"a chunk size after a blank", chunked + " 5\r\nhello\r\n0\r\n\r\n", true},
        {"a trailer line that is no field", chunked + "5\r\nhello\r\n0\r\nno field\r\n\r\n", true},
        {"closed inside the header", ok + "Content-Length: 5\r\n", true},
        {"closed inside the body", ok + "Content-Length: 50\r\n\r\nhello", true},
        {"closed inside a chunk", chunked + "a\r\nhello", true},
        {"closed without a byte", "", true},
        {"no status line", "hello", true},
        {"framed by the end of the connection", ok + "\r\nhello", false},
        {"100 Continue first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 5\r\n\r\nhello", false},
        {"a redirection", "HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 5\r\n\r\nmoved",
         false},
        {"a challenge",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"p\"\r\nContent-Length: 4\r\n\r\nauth", false},
        {"an upgrade demand", "HTTP/1.1 426 Upgrade Required\r\nUpgrade: TLS/1.2\r\nContent-Length: 0\r\n\r\n",
         false},
    };
    for (const bool inPieces : {false, true}) {
        for (const FramingCase &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(inPieces ? "cut at every line end" : "in one piece");
            const Outcome viaLibcurl = rawExchange(c.raw, false, inPieces);
            const Outcome plain = rawExchange(c.raw, true, inPieces);
            SCOPED_TRACE("libcurl: " + describe(viaLibcurl) + "; plain: " + describe(plain));
            EXPECT_EQ(plain.ended, !c.malformed);
            EXPECT_EQ(plain.ended, viaLibcurl.ended);
            EXPECT_EQ(plain.errorDomain, viaLibcurl.errorDomain);
            EXPECT_EQ(plain.errorCode, viaLibcurl.errorCode);
            if (!c.malformed) {
                EXPECT_EQ(plain.status, viaLibcurl.status);
                EXPECT_EQ(plain.body, viaLibcurl.body);
            }
            if (!c.raw.isEmpty()) {
                EXPECT_EQ(plain.connectionField, "close");
                EXPECT_NE(viaLibcurl.connectionField, "close");
            }
        }
    }
}

// The plain socket keeps to HTTP and its own limits: the response fails as the header or the body
// it is, after the header was handed on when it was whole.
TEST(PlainHttpTransfer, RefusesMalformedChunkSizesAndOversizedHeaders) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char *name;
        QByteArray raw;
        std::optional<int> status;
        int code;
    };
    const QList<Case> cases = {
        {"a chunk size followed by a letter", chunked + "5x\r\nhello\r\n0\r\n\r\n", 200,
         URLError::BadServerResponse},
        {"a chunk size after a blank", chunked + " 5\r\nhello\r\n0\r\n\r\n", 200,
         URLError::BadServerResponse},
        {"a header over the limit",
         ok + "X-Big: " + QByteArray(HttpResponseParser::kMaximumHeaderBytes, 'x') +
             "\r\nContent-Length: 5\r\n\r\nhello",
         std::nullopt, URLError::BadServerResponse},
        {"too many fields",
         [&] {
             QByteArray raw = ok;
             for (int i = 0; i <= HttpResponseParser::kMaximumFieldCount; ++i)
                 raw += "X-" + QByteArray::number(i) + ": v\r\n";
             return raw + "Content-Length: 5\r\n\r\nhello";
         }(),
         std::nullopt, URLError::BadServerResponse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome plain = rawExchange(c.raw, true);
        SCOPED_TRACE(describe(plain));
        EXPECT_FALSE(plain.ended);
        EXPECT_EQ(plain.errorDomain, URLError::domain());
        EXPECT_EQ(plain.errorCode, c.code);
        EXPECT_EQ(plain.status, c.status);
        EXPECT_TRUE(plain.body.isEmpty());
    }
}

TEST(PlainHttpTransfer, CarriesTheRequestAndALargeResponseInPiecesOverIPv4AndIPv6) {
    const QByteArray document = [] {
        QByteArray d;
        for (int i = 0; d.size() < 600 * 1024; ++i)
            d += QByteArray::number(i) + ',';
        return d;
    }();
    for (const bool ipv6 : {false, true}) {
        for (const auto framing : {HTTPScriptedResponse::Framing::ContentLength, HTTPScriptedResponse::Framing::Chunked,
                                   HTTPScriptedResponse::Framing::Close}) {
            SCOPED_TRACE(testing::Message() << (ipv6 ? "IPv6" : "IPv4") << " framing " << int(framing));
            HTTPTestServer::Options options;
            if (ipv6)
                options.address = QHostAddress(QHostAddress::LocalHostIPv6);
            HTTPTestServer server(options);
            HTTPScriptedResponse answer = HTTPScriptedResponse::ok(document, "application/ipp");
            answer.framing = framing;
            answer.chunkSizes = {1, 4096, 100000, 7};
            answer.splitAt = {3, 20, 100, 5000, 70000, 300000};
            answer.pauseMs = 5;
            server.enqueue(answer);
            if (!server.start()) {
                if (ipv6)
                    GTEST_SKIP() << "no IPv6 loopback here";
                FAIL() << server.errorString().toStdString();
            }
            const QUrl url = server.url(QStringLiteral("/ipp/print"));
            const Outcome o = exchange(url, true, &server);
            ASSERT_TRUE(o.ended) << describe(o);
            EXPECT_EQ(o.status, 200);
            EXPECT_EQ(o.body, document);
            const HTTPRecordedRequest got = server.requests().value(0);
            EXPECT_EQ(got.method, "POST");
            EXPECT_EQ(got.target, "/ipp/print");
            EXPECT_EQ(got.header("Content-Type"), "application/ipp");
            EXPECT_EQ(got.header("Connection"), "close");
            EXPECT_EQ(got.body, ippPost(url).body);
            EXPECT_EQ(got.header("Host"), url.authority().toLatin1());
        }
    }
}

// A redirection the stream is to follow starts the exchange over through libcurl, which follows
// it: the client hears only the final response, and its body alone.
TEST(PlainHttpTransfer, ARedirectionToFollowIsFollowedThroughLibcurl) {
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        HTTPTestServer server;
        server.route("/moved", HTTPScriptedResponse::redirect(status, "/final").header("X-Body", "ignored"));
        server.route("/final", HTTPScriptedResponse::ok("final body"));
        ASSERT_TRUE(server.start());
        HttpRequest get;
        get.url = server.url(QStringLiteral("/moved"));
        HttpReadStreamOptions options = ippOptions(true);
        options.followRedirects = true;
        PlainClient client;
        HttpReadStream stream(get, options);
        stream.setClient(&client);
        ASSERT_TRUE(stream.open());
        ASSERT_TRUE(spinUntil([&] { return client.done(); }));
        stream.setClient(nullptr);
        ASSERT_TRUE(client.ended) << client.error->toString().toStdString();
        EXPECT_EQ(client.heads, 1);
        ASSERT_TRUE(client.head);
        EXPECT_EQ(client.head->statusCode, 200);
        EXPECT_EQ(client.head->url.path(), "/final");
        EXPECT_EQ(client.body, "final body");
        const QList<HTTPRecordedRequest> got = server.requests();
        ASSERT_GE(got.size(), 3);
        EXPECT_EQ(got[0].header("Connection"), "close"); // the plain socket's
        EXPECT_EQ(got.back().path(), "/final");
    }
}

// A server that answers and closes before it has read the request: sending fails, and the
// exchange still ends in one report (the answer when it arrived whole, else a lost connection).
TEST(PlainHttpTransfer, AServerThatClosesBeforeReadingTheRequestEndsTheExchange) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length), 0);
    std::unique_ptr<QThread> server(QThread::create([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        char head[512];
        (void)::recv(fd, head, sizeof head, 0);
        const QByteArray answer = "HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n";
        (void)::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::close(fd);
    }));
    server->start();
    HttpRequest request = ippPost(QUrl(QStringLiteral("http://127.0.0.1:%1/ipp/print").arg(ntohs(a.sin_port))));
    request.body = QByteArray(16 * 1024 * 1024, 'd');
    PlainClient client;
    HttpReadStream stream(request, ippOptions(true));
    stream.setClient(&client);
    ASSERT_TRUE(stream.open());
    EXPECT_TRUE(spinUntil([&] { return client.done(); }));
    stream.setClient(nullptr);
    if (client.ended) {
        ASSERT_TRUE(client.head);
        EXPECT_EQ(client.head->statusCode, 413);
    } else {
        ASSERT_TRUE(client.error);
        EXPECT_EQ(client.error->domain, URLError::domain());
        EXPECT_EQ(client.error->code, URLError::NetworkConnectionLost);
    }
    server->wait();
    ::close(listener);
}

TEST(PlainHttpTransfer, ARefusedConnectionIsThePosixErrorAsFromLibcurl) {
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/ipp/print").arg(closedPort()));
    const Outcome plain = exchange(url, true);
    const Outcome viaLibcurl = exchange(url, false);
    EXPECT_EQ(plain.errorDomain, POSIXError::domain());
    EXPECT_EQ(plain.errorCode, ECONNREFUSED);
    EXPECT_EQ(plain.errorDomain, viaLibcurl.errorDomain);
    EXPECT_EQ(plain.errorCode, viaLibcurl.errorCode);
    EXPECT_FALSE(plain.status);
}

// Closing the stream, on its thread or on another, ends the exchange: the client hears nothing
// more and the server sees the connection closed.
TEST(PlainHttpTransfer, ClosingEndsTheConnectionAndSilencesTheClient) {
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "closed on another thread" : "closed on its thread");
        HTTPTestServer server;
        HTTPScriptedResponse stalled;
        stalled.stall = true;
        server.enqueue(stalled);
        ASSERT_TRUE(server.start());
        PlainClient client;
        auto stream = std::make_unique<HttpReadStream>(ippPost(server.url(QStringLiteral("/ipp/print"))),
                                                       ippOptions(true));
        stream->setClient(&client);
        ASSERT_TRUE(stream->open());
        ASSERT_TRUE(pollUntil([&] { return server.requests().size() == 1; }));
        EXPECT_EQ(server.openConnectionCount(), 1);
        if (otherThread) {
            std::unique_ptr<QThread> thread(QThread::create([&] { stream.reset(); }));
            thread->start();
            ASSERT_TRUE(pollUntil([&] { return thread->isFinished(); }));
        } else {
            stream->close();
            EXPECT_FALSE(stream->isOpen());
        }
        EXPECT_TRUE(pollUntil([&] { return server.openConnectionCount() == 0; }));
        EXPECT_FALSE(client.done());
        EXPECT_EQ(client.heads, 0);
    }
}
