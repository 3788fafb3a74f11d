// A response body many times larger than what the stream holds at a time: it arrives whole and in
// order however it is framed and however the reader takes it (all at once, in small pieces, or
// only later, outside the stream's callbacks), and the stream never holds more than its limit
// and one receive on top.
#include "platform/net/HttpReadStream.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

enum class Reading {
    All,    // everything waiting, in the callback
    Pieces, // 64 KiB at a time until nothing waits, in the callback
    Later,  // nothing in the callback; everything between passes of the run loop
};

struct Reader : HttpReadStreamClient {
    Reading reading = Reading::All;
    bool ended = false;
    std::optional<Error> error;
    QByteArray body;
    qsizetype mostWaiting = 0;

    void take(HttpReadStream &s, qsizetype piece) {
        while (s.bytesAvailable() > 0) {
            mostWaiting = std::max(mostWaiting, s.bytesAvailable());
            body += s.read(piece);
        }
    }
    void httpReadStreamHasResponseHead(HttpReadStream &) override {}
    void httpReadStreamHasBytes(HttpReadStream &s) override {
        mostWaiting = std::max(mostWaiting, s.bytesAvailable());
        if (reading == Reading::All)
            take(s, s.bytesAvailable());
        else if (reading == Reading::Pieces)
            take(s, 64 * 1024);
    }
    void httpReadStreamDidEnd(HttpReadStream &) override { ended = true; }
    void httpReadStreamDidFail(HttpReadStream &, const Error &e) override { error = e; }
};

QByteArray payload(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 16);
    }
    return bytes;
}

TEST(HttpReadStreamReceive, ALargeBodyArrivesWholeAndTheStreamHoldsLittleOfItAtATime) {
    const QByteArray body = payload(8 * HttpReadStream::kBufferLimit + 12345);
    HTTPTestServer server;
    server.route("/length", HTTPScriptedResponse::ok(body, "application/octet-stream"));
    HTTPScriptedResponse chunked = HTTPScriptedResponse::ok(body, "application/octet-stream");
    chunked.framing = HTTPScriptedResponse::Framing::Chunked;
    chunked.chunkSizes = {100000};
    server.route("/chunked", chunked);
    HTTPScriptedResponse closing = HTTPScriptedResponse::ok(body, "application/octet-stream");
    closing.framing = HTTPScriptedResponse::Framing::Close;
    server.route("/close", closing);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    struct Case {
        const char *name;
        QString path;
        Reading reading;
    };
    const Case cases[] = {
        {"Content-Length, all at once", QStringLiteral("/length"), Reading::All},
        {"Content-Length, in pieces", QStringLiteral("/length"), Reading::Pieces},
        {"Content-Length, later", QStringLiteral("/length"), Reading::Later},
        {"chunked, all at once", QStringLiteral("/chunked"), Reading::All},
        {"chunked, in pieces", QStringLiteral("/chunked"), Reading::Pieces},
        {"chunked, later", QStringLiteral("/chunked"), Reading::Later},
        {"closed connection, all at once", QStringLiteral("/close"), Reading::All},
        {"closed connection, later", QStringLiteral("/close"), Reading::Later},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = server.url(c.path);
        HttpReadStreamOptions options;
        options.useSystemProxy = false;
        HttpReadStream stream(request, options);
        Reader reader;
        reader.reading = c.reading;
        stream.setClient(&reader);
        ASSERT_TRUE(stream.open().ok());
        const bool done = pollUntil([&] {
            if (c.reading == Reading::Later)
                reader.take(stream, stream.bytesAvailable());
            return reader.ended || reader.error.has_value();
        }, std::chrono::seconds(120));
        reader.take(stream, stream.bytesAvailable());
        stream.setClient(nullptr);
        ASSERT_TRUE(done) << "the transfer stalled after " << reader.body.size() << " bytes";
        ASSERT_FALSE(reader.error) << reader.error->toString().toStdString();
        EXPECT_EQ(reader.body.size(), body.size());
        EXPECT_TRUE(reader.body == body) << "the body arrived changed or out of order";
        EXPECT_LE(reader.mostWaiting, HttpReadStream::kBufferLimit + HttpReadStream::kReceiveSize);
    }
}

} // namespace
