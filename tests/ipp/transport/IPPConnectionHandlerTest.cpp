// The connection handler and request sending against the project's HTTP test server: every HTTP
// outcome mapped to its IPP status, the switch to TLS on 426 (and its bound), credentials,
// server trust, document data both ways, the wake-up of a refused local print server, and the
// delivery rules of sending.
#include "ipp/IPPServerSettings.h"
#include "ipp/transport/IPPAuthenticationChallenge.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "ipp/transport/IPPRequest.h"
#include "platform/net/URLError.h"
#include "tests/ipp/transport/TransportTestSupport.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QBuffer>
#include <QFile>
#include <QTcpServer>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    bool done = false;
    std::shared_ptr<IPPResponse> response;
    std::optional<Error> error;
};

// A delegate that records the outcome and answers challenges as told.
class RecordingDelegate : public IPPRequestDataStreamDelegate {
public:
    Outcome outcome;
    int responses = 0;
    int challenges = 0;
    bool acceptTrust = false;
    std::optional<std::pair<QString, QString>> credentials;
    std::shared_ptr<QIODevice> requestData;
    std::shared_ptr<QBuffer> responseData;
    bool dataStreamReported = false;
    std::function<void()> beforeAnswer; // runs when a challenge arrives, before it is answered

    void requestDidReceiveResponse(IPPRequest &, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override {
        ++responses;
        outcome = {true, response, error};
    }
    void
    requestDidReceiveAuthenticationChallenge(IPPRequest &,
                                             const std::shared_ptr<IPPAuthenticationChallenge> &c) override {
        ++challenges;
        if (beforeAnswer)
            beforeAnswer();
        if (c->isServerTrust() && acceptTrust)
            c->acceptServerTrust();
        else if (!c->isServerTrust() && credentials)
            c->useCredential(credentials->first, credentials->second);
        else
            c->continueWithoutCredential();
    }
    std::shared_ptr<QIODevice> dataStreamForRequest(IPPRequest &) override { return requestData; }
    std::shared_ptr<QIODevice> dataStreamForResponse(const std::shared_ptr<IPPResponse> &,
                                                     IPPRequest &) override {
        return responseData;
    }
    void responseDidReceiveDataStream(const std::shared_ptr<IPPResponse> &,
                                      const std::shared_ptr<QIODevice> &, IPPRequest &) override {
        dataStreamReported = true;
    }
};

HTTPScriptedResponse ippAnswer(const QByteArray &body) {
    return HTTPScriptedResponse::ok(body, "application/ipp");
}

// Sends a Get-Printer-Attributes request for `target` and waits for its outcome. The request's
// own time limit is generous unless a case is about it: on a loaded machine a TLS exchange with
// the test server can take longer than ten seconds; the wait outlasts the request's limit.
Outcome exchange(const QUrl &target, RecordingDelegate &delegate, double timeout = 60.0) {
    IPPRequestPtr request = IPPRequest::printerAttributesRequest(target);
    EXPECT_TRUE(request);
    request->setTimeoutInterval(Seconds(timeout));
    request->setDelegate(&delegate);
    request->sendTo(target);
    const auto limit = std::chrono::milliseconds(qint64(timeout * 1000)) + 60s;
    EXPECT_TRUE(spinUntil([&] { return delegate.outcome.done; }, limit));
    spinFor(50ms); // nothing further arrives
    EXPECT_EQ(delegate.responses, 1);
    request->setDelegate(nullptr);
    return delegate.outcome;
}

QUrl ippURL(const HTTPTestServer &server, const char *scheme = "ipp") {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/ipp/print").arg(QLatin1String(scheme)).arg(server.port()));
}

quint16 unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(IPPConnectionHandlerTest, HTTPURLForIPPTargetURL) {
    struct Case {
        const char *target;
        bool encrypt;
        const char *expected;
    };
    const Case cases[] = {
        {"ipp://localhost/printers/Office", false, "http://localhost:631/printers/Office"},
        {"ipps://printer.local/ipp/print", false, "https://printer.local:631/ipp/print"},
        {"ipp://printer.local:8631/ipp/print", true, "https://printer.local:8631/ipp/print"},
        {"http://10.0.0.2:80/x", false, "http://10.0.0.2:80/x"},
        {"ipp://[fe80::1]:631/ipp/print", false, "http://[fe80::1]:631/ipp/print"},
        {"ipp://localhost:631/", false, "http://localhost:631/"},
        {"ipp://localhost:631", false, "http://localhost:631/"},
        {"ipp://h/printers/a%20b?x=1#f", false, "http://h:631/printers/a%20b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        const auto url =
            IPPConnectionHandler::HTTPURLForIPPTargetURL(QUrl(QString::fromLatin1(c.target)), c.encrypt);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected));
    }
    EXPECT_FALSE(IPPConnectionHandler::HTTPURLForIPPTargetURL(QUrl(QStringLiteral("ipp:///nohost")), false));
}

// Every HTTP outcome and the IPP status the request reports for it.
TEST(IPPConnectionHandlerTest, HTTPOutcomesMapToIPPStatuses) {
    const QByteArray ok = encodedResponse(0x0000);
    struct Case {
        const char *name;
        std::function<HTTPScriptedResponse()> answer; // null: no server (refused)
        std::optional<int> ippStatus;                 // nullopt: success
        bool hasResponse;
        std::optional<int> httpStatus; // the underlying IPPHTTPErrorDomain error, when any
        double timeout = 60.0;         // short only where the case waits for it to pass
    };
    const Case cases[] = {
        {"200 with an IPP answer", [&] { return ippAnswer(ok); }, std::nullopt, true, std::nullopt},
        {"200 with IPP status not-found", [] { return ippAnswer(encodedResponse(0x0406)); }, 0x0406, true,
         std::nullopt},
        {"200 whose body is no IPP message",
         [] { return HTTPScriptedResponse::ok("<html>hi</html>", "text/html"); }, 0x0500, false,
         std::nullopt},
        {"200 with an empty body", [] { return HTTPScriptedResponse::ok(""); }, 0x0500, false, std::nullopt},
        {"400", [] { return HTTPScriptedResponse::status_(400); }, 0x0400, false, 400},
        {"401 without a challenge", [] { return HTTPScriptedResponse::status_(401); }, 0x0403, false, 401},
        {"401 with a challenge nobody answers",
         [] { return HTTPScriptedResponse::unauthorized({"Basic realm=\"printer\""}); }, 0x0403, false, 401},
        {"403", [] { return HTTPScriptedResponse::status_(403); }, 0x0401, false, 403},
        {"404", [] { return HTTPScriptedResponse::status_(404, "missing"); }, 0x0406, false, 404},
        {"407", [] { return HTTPScriptedResponse::status_(407); }, 0x0403, false, 407},
        {"408", [] { return HTTPScriptedResponse::status_(408); }, 0x0405, false, 408},
        {"410", [] { return HTTPScriptedResponse::status_(410); }, 0x0407, false, 410},
        {"500", [] { return HTTPScriptedResponse::status_(500); }, 0x0502, false, 500},
        {"503", [] { return HTTPScriptedResponse::status_(503); }, 0x0502, false, 503},
        {"302 is not followed", [] { return HTTPScriptedResponse::redirect(302, "/elsewhere"); }, 0x0502,
         false, 302},
        {"refused by a printer", nullptr, 0x0502, false, std::nullopt},
        {"dropped connection",
         [] {
             HTTPScriptedResponse r;
             r.drop = true;
             return r;
         },
         0x0502, false, std::nullopt},
        {"no answer in time",
         [] {
             HTTPScriptedResponse r;
             r.stall = true;
             return r;
         },
         0x0405, false, std::nullopt, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HTTPTestServer server;
        QUrl target;
        if (c.answer) {
            server.setHandler([&](const HTTPRecordedRequest &) { return std::optional(c.answer()); });
            ASSERT_TRUE(server.start()) << server.errorString().toStdString();
            target = ippURL(server);
        } else {
            target = QUrl(QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(unusedPort()));
        }
        RecordingDelegate delegate;
        const Outcome o = exchange(target, delegate, c.timeout);
        EXPECT_EQ(bool(o.response), c.hasResponse);
        if (!c.ippStatus) {
            EXPECT_FALSE(o.error) << o.error->toString().toStdString();
            continue;
        }
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->domain, "IPPErrorDomain");
        EXPECT_EQ(o.error->code, *c.ippStatus);
        if (c.httpStatus) {
            ASSERT_TRUE(o.error->underlyingError());
            EXPECT_EQ(o.error->underlyingError()->domain, "IPPHTTPErrorDomain");
            EXPECT_EQ(o.error->underlyingError()->code, *c.httpStatus);
        }
        if (c.answer) {
            EXPECT_EQ(server.requests().size(), 1) << "asked once, nothing followed";
            const HTTPRecordedRequest first = server.requests().value(0);
            EXPECT_EQ(first.method, "POST");
            EXPECT_EQ(first.path(), "/ipp/print");
            EXPECT_EQ(first.header("Content-Type"), "application/ipp");
        }
    }
}

TEST(IPPConnectionHandlerTest, UpgradeRequiredRestartsOverTLS) {
    HTTPTestServer plain;
    plain.setHandler(
        [](const HTTPRecordedRequest &) { return std::optional(HTTPScriptedResponse::status_(426)); });
    ASSERT_TRUE(plain.start());
    RecordingDelegate delegate;
    const Outcome o = exchange(ippURL(plain), delegate);
    // The second attempt speaks TLS to the same port, which this plain server answers with a 400
    // and the end of the connection: it fails (or times out, had the server kept silent), but is
    // made on a second connection. The request's limit is the generous default: a short one
    // could end the request before the first answer on a loaded machine.
    EXPECT_EQ(plain.requests().size(), 1);
    EXPECT_EQ(plain.connectionCount(), 2);
    ASSERT_TRUE(o.error);
    EXPECT_TRUE(o.error->code == 0x0502 || o.error->code == 0x0405) << o.error->code;
}

TEST(IPPConnectionHandlerTest, AServerThatKeepsAnsweringUpgradeRequiredIsNotAskedWithoutEnd) {
    HTTPTestServer::Options options;
    options.tls = true;
    HTTPTestServer server(options);
    server.setHandler(
        [](const HTTPRecordedRequest &) { return std::optional(HTTPScriptedResponse::status_(426)); });
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    RecordingDelegate delegate;
    delegate.acceptTrust = true; // the test server's certificate is self-signed
    const Outcome o = exchange(ippURL(server, "ipps"), delegate);
    EXPECT_EQ(server.requests().size(), 1 + IPPConnectionHandler::kMaximumUpgradeRestarts);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, 0x0502);
    ASSERT_TRUE(o.error->underlyingError());
    EXPECT_EQ(o.error->underlyingError()->code, 426);
}

TEST(IPPConnectionHandlerTest, UntrustedCertificateIsRefusedUnlessTheDelegateAcceptsIt) {
    HTTPTestServer::Options options;
    options.tls = true;
    HTTPTestServer server(options);
    server.setHandler(
        [](const HTTPRecordedRequest &) { return std::optional(ippAnswer(encodedResponse(0))); });
    ASSERT_TRUE(server.start());

    RecordingDelegate refusing;
    const Outcome refused = exchange(ippURL(server, "ipps"), refusing);
    EXPECT_EQ(refusing.challenges, 1);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 0x0502);
    EXPECT_EQ(server.requests().size(), 0);

    RecordingDelegate accepting;
    accepting.acceptTrust = true;
    const Outcome accepted = exchange(ippURL(server, "ipps"), accepting);
    EXPECT_FALSE(accepted.error);
    EXPECT_TRUE(accepted.response);
    EXPECT_TRUE(server.requests().value(0).tls);
}

// Accepting the certificate presented accepts that one only: when the same host and port
// present another one on the retry, it is refused without a second question.
TEST(IPPConnectionHandlerTest, AnAcceptedCertificateIsTheOnlyOneAcceptedOnTheRetry) {
    HTTPTestServer::Options options;
    options.tls = true;
    auto answer = [](const HTTPRecordedRequest &) { return std::optional(ippAnswer(encodedResponse(0))); };
    auto first = std::make_unique<HTTPTestServer>(options);
    first->setHandler(answer);
    ASSERT_TRUE(first->start());
    const QUrl target = ippURL(*first, "ipps");
    options.port = first->port();
    HTTPTestServer second(options); // a certificate of its own, made when it starts
    second.setHandler(answer);

    RecordingDelegate delegate;
    delegate.acceptTrust = true;
    delegate.beforeAnswer = [&] {
        if (!first)
            return;
        first.reset();
        ASSERT_TRUE(second.start()) << second.errorString().toStdString();
    };
    const Outcome o = exchange(target, delegate);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, 0x0502);
    EXPECT_EQ(delegate.challenges, 1);
    EXPECT_EQ(second.requests().size(), 0);
}

TEST(IPPConnectionHandlerTest, CredentialsFromTheDelegateAreSentAgain) {
    HTTPTestServer server;
    server.setHandler([](const HTTPRecordedRequest &r) {
        if (HTTPTestServer::checkBasic(r, QStringLiteral("admin"), QStringLiteral("secret")))
            return std::optional(ippAnswer(encodedResponse(0)));
        return std::optional(HTTPScriptedResponse::unauthorized({"Basic realm=\"CUPS\""}));
    });
    ASSERT_TRUE(server.start());
    RecordingDelegate delegate;
    delegate.credentials = {QStringLiteral("admin"), QStringLiteral("secret")};
    const Outcome o = exchange(ippURL(server), delegate);
    EXPECT_FALSE(o.error);
    EXPECT_EQ(delegate.challenges, 1);
    EXPECT_EQ(server.requests().size(), 2);

    // Wrong credentials are asked for a bounded number of times, then the 401 is reported.
    RecordingDelegate wrong;
    wrong.credentials = {QStringLiteral("admin"), QStringLiteral("nope")};
    server.clearRequests();
    const Outcome refused = exchange(ippURL(server), wrong);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 0x0403);
    EXPECT_EQ(wrong.challenges, IPPConnectionHandler::kMaximumAuthenticationAttempts);
}

TEST(IPPConnectionHandlerTest, DocumentDataGoesOutChunkedAfterTheRequestAndComesBackAfterTheResponse) {
    const QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n";
    const QByteArray answer = encodedResponse(0) + ppd;
    HTTPTestServer server;
    server.setHandler([&](const HTTPRecordedRequest &) { return std::optional(ippAnswer(answer)); });
    ASSERT_TRUE(server.start());

    RecordingDelegate delegate;
    auto upload = std::make_shared<QBuffer>();
    upload->setData(QByteArray(100, 'd'));
    delegate.requestData = upload;
    delegate.responseData = std::make_shared<QBuffer>();
    IPPRequestPtr request =
        IPPRequest::requestWithIdPrinterURI(0x4003, QUrl(QStringLiteral("ipp://localhost:631/printers/Q")));
    const QByteArray encoded = request->dataRepresentation();
    request->setDelegate(&delegate);
    request->sendTo(ippURL(server));
    ASSERT_TRUE(spinUntil([&] { return delegate.dataStreamReported; }));
    EXPECT_FALSE(delegate.outcome.error);

    const HTTPRecordedRequest sent = server.requests().value(0);
    EXPECT_EQ(sent.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(sent.body, encoded + QByteArray(100, 'd'));
    EXPECT_EQ(delegate.responseData->data(), ppd) << "exactly the bytes after the end-of-attributes tag";
    request->setDelegate(nullptr);
}

// Document data that cannot be opened fails the request at once; nothing is sent.
TEST(IPPConnectionHandlerTest, DocumentDataThatCannotBeOpenedFailsAtOnce) {
    HTTPTestServer server;
    server.setHandler([](const HTTPRecordedRequest &) { return std::optional(ippAnswer(encodedResponse(0))); });
    ASSERT_TRUE(server.start());
    RecordingDelegate delegate;
    delegate.requestData = std::make_shared<QFile>(QStringLiteral("/nonexistent/folder/model.ppd"));
    const Outcome o = exchange(ippURL(server), delegate, 600.0);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, 0x0502);
    EXPECT_EQ(server.requests().size(), 0);
}

namespace {

// The byte at `offset` of a generated document: varies with the offset, so a byte lost, doubled
// or moved shows.
char documentByte(qint64 offset) {
    return static_cast<char>(offset ^ (offset >> 8) ^ (offset >> 16));
}

// A document of `size` bytes made as it is read; counts what has been read so far.
class GeneratedDocument : public QIODevice {
public:
    explicit GeneratedDocument(qint64 size) : size_(size) {}
    bool isSequential() const override { return true; }
    bool atEnd() const override { return position_.load() >= size_; }
    qint64 bytesAvailable() const override { return size_ - position_.load() + QIODevice::bytesAvailable(); }
    qint64 bytesRead() const { return position_.load(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 from = position_.load();
        const qint64 n = std::min(maxSize, size_ - from);
        if (n <= 0)
            return -1;
        for (qint64 i = 0; i < n; ++i)
            data[i] = documentByte(from + i);
        position_.store(from + n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const qint64 size_;
    std::atomic<qint64> position_{0};
};

// A one-request HTTP server on its own thread that takes a chunked request body as it arrives,
// checks it against the encoded request and the generated document without keeping it, notes
// how much of the document had been read when the first body bytes arrived, and answers
// `answer`.
class StreamingSink {
public:
    StreamingSink(QByteArray expectedHeader, const GeneratedDocument &document, QByteArray answer)
        : header_(std::move(expectedHeader)), document_(document), answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StreamingSink() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }

    // Valid once the server thread has ended (after the answer).
    std::atomic<bool> done{false};
    bool chunked = false;
    bool headerMatches = false;
    bool documentMatches = true;
    qint64 documentBytes = 0;
    qint64 documentReadAtFirstByte = -1;

private:
    // The next byte of the connection; -1 when it ended.
    int next() {
        if (at_ == end_) {
            const ssize_t n = ::recv(connection_, buffer_, sizeof buffer_, 0);
            if (n <= 0)
                return -1;
            at_ = 0;
            end_ = n;
        }
        return static_cast<unsigned char>(buffer_[at_++]);
    }
    QByteArray line() {
        QByteArray out;
        for (int c; (c = next()) >= 0 && c != '\n';)
            if (c != '\r')
                out += char(c);
        return out;
    }
    void body(int c, qint64 &offset) {
        if (offset == 0)
            documentReadAtFirstByte = document_.bytesRead();
        if (offset < header_.size()) {
            headerMatches = headerMatches && char(c) == header_[offset];
        } else {
            const qint64 d = offset - header_.size();
            documentMatches = documentMatches && char(c) == documentByte(d);
            documentBytes = d + 1;
        }
        ++offset;
    }
    void serve() {
        connection_ = ::accept(listener_, nullptr, nullptr);
        if (connection_ >= 0) {
            for (QByteArray l; !(l = line()).isEmpty();)
                chunked = chunked || l.toLower() == "transfer-encoding: chunked";
            headerMatches = true;
            qint64 offset = 0;
            for (;;) {
                bool ok = false;
                const qint64 size = line().split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size == 0)
                    break;
                for (qint64 i = 0; i < size; ++i) {
                    const int c = next();
                    if (c < 0)
                        break;
                    body(c, offset);
                }
                line();
            }
            line(); // the empty line after the last chunk
            headerMatches = headerMatches && offset >= header_.size();
            const QByteArray response =
                "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                QByteArray::number(answer_.size()) + "\r\nConnection: close\r\n\r\n" + answer_;
            (void)::send(connection_, response.constData(), size_t(response.size()), MSG_NOSIGNAL);
            ::close(connection_);
        }
        done.store(true);
    }

    const QByteArray header_;
    const GeneratedDocument &document_;
    const QByteArray answer_;
    int listener_ = -1;
    int connection_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    char buffer_[65536];
    ssize_t at_ = 0, end_ = 0;
};

} // namespace

// Every attempt of a request carries the whole document: the restart after credentials were
// asked for, and the ones after an accepted certificate and the switch to TLS, read the document
// again from where the first attempt began. A document that cannot be read again fails the
// request with that reason; no attempt goes out with part of it.
TEST(IPPConnectionHandlerTest, EveryAttemptSendsTheWholeDocument) {
    struct Case {
        const char *name;
        bool tls;            // ipps: the certificate is accepted first (no body goes out then)
        int firstAnswer;     // the status the first request that arrives gets
        bool rereadable;     // a buffer, or a stream read once
    };
    const Case cases[] = {
        {"credentials asked, buffer", false, 401, true},
        {"upgrade to TLS, buffer", true, 426, true},
        {"credentials asked, stream", false, 401, false},
        {"upgrade to TLS, stream", true, 426, false},
    };
    constexpr qint64 kSize = 300 * 1024; // more than one read of the connection
    QByteArray generated(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
        generated[i] = documentByte(i);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HTTPTestServer::Options options;
        options.tls = c.tls;
        HTTPTestServer server(options);
        auto answered = std::make_shared<std::atomic<int>>(0);
        const int firstAnswer = c.firstAnswer;
        server.setHandler([answered, firstAnswer](const HTTPRecordedRequest &r) -> std::optional<HTTPScriptedResponse> {
            if (++*answered == 1)
                return firstAnswer == 401 ? HTTPScriptedResponse::unauthorized({"Basic realm=\"CUPS\""})
                                          : HTTPScriptedResponse::status_(firstAnswer);
            if (firstAnswer == 401 && !HTTPTestServer::checkBasic(r, QStringLiteral("admin"), QStringLiteral("secret")))
                return HTTPScriptedResponse::status_(403);
            return ippAnswer(encodedResponse(0));
        });
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();

        RecordingDelegate delegate;
        delegate.acceptTrust = true;
        delegate.credentials = {QStringLiteral("admin"), QStringLiteral("secret")};
        if (c.rereadable) {
            auto buffer = std::make_shared<QBuffer>();
            buffer->setData(generated);
            delegate.requestData = buffer;
        } else {
            delegate.requestData = std::make_shared<GeneratedDocument>(kSize);
        }
        IPPRequestPtr request =
            IPPRequest::requestWithIdPrinterURI(0x4003, QUrl(QStringLiteral("ipp://localhost:631/printers/Q")));
        const QByteArray whole = request->dataRepresentation() + generated;
        request->setTimeoutInterval(Seconds(60));
        request->setDelegate(&delegate);
        request->sendTo(ippURL(server, c.tls ? "ipps" : "ipp"));
        ASSERT_TRUE(spinUntil([&] { return delegate.outcome.done; }, 60s));
        request->setDelegate(nullptr);

        const QList<HTTPRecordedRequest> sent = server.requests();
        for (qsizetype i = 0; i < sent.size(); ++i)
            EXPECT_TRUE(sent[i].body == whole) << "request " << i + 1 << " carried " << sent[i].body.size()
                                               << " of " << whole.size() << " bytes";
        if (c.rereadable) {
            EXPECT_FALSE(delegate.outcome.error) << delegate.outcome.error->toString().toStdString();
            EXPECT_EQ(sent.size(), 2);
        } else {
            EXPECT_EQ(sent.size(), 1) << "a second attempt could only carry part of the document";
            ASSERT_TRUE(delegate.outcome.error);
            ASSERT_TRUE(delegate.outcome.error->underlyingError());
            EXPECT_EQ(delegate.outcome.error->underlyingError()->code, URLError::RequestBodyStreamExhausted);
        }
    }
}

TEST(IPPConnectionHandlerTest, ADocumentLargerThanTheBodyLimitStreamsOutAsItIsRead) {
    // Larger than any body the handler would take in memory.
    const qint64 size = IPPConnectionHandler::kMaximumResponseBytes + 1024 * 1024;
    auto document = std::make_shared<GeneratedDocument>(size);
    IPPRequestPtr request =
        IPPRequest::requestWithIdPrinterURI(0x4003, QUrl(QStringLiteral("ipp://localhost:631/printers/Q")));
    StreamingSink sink(request->dataRepresentation(), *document, encodedResponse(0));
    ASSERT_NE(sink.port(), 0);

    RecordingDelegate delegate;
    delegate.requestData = document;
    request->setTimeoutInterval(Seconds(100));
    request->setDelegate(&delegate);
    request->sendTo(QUrl(QStringLiteral("ipp://127.0.0.1:%1/printers/Q").arg(sink.port())));
    ASSERT_TRUE(spinUntil([&] { return delegate.outcome.done; }, 100s));
    ASSERT_TRUE(pollUntil([&] { return sink.done.load(); }));
    EXPECT_FALSE(delegate.outcome.error);
    EXPECT_TRUE(sink.chunked);
    EXPECT_TRUE(sink.headerMatches);
    EXPECT_TRUE(sink.documentMatches);
    EXPECT_EQ(sink.documentBytes, size);
    // Read whole first, the document would have been read to its end before its first byte left.
    EXPECT_GE(sink.documentReadAtFirstByte, 0);
    EXPECT_LT(sink.documentReadAtFirstByte, 16 * 1024 * 1024);
    request->setDelegate(nullptr);
}

TEST(IPPConnectionHandlerTest, ARefusedLocalServerIsWokenAndTriedThreeTimesInAll) {
    const quint16 port = unusedPort();
    IPPServerSettings::setLocalServer(QStringLiteral("127.0.0.1:%1").arg(port));
    int wakeUps = 0;
    IPPConnectionHandler::setLocalServerWakeUp([&] { ++wakeUps; });
    RecordingDelegate delegate;
    auto request = IPPRequest::serverAvailablePrintersRequest();
    request->setDelegate(&delegate);
    request->sendTo(QUrl(QStringLiteral("ipp://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(spinUntil([&] { return delegate.outcome.done; }));
    EXPECT_EQ(wakeUps, 2);
    ASSERT_TRUE(delegate.outcome.error);
    EXPECT_EQ(delegate.outcome.error->code, 0x0502);
    request->setDelegate(nullptr);

    // A wake-up that brings the server up: the retry gets the answer.
    HTTPTestServer::Options options;
    options.port = port;
    HTTPTestServer server(options);
    server.setHandler(
        [](const HTTPRecordedRequest &) { return std::optional(ippAnswer(encodedResponse(0))); });
    wakeUps = 0;
    IPPConnectionHandler::setLocalServerWakeUp([&] {
        if (++wakeUps == 1)
            server.start();
    });
    RecordingDelegate woken;
    auto again = IPPRequest::serverAvailablePrintersRequest();
    again->setDelegate(&woken);
    again->sendTo(QUrl(QStringLiteral("ipp://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(spinUntil([&] { return woken.outcome.done; }));
    EXPECT_EQ(wakeUps, 1);
    EXPECT_FALSE(woken.outcome.error);
    again->setDelegate(nullptr);

    // A printer that refuses is not the local server: no wake-up.
    wakeUps = 0;
    RecordingDelegate printer;
    exchange(QUrl(QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(unusedPort())), printer);
    EXPECT_EQ(wakeUps, 0);

    IPPConnectionHandler::setLocalServerWakeUp({});
    IPPServerSettings::setLocalServer(QString());
}

TEST(IPPRequestSendingTest, CompletionHandlerTakesTheResponseAndARequestIsSentOnce) {
    HTTPTestServer server;
    server.setHandler(
        [](const HTTPRecordedRequest &) { return std::optional(ippAnswer(encodedResponse(0))); });
    ASSERT_TRUE(server.start());
    RecordingDelegate delegate;
    auto request = IPPRequest::printerAttributesRequest(ippURL(server));
    request->setDelegate(&delegate);
    int completions = 0;
    request->sendTo(ippURL(server), [&](IPPRequest &, const std::shared_ptr<IPPResponse> &response,
                                        const std::optional<Error> &error) {
        ++completions;
        EXPECT_TRUE(response);
        EXPECT_FALSE(error);
    });
    EXPECT_TRUE(request->isInProgress());
    request->sendTo(ippURL(server)); // ignored
    ASSERT_TRUE(spinUntil([&] { return completions == 1; }));
    spinFor(100ms);
    EXPECT_EQ(delegate.responses, 0) << "the delegate is not told when a completion handler is set";
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(request->isInProgress()) << "the handler stays attached after the answer";

    request->sendTo(ippURL(server)); // still attached: nothing
    spinFor(100ms);
    EXPECT_EQ(server.requests().size(), 1);
    request->cancel();
    request->sendTo(ippURL(server));
    ASSERT_TRUE(spinUntil([&] { return delegate.responses == 1; }));
    EXPECT_EQ(server.requests().size(), 2);
    request->setDelegate(nullptr);
}

TEST(IPPRequestSendingTest, CancelledRequestReportsNothing) {
    // The answer is held back until the request is cancelled, however slowly this thread runs,
    // and then written unless the cancel closed the connection: a cancelled request that still
    // listened would report it.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> answered{false};
    HTTPTestServer server; // stops before the flags its answer reads go
    HTTPScriptedResponse held = ippAnswer(encodedResponse(0));
    held.holdUntil = [&] {
        if (!cancelled.load())
            return false;
        answered = true;
        return true;
    };
    server.setHandler([&](const HTTPRecordedRequest &) { return std::optional(held); });
    ASSERT_TRUE(server.start());
    RecordingDelegate delegate;
    auto request = IPPRequest::printerAttributesRequest(ippURL(server));
    request->setDelegate(&delegate);
    request->sendTo(ippURL(server));
    ASSERT_TRUE(pollUntil([&] { return server.requests().size() == 1; }));
    request->cancel();
    cancelled = true;
    EXPECT_FALSE(request->isInProgress());
    ASSERT_TRUE(pollUntil([&] { return answered.load() || server.openConnectionCount() == 0; }));
    spinFor(600ms);
    EXPECT_EQ(delegate.responses, 0);
}
