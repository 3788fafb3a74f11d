// A request body read while it goes out: pieces that arrive later are sent as they come (the
// transfer waits for them without spinning), the end of the device ends the body, and a device
// that fails mid-way fails the exchange; a body that must go out again goes whole or not at all.
#include "platform/net/HttpReadStream.h"
#include "platform/net/URLError.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QBuffer>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

struct Recorder : HttpReadStreamClient {
    bool ended = false;
    std::optional<Error> error;
    QByteArray body;
    void httpReadStreamHasResponseHead(HttpReadStream &) override {}
    void httpReadStreamHasBytes(HttpReadStream &s) override { body += s.read(s.bytesAvailable()); }
    void httpReadStreamDidEnd(HttpReadStream &) override { ended = true; }
    void httpReadStreamDidFail(HttpReadStream &, const Error &e) override { error = e; }
};

// A pipe: bytes exist only once fed; reading counts how often it found nothing.
class Pipe : public QIODevice {
public:
    int emptyReads = 0;
    bool failAfterPending = false;
    bool isSequential() const override { return true; }
    bool atEnd() const override { return finished_ && pending_.isEmpty(); }
    qint64 bytesAvailable() const override { return pending_.size(); }
    void feed(const QByteArray &bytes) {
        pending_ += bytes;
        emit readyRead();
    }
    void finish() {
        finished_ = true;
        emit readChannelFinished();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, pending_.size());
        if (n == 0) {
            ++emptyReads;
            return failAfterPending ? -1 : (finished_ ? -1 : 0);
        }
        std::memcpy(data, pending_.constData(), size_t(n));
        pending_.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray pending_;
    bool finished_ = false;
};

HttpRequest postTo(const HTTPTestServer &server, std::shared_ptr<QIODevice> body) {
    HttpRequest request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/upload"));
    request.bodyStream = std::move(body);
    return request;
}

} // namespace

TEST(HttpReadStreamBody, PiecesThatArriveLaterAreSentAsTheyComeAndTheEndEndsTheBody) {
    HTTPTestServer server;
    server.route("/upload", HTTPScriptedResponse::ok("stored"));
    ASSERT_TRUE(server.start());
    auto pipe = std::make_shared<Pipe>();
    ASSERT_TRUE(pipe->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    Recorder client;
    HttpReadStream stream(postTo(server, pipe), {});
    stream.setClient(&client);
    ASSERT_TRUE(stream.open());

    pipe->feed("first ");
    // The transfer has taken the first piece and found nothing after it: it waits from here on.
    ASSERT_TRUE(pollUntil([&] { return pipe->emptyReads > 0; }));
    const int emptyReadsWhileWaiting = pipe->emptyReads;
    spinFor(200ms);
    // Waiting for the next piece does not poll the device.
    EXPECT_EQ(pipe->emptyReads, emptyReadsWhileWaiting);
    EXPECT_FALSE(client.ended);
    pipe->feed("second ");
    QTimer::singleShot(50, [&] { pipe->feed("third"); });
    QTimer::singleShot(100, [&] { pipe->finish(); });
    ASSERT_TRUE(spinUntil([&] { return client.ended || client.error; }));
    ASSERT_FALSE(client.error) << client.error->toString().toStdString();
    EXPECT_EQ(client.body, "stored");
    const HTTPRecordedRequest sent = server.requests().value(0);
    EXPECT_EQ(sent.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(sent.body, "first second third");
    stream.setClient(nullptr);
}

TEST(HttpReadStreamBody, ADeviceThatFailsFailsTheExchange) {
    HTTPTestServer server;
    server.route("/upload", HTTPScriptedResponse::ok("stored"));
    ASSERT_TRUE(server.start());
    auto pipe = std::make_shared<Pipe>();
    ASSERT_TRUE(pipe->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    pipe->failAfterPending = true;
    pipe->feed("partial");
    Recorder client;
    HttpReadStream stream(postTo(server, pipe), {});
    stream.setClient(&client);
    ASSERT_TRUE(stream.open());
    ASSERT_TRUE(spinUntil([&] { return client.ended || client.error; }));
    EXPECT_TRUE(client.error);
    EXPECT_FALSE(client.ended);
    stream.setClient(nullptr);
}

// A kept connection that the server closes on the next request, without an answer: libcurl tries
// that request again on a new connection, which needs the body from its first byte. With a way to
// start the body over, the retry carries it whole; without one, the exchange fails with that
// reason instead of sending part of it.
TEST(HttpReadStreamBody, ABodySentAgainOnANewConnectionGoesWholeOrNotAtAll) {
    const QByteArray document(200 * 1024, 'd');
    for (const bool rewindable : {true, false}) {
        SCOPED_TRACE(rewindable ? "rewindable" : "not rewindable");
        HTTPTestServer server;
        HTTPScriptedResponse kept = HTTPScriptedResponse::ok("first");
        kept.keepAlive = true;
        HTTPScriptedResponse dropped;
        dropped.drop = true;
        server.enqueue(kept);
        server.enqueue(dropped);
        server.enqueue(HTTPScriptedResponse::ok("stored"));
        ASSERT_TRUE(server.start());

        Recorder first;
        {
            HttpRequest request;
            request.url = server.url(QStringLiteral("/first"));
            HttpReadStream stream(request, {});
            stream.setClient(&first);
            ASSERT_TRUE(stream.open());
            ASSERT_TRUE(spinUntil([&] { return first.ended || first.error; }));
            ASSERT_FALSE(first.error) << first.error->toString().toStdString();
            stream.setClient(nullptr);
        }

        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(document);
        ASSERT_TRUE(buffer->open(QIODevice::ReadOnly));
        HttpRequest request = postTo(server, buffer);
        if (rewindable)
            request.rewindBody = [buffer] { return buffer->seek(0); };
        Recorder client;
        HttpReadStream stream(request, {});
        stream.setClient(&client);
        ASSERT_TRUE(stream.open());
        ASSERT_TRUE(spinUntil([&] { return client.ended || client.error; }));
        stream.setClient(nullptr);
        const QList<HTTPRecordedRequest> sent = server.requests();
        ASSERT_GE(sent.size(), 2);
        EXPECT_EQ(sent[1].connection, sent[0].connection) << "the second request went on the kept connection";
        for (qsizetype i = 1; i < sent.size(); ++i)
            EXPECT_TRUE(sent[i].body == document) << "request " << i + 1 << " carried " << sent[i].body.size() << " bytes";
        if (rewindable) {
            ASSERT_FALSE(client.error) << client.error->toString().toStdString();
            EXPECT_EQ(client.body, "stored");
            EXPECT_EQ(sent.size(), 3);
        } else {
            ASSERT_TRUE(client.error);
            EXPECT_EQ(client.error->domain, URLError::domain());
            EXPECT_EQ(client.error->code, URLError::RequestBodyStreamExhausted);
            EXPECT_EQ(sent.size(), 2);
        }
    }
}
