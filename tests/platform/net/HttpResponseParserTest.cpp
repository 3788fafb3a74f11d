// One table of raw responses through the response parser, each fed whole and again one byte at a
// time (a piece boundary anywhere must change nothing): framing by length, by chunks (with
// extensions and trailers) and by the end of the connection; interim responses passed over; and
// the faults: malformed chunk sizes and their overflow, a chunk longer than its size, headers over
// their limits, no status line, a response cut short in its header or its body.
#include "platform/net/HttpResponseParser.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

using State = HttpResponseParser::State;
using Failure = HttpResponseParser::Failure;

struct ParserCase {
    const char *name;
    QByteArray raw;
    bool connectionEnds; // the connection closes after the bytes
    State state;
    Failure failure;
    int status;          // of the final response, when its header completed
    QByteArray body;
    bool headRequest = false;
};

QByteArray manyFields(int count) {
    QByteArray fields;
    for (int i = 0; i < count; ++i)
        fields += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    return fields;
}

QList<ParserCase> parserCases() {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    return {
        {"length", ok + "Content-Length: 5\r\n\r\nhello", false, State::Complete, Failure::None, 200, "hello"},
        {"bytes after a length-framed body are not body", ok + "Content-Length: 2\r\n\r\nhello", false,
         State::Complete, Failure::None, 200, "he"},
        {"zero length", ok + "Content-Length: 0\r\n\r\n", false, State::Complete, Failure::None, 200, ""},
        {"until the connection ends", ok + "\r\nhello", true, State::Complete, Failure::None, 200, "hello"},
        {"until the connection ends, still open", ok + "\r\nhello", false, State::Body, Failure::None, 200,
         "hello"},
        {"chunks", chunked + "5\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n", false, State::Complete,
         Failure::None, 200, "hello world"},
        {"chunk sizes in upper and lower case hex", chunked + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
         false, State::Complete, Failure::None, 200, "0123456789abcdefghijk"},
        {"chunk extensions", chunked + "5;name=value;flag\r\nhello\r\n5 ; q=\"a b\"\r\nworld\r\n0;last\r\n\r\n",
         false, State::Complete, Failure::None, 200, "helloworld"},
        {"trailer fields", chunked + "5\r\nhello\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n", false,
         State::Complete, Failure::None, 200, "hello"},
        {"chunks with bare line feeds", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n0\n\n", false,
         State::Complete, Failure::None, 200, "hello"},
        {"100 Continue before the response",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, State::Complete,
         Failure::None, 200, "ok"},
        {"interim responses with fields", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 102 P\r\n\r\n" + ok +
                                              "Content-Length: 2\r\n\r\nok",
         false, State::Complete, Failure::None, 200, "ok"},
        {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, State::Complete,
         Failure::None, 204, ""},
        {"a HEAD answer has no body", ok + "Content-Length: 5\r\n\r\n", false, State::Complete, Failure::None, 200,
         "", true},
        {"a status line without a reason", "HTTP/1.1 401\r\nContent-Length: 0\r\n\r\n", false, State::Complete,
         Failure::None, 401, ""},
        {"an HTTP/1.0 response", "HTTP/1.0 200 OK\r\n\r\nold", true, State::Complete, Failure::None, 200, "old"},

        // Malformed chunk sizes.
        {"a chunk size that is not hex", chunked + "5x\r\nhello\r\n0\r\n\r\n", false, State::Failed,
         Failure::MalformedBody, 200, ""},
        {"a negative chunk size", chunked + "-5\r\nhello\r\n0\r\n\r\n", false, State::Failed, Failure::MalformedBody,
         200, ""},
        {"an empty chunk size", chunked + "\r\nhello\r\n0\r\n\r\n", false, State::Failed, Failure::MalformedBody,
         200, ""},
        {"a chunk size after a blank", chunked + " 5\r\nhello\r\n0\r\n\r\n", false, State::Failed,
         Failure::MalformedBody, 200, ""},
        {"a chunk size of 2^63", chunked + "8000000000000000\r\n", false, State::Failed, Failure::MalformedBody, 200,
         ""},
        {"a chunk size of 17 hex digits", chunked + "10000000000000000\r\n", false, State::Failed,
         Failure::MalformedBody, 200, ""},
        {"the largest chunk size, then the end", chunked + "7fffffffffffffff\r\nab", true, State::Failed,
         Failure::BodyCutShort, 200, "ab"},
        {"leading zeros to 16 digits are no overflow", chunked + "0000000000000005\r\nhello\r\n0\r\n\r\n", false,
         State::Complete, Failure::None, 200, "hello"},
        {"leading zeros past 16 digits", chunked + "00000000000000005\r\nhello\r\n0\r\n\r\n", false,
         State::Failed, Failure::MalformedBody, 200, ""},
        {"a bare CR in an extension", chunked + "5;a\rb\r\nhello\r\n0\r\n\r\n", false, State::Failed,
         Failure::MalformedBody, 200, ""},
        {"a chunk longer than its size", chunked + "3\r\nhello\r\n0\r\n\r\n", false, State::Failed,
         Failure::MalformedBody, 200, "hel"},
        {"a chunk-size line over its limit",
         chunked + "5;" + QByteArray(HttpResponseParser::kMaximumChunkLineBytes, 'x') + "\r\nhello\r\n", false,
         State::Failed, Failure::MalformedBody, 200, ""},
        {"a trailer over its limit",
         chunked + "0\r\nX-Big: " + QByteArray(HttpResponseParser::kMaximumTrailerBytes, 'x') + "\r\n\r\n", false,
         State::Failed, Failure::MalformedBody, 200, ""},
        {"a trailer line that is not a field", chunked + "0\r\nnot a field\r\n\r\n", false, State::Failed,
         Failure::MalformedBody, 200, ""},

        // Headers.
        {"no status line", "hello", true, State::Failed, Failure::MalformedHeader, 0, ""},
        {"no status line, a line of text", "hello\r\n\r\n", false, State::Failed, Failure::MalformedHeader, 0, ""},
        {"another major version", "HTTP/2.0 200 OK\r\n\r\n", false, State::Failed, Failure::MalformedHeader, 0, ""},
        {"a two-digit status", "HTTP/1.1 20 OK\r\n\r\n", false, State::Failed, Failure::MalformedHeader, 0, ""},
        {"a protocol switch not asked for", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", false,
         State::Failed, Failure::MalformedHeader, 0, ""},
        {"a header over its limit",
         ok + "X-Big: " + QByteArray(HttpResponseParser::kMaximumHeaderBytes, 'x') + "\r\n\r\n", false,
         State::Failed, Failure::MalformedHeader, 0, ""},
        {"too many fields", ok + manyFields(HttpResponseParser::kMaximumFieldCount + 1) + "\r\n", false,
         State::Failed, Failure::MalformedHeader, 0, ""},
        {"as many fields as allowed",
         ok + manyFields(HttpResponseParser::kMaximumFieldCount - 1) + "Content-Length: 0\r\n\r\n", false,
         State::Complete, Failure::None, 200, ""},
        {"a folded framing field", ok + "Content-Length:\r\n 5\r\n\r\nhello", false, State::Failed,
         Failure::MalformedHeader, 0, ""},
        {"endless interim responses",
         [] {
             QByteArray raw;
             for (int i = 0; i <= HttpResponseParser::kMaximumInterimResponses; ++i)
                 raw += "HTTP/1.1 100 Continue\r\n\r\n";
             return raw;
         }(),
         false, State::Failed, Failure::MalformedHeader, 0, ""},

        // The connection ends too early.
        {"nothing at all", "", true, State::Failed, Failure::HeaderCutShort, 0, ""},
        {"inside the status line", "HTTP/1.1 20", true, State::Failed, Failure::HeaderCutShort, 0, ""},
        {"inside the fields", ok + "Content-Length: 5\r\n", true, State::Failed, Failure::HeaderCutShort, 0, ""},
        {"after an interim response", "HTTP/1.1 100 Continue\r\n\r\n", true, State::Failed, Failure::HeaderCutShort,
         0, ""},
        {"inside a length-framed body", ok + "Content-Length: 10\r\n\r\nhello", true, State::Failed,
         Failure::BodyCutShort, 200, "hello"},
        {"inside a chunk", chunked + "a\r\nhello", true, State::Failed, Failure::BodyCutShort, 200, "hello"},
        {"before the last chunk", chunked + "5\r\nhello\r\n", true, State::Failed, Failure::BodyCutShort, 200,
         "hello"},
        {"inside the trailer", chunked + "5\r\nhello\r\n0\r\nX: 1\r\n", true, State::Failed, Failure::BodyCutShort,
         200, "hello"},
    };
}

} // namespace

TEST(HttpResponseParser, TableOfResponsesFedWholeAndByteByByte) {
    for (const ParserCase &c : parserCases()) {
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? " (byte by byte)" : " (whole)"));
            HttpResponseParser parser(c.headRequest);
            QByteArray body;
            if (byteByByte) {
                for (qsizetype i = 0; i < c.raw.size(); ++i)
                    parser.feed(QByteArrayView(c.raw).sliced(i, 1), &body);
            } else {
                parser.feed(c.raw, &body);
            }
            if (c.connectionEnds)
                parser.finish();
            EXPECT_EQ(parser.state(), c.state) << parser.fault().toStdString();
            EXPECT_EQ(parser.failure(), c.failure) << parser.fault().toStdString();
            EXPECT_EQ(parser.failure() == Failure::None, parser.fault().isEmpty());
            if (c.status != 0) {
                ASSERT_TRUE(parser.isHeadComplete() || parser.failure() == Failure::MalformedBody ||
                            parser.failure() == Failure::BodyCutShort);
                EXPECT_EQ(parser.head().statusCode, c.status);
            }
            EXPECT_EQ(body, c.body);
        }
    }
}

TEST(HttpResponseParser, KeepsTheFinalHeaderFieldsInOrderWithFoldedValuesJoined) {
    HttpResponseParser parser;
    QByteArray body;
    parser.feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"a\"\r\nX-Note:  one\r\n\ttwo \r\n"
                "WWW-Authenticate: Digest realm=\"b\"\r\nContent-Length: 0\r\n\r\n",
                &body);
    ASSERT_EQ(parser.state(), State::Complete);
    EXPECT_EQ(parser.head().httpVersion, "HTTP/1.1");
    const QList<QPair<QByteArray, QByteArray>> expected = {{"WWW-Authenticate", "Basic realm=\"a\""},
                                                           {"X-Note", "one two"},
                                                           {"WWW-Authenticate", "Digest realm=\"b\""},
                                                           {"Content-Length", "0"}};
    EXPECT_EQ(parser.head().fields, expected);
}
