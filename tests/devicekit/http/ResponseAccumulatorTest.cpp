// The response accumulator and chunked-body parser on a table of raw responses, each fed in one
// piece and one byte at a time, and on the table of responses that break the field rules.
#include "devicekit/http/VKChunkedBodyParser.h"
#include "devicekit/http/VKHTTPResponseAccumulator.h"
#include "devicekit/http/VKHTTPStreamError.h"
#include "tests/devicekit/http/FramingCases.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Notes the callbacks in the order they arrive, so that a test can check both their order and that
// none came twice. The stored error also tells the feeding loops to stop.
struct Recorder : VKHTTPResponseAccumulatorDelegate {
    QStringList events;
    std::optional<Error> error;
    void accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &) override { events << "header"; }
    void accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &) override { events << "body"; }
    void accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &, const Error &e) override {
        events << "error";
        error = e;
    }
};

// One row of the table: what was asked, the bytes that came back and what must result. The
// expected body is compared only for rows without an error domain, and the error code only for
// rows with one.
struct Case {
    const char *name;
    // Part of the input, because the answer to a HEAD request ends with its header whatever length
    // that header states.
    const char *method;
    QByteArray raw;
    bool endOfData;            // the transport ends after the bytes
    int status;                // expected status (0: header never completes)
    QByteArray body;           // expected body when it completes
    QString errorDomain;       // empty: success expected
    int errorCode;
    int errorPosition;         // checked for the one-piece feed; -1: not checked
    QStringList wholeEvents;   // expected events for the one-piece feed; empty: not checked
};

// The stream's domain covers bad headers and responses that end too early, while the chunk
// parser's own domain covers broken chunk framing.
const QString kStream = VKHTTPStreamError::domain();
const QString kChunk = VKChunkedBodyParser::errorDomain();

// When one call brings header and body together, the body event comes before the header event. A
// body without framing ends only with the transport, so there the header comes first. Error
// positions count from the start of the body: in BadChunkEnd the size line takes 3 bytes and
// "hello" 5, so the wrong byte is at 8.
QList<Case> cases() {
    // Only the status line. Each row adds its own fields and the empty line that ends the header.
    const QByteArray h200 = "HTTP/1.1 200 OK\r\n";
    // A failing row can still expect status 200: "Content-Length: -5" is refused after the header
    // has been read whole, whereas a header with a broken line never completes and gives 0.
    return {
        {"LengthBodyWithHeader", "GET", h200 + "Content-Length: 5\r\n\r\nhello", false, 200, "hello", {}, 0, -1,
         {"body", "header"}},
        {"LengthShorterThanBytes", "GET", h200 + "Content-Length: 3\r\n\r\nhello", false, 200, "hel", {}, 0, -1, {}},
        {"LengthZero", "GET", h200 + "Content-Length: 0\r\n\r\n", false, 200, "", {}, 0, -1, {"body", "header"}},
        {"HeadIgnoresBody", "HEAD", h200 + "Content-Length: 10\r\n\r\n0123456789", false, 200, "", {}, 0, -1,
         {"body", "header"}},
        {"NoFramingReadsUntilEnd", "GET", h200 + "Content-Type: text/xml\r\n\r\n<?xml version=\"1.0\"?>\n<a/>\n", true,
         200, "<?xml version=\"1.0\"?>\n<a/>\n", {}, 0, -1, {"header", "body"}},
        {"ChunkedWinsOverLength", "GET",
         h200 + "Content-Length: 99\r\nTransfer-Encoding: ChUnKeD\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false, 200,
         "hello", {}, 0, -1, {"body", "header"}},
        {"ChunkedSeveralWithExtensionAndTrailer", "GET",
         h200 + "Transfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n", false, 200,
         "abc0123456789", {}, 0, -1, {}},
        {"ChunkedTrailerOfTwoFields", "GET",
         h200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nA: 1\r\nB: 2\n\r\n", false, 200,
         "hello", {}, 0, -1, {"body", "header"}},
        // The body ends with the empty line after the trailer, not with the first trailer field.
        {"ChunkedTrailerWithoutItsEmptyLine", "GET",
         h200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nA: 1\r\n", true, 200, {}, kStream,
         3, -1, {}},
        {"ChunkedTrailerTooLong", "GET",
         h200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nA: " +
             QByteArray(VKChunkedBodyParser::kMaximumTrailerBytes, 'a') + "\r\n\r\n",
         false, 200, {}, kChunk, 2, -1, {}},
        {"ChunkedTwoLineEnds", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false, 200, "ok",
         {}, 0, -1, {}},
        {"NoContentStatusHasNoBody", "GET", "HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n", false, 204, "", {}, 0, -1,
         {"body", "header"}},
        {"ObsFoldedField", "GET", h200 + "X-A: one\r\n two\r\nContent-Length: 1\r\n\r\nz", false, 200, "z", {}, 0, -1,
         {}},
        {"BadChunkEnd", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloXY0\r\n\r\n", false, 200, {}, kChunk,
         2, 8, {"error", "header"}},
        {"ChunkSizeNotHex", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, 200, {}, kChunk, 1, 0,
         {"error", "header"}},
        {"XmlBodyAsChunkedFailsAtZero", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n<a/>\n", false, 200, {},
         kChunk, 1, 0, {}},
        {"ChunkSizeLineTooLong", "GET",
         h200 + "Transfer-Encoding: chunked\r\n\r\n5" + QByteArray(VKChunkedBodyParser::kMaximumChunkSizeLineLength, ' '),
         false, 200, {}, kChunk, 1, 0, {}},
        {"ChunkSizeOverflow", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n1ffffffffffffffff\r\n", false, 200, {},
         kChunk, 1, 0, {}},
        {"ChunkSizeWithHexPrefix", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n0x10\r\n0123456789abcdef\r\n0\r\n\r\n",
         false, 200, {}, kChunk, 1, 0, {"error", "header"}},
        {"ChunkSizeFollowedByJunk", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n5 z\r\nhello\r\n0\r\n\r\n", false,
         200, {}, kChunk, 1, 0, {}},
        {"ChunkSizeWithBareCR", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n5\rz\nhello\r\n0\r\n\r\n", false, 200,
         {}, kChunk, 1, 0, {}},
        {"ChunkSizeWithWhiteSpaceBeforeExtension", "GET",
         h200 + "Transfer-Encoding: chunked\r\n\r\n5 ;a=b\r\nhello\r\n0\r\n\r\n", false, 200, "hello", {}, 0, -1, {}},
        {"InterimResponsesPassedOver", "GET",
         "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n" + h200 +
             "Content-Length: 2\r\n\r\nok",
         false, 200, "ok", {}, 0, -1, {"body", "header"}},
        {"GarbageStatusLine", "GET", "FOO BAR\r\n\r\n", false, 0, {}, kStream, 7, -1, {"error"}},
        {"NoHeaderFields", "GET", h200 + "\r\n", false, 200, {}, kStream, 7, -1, {"error"}},
        {"FieldWithoutColon", "GET", h200 + "Broken\r\n\r\n", false, 0, {}, kStream, 7, -1, {"error"}},
        {"BadContentLength", "GET", h200 + "Content-Length: -5\r\n\r\n", false, 200, {}, kStream, 7, -1, {"error"}},
        {"ConflictingContentLengths", "GET", h200 + "Content-Length: 5, 6\r\n\r\nhello", false, 200, {}, kStream, 7, -1,
         {}},
        {"HeaderTooLarge", "GET", h200 + "X: " + QByteArray(VKHTTPMessage::kMaximumHeaderBytes, 'a') + "\r\n\r\n", false,
         0, {}, kStream, 7, -1, {"error"}},
        {"LengthBodyCutShort", "GET", h200 + "Content-Length: 10\r\n\r\nabc", true, 200, {}, kStream, 3, -1, {}},
        {"HeaderCutShort", "GET", "HTTP/1.1 200 OK\r\nServer:", true, 0, {}, kStream, 7, -1, {"error"}},
    };
}

// Holds what is left to check once the accumulator, which is local to feed(), is gone. The
// recorder lives here because the accumulator reports to it by pointer.
struct Outcome {
    Recorder rec;
    bool waiting = true;
    qint64 status = 0;
    QByteArray body;
};

// Runs one row through a fresh accumulator and copies its final state into the outcome. The checks
// themselves are left to the caller, except the one that a finished accumulator takes no more
// bytes.
void feed(const Case &c, bool bytewise, Outcome &o) {
    VKHTTPResponseAccumulator acc(VKHTTPMessage::makeRequest(c.method, QUrl("http://device/x")), &o.rec);
    if (bytewise) {
        // Stops at the first error but not at the end of the response, so surplus bytes are fed as
        // well: in LengthShorterThanBytes the body is "hel" and the last two bytes arrive after it
        // is complete.
        for (qsizetype i = 0; i < c.raw.size() && !o.rec.error; ++i)
            acc.appendData(QByteArrayView(c.raw).sliced(i, 1));
    } else {
        acc.appendData(c.raw);
    }
    // The end of the transport completes a body without framing, but turns a body or header that
    // is cut short into an error.
    if (c.endOfData && !o.rec.error)
        acc.appendEndOfData();
    // The state is read before the extra bytes below are offered, so that they cannot affect what
    // the row is judged by.
    o.waiting = acc.isWaitingForData();
    // An incomplete header is reported as 0, the value the table uses for it.
    o.status = acc.isHeaderComplete() ? acc.statusCode() : 0;
    o.body = acc.body();
    // Once done, further bytes are refused.
    if (!o.waiting) {
        EXPECT_FALSE(acc.appendData("more"));
    }
}

class RawResponses : public ::testing::TestWithParam<Case> {};

// Runs each row twice, because the way the bytes are split must not change status, body or error.
// Only the order of events and the error position depend on the split, so those are compared for
// the one-piece feed alone.
TEST_P(RawResponses, OnePieceAndBytewise) {
    const Case &c = GetParam();
    for (bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "byte by byte" : "one piece");
        Outcome o;
        feed(c, bytewise, o);
        EXPECT_EQ(o.status, c.status);
        if (c.errorDomain.isEmpty()) {
            // The message after the check is evaluated only when the check fails, which is when an
            // error is present, so reading the optional there is valid.
            EXPECT_FALSE(o.rec.error.has_value()) << o.rec.error->toString().toStdString();
            EXPECT_FALSE(o.waiting);
            EXPECT_EQ(o.body, c.body);
            EXPECT_EQ(o.rec.events.count("body"), 1);
        } else {
            // Has to be fatal, since the lines below read the error.
            ASSERT_TRUE(o.rec.error.has_value());
            EXPECT_EQ(o.rec.error->domain, c.errorDomain);
            EXPECT_EQ(o.rec.error->code, c.errorCode);
            EXPECT_EQ(o.rec.events.count("error"), 1);
            // The position is relative to the bytes the parser holds during the failing call. Fed
            // byte by byte, the earlier bytes are already consumed, and the table's number would
            // not apply.
            if (!bytewise && c.errorPosition >= 0) {
                EXPECT_EQ(o.rec.error->userInfo.value(VKChunkedBodyParser::errorPositionKey()).toLongLong(),
                          c.errorPosition);
            }
        }
        // Byte by byte the header is complete before the first body byte arrives, so an order such
        // as body before header can occur only in one piece.
        if (!bytewise && !c.wholeEvents.isEmpty()) {
            EXPECT_EQ(o.rec.events, c.wholeEvents);
        }
    }
}

// Each instance is named after its row, so a single row can be picked with a test filter.
// GoogleTest requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RawResponses, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &p) { return std::string(p.param.name); });

// What the parser keeps between calls, for the splits that matter.
struct ParserRecorder : VKChunkedBodyParserDelegate {
    // Collects payload over several calls, since a chunk that is split is handed on in parts.
    QByteArray data;
    // A counter and not a flag, so that a second finish would be noticed.
    int finished = 0;
    std::optional<Error> error;
    // The argument is only a view of the bytes, so they are copied here.
    void parserDidParseData(VKChunkedBodyParser &, QByteArrayView d) override { data.append(d); }
    void parserDidFinish(VKChunkedBodyParser &) override { ++finished; }
    void parserDidEncounterError(VKChunkedBodyParser &, const Error &e) override { error = e; }
};

// Splits the input inside the size line and inside the line end after the payload, the two places
// where the parser has to carry bytes over to the next call.
TEST(ChunkedBodyParser, KeepsOnlyAnIncompleteSizeLineOrOneLineEndByte) {
    ParserRecorder r;
    VKChunkedBodyParser p(&r);
    // Without its line feed the size line is incomplete, so both bytes are kept and no size is
    // known yet.
    p.appendData("5\r");
    EXPECT_EQ(p.data(), QByteArray("5\r"));
    EXPECT_EQ(p.state(), VKChunkedBodyParser::ExpectingSizeLine);
    // The kept "5\r" and the new "\n" form the size line, the next five bytes are delivered as
    // payload, and the last "\r" is kept as half of the line end.
    p.appendData("\nhello\r");
    EXPECT_EQ(r.data, QByteArray("hello"));
    EXPECT_EQ(p.data(), QByteArray("\r"));
    EXPECT_EQ(p.state(), VKChunkedBodyParser::ExpectingPayloadEnd);
    // The line feed closes the payload, and the chunk of size 0 starts the trailer. The parser is
    // not finished until the trailer's empty line has come too.
    p.appendData("\n0\r\n");
    EXPECT_EQ(p.state(), VKChunkedBodyParser::ReadingTrailer);
    EXPECT_TRUE(p.data().isEmpty());
    EXPECT_EQ(r.finished, 0);
    p.appendData("\r\n");
    EXPECT_EQ(p.state(), VKChunkedBodyParser::Complete);
    EXPECT_EQ(r.finished, 1);
    // After completion a well-formed chunk is ignored, so the collected data does not grow.
    p.appendData("1\r\nx\r\n");
    EXPECT_EQ(r.data, QByteArray("hello"));
}

TEST(ChunkedBodyParser, ErrorCarriesTheFailingCallsBytesAndPositionInKeptPlusNew) {
    ParserRecorder r;
    VKChunkedBodyParser p(&r);
    // Two of the three payload bytes are delivered at once, so nothing is kept for the next call.
    p.appendData("3\r\nab");
    // The "c" at index 0 completes the chunk, and at index 1 a "Q" stands where the line end is
    // due. That gives position 1 and error data of "cQQ", without the "ab" of the call before.
    p.appendData("cQQ");
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->code, VKChunkedBodyParser::BadChunkEnd);
    EXPECT_EQ(r.error->userInfo.value(VKChunkedBodyParser::errorDataKey()).toByteArray(), QByteArray("cQQ"));
    EXPECT_EQ(r.error->userInfo.value(VKChunkedBodyParser::errorPositionKey()).toLongLong(), 1);
    EXPECT_EQ(p.state(), VKChunkedBodyParser::Malformed);
    // Clearing the recorded error makes a second report visible. The parser stays malformed and
    // says nothing, even for bytes that would otherwise be a valid end.
    r.error.reset();
    p.appendData("\r\n0\r\n\r\n");
    EXPECT_FALSE(r.error.has_value());
}

// A field value holding NUL or a bare CR, and a framing field that is not exactly what HTTP
// allows, make the response malformed (code 7), and a chunk-size or trailer line that is not what
// the chunked coding allows its body, fed in one piece or byte by byte; the well-formed neighbours
// give their body.
TEST(ResponseAccumulator, HeadersBreakingTheFieldRulesAreRefused) {
    for (const test::FramingCase &c : test::framingCases()) {
        SCOPED_TRACE(c.name);
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(bytewise ? "byte by byte" : "one piece");
            Recorder rec;
            VKHTTPResponseAccumulator acc(VKHTTPMessage::makeRequest("GET", QUrl("http://device/x")), &rec);
            // In one piece the step is the whole size, so the loop runs once. Byte by byte it ends
            // early when an error is reported.
            for (qsizetype i = 0; i < c.raw.size() && !rec.error; i += bytewise ? 1 : c.raw.size())
                acc.appendData(QByteArrayView(c.raw).sliced(i, bytewise ? 1 : c.raw.size()));
            if (c.malformed) {
                if (!rec.error) {
                    // Records the failure and goes on with the next feed, where a fatal check
                    // would skip all remaining cases. It also keeps the lines below from reading
                    // an absent error.
                    ADD_FAILURE() << "read as a response";
                    continue;
                }
                // Faults in the chunked body come from the chunk parser under its own domain, and
                // those in the header from the stream with one fixed code.
                if (c.inBody) {
                    EXPECT_EQ(rec.error->domain, VKChunkedBodyParser::errorDomain());
                } else {
                    EXPECT_EQ(rec.error->domain, kStream);
                    EXPECT_EQ(rec.error->code, VKHTTPStreamError::HeaderParseFailed);
                }
                EXPECT_EQ(rec.events.count("error"), 1);
                // A refused response must never have been announced as complete.
                EXPECT_EQ(rec.events.count("body"), 0);
            } else {
                EXPECT_FALSE(rec.error.has_value()) << rec.error->toString().toStdString();
                EXPECT_EQ(acc.statusCode(), 200);
                // The well-formed cases all carry this same body, so the shared table needs no
                // column for it.
                EXPECT_EQ(acc.body(), QByteArray("hello"));
                EXPECT_FALSE(acc.isWaitingForData());
            }
        }
    }
}

// The owner may destroy the accumulator from its body callback.
TEST(ResponseAccumulator, OwnerMayDestroyItFromACallback) {
    // Owns the accumulator that reports to it and deletes it from inside the body callback, while
    // appendData() is still running on that object. After the callback returns, the accumulator
    // must not touch its own members or its delegate.
    struct Destroyer : VKHTTPResponseAccumulatorDelegate {
        std::unique_ptr<VKHTTPResponseAccumulator> acc;
        int headers = 0;
        void accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &) override { ++headers; }
        void accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &) override { acc.reset(); }
        void accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &, const Error &) override {}
    } d;
    d.acc = std::make_unique<VKHTTPResponseAccumulator>(nullptr, &d);
    // A single call brings the whole response, so the body callback runs first and the header
    // callback would be due after it. Being chunked, it also has the chunk parser at work when the
    // object goes away.
    d.acc->appendData("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n");
    EXPECT_EQ(d.acc, nullptr);
    // The header event that normally follows the body must not come once the accumulator is
    // destroyed.
    EXPECT_EQ(d.headers, 0);
}

} // namespace

// A chunk-size line is hex digits with optional extensions (RFC 9112, 7.1) and nothing else.
TEST(ChunkedBodyParser, ASizeLineIsHexDigitsWithOptionalExtensionsOnly) {
    // Rows containing a NUL give their length explicitly, because a QByteArray made from a plain
    // literal would stop at that byte: "5\0\r\n" is 4 bytes. Sizes are hexadecimal, so "1a" is 1 *
    // 16 + 10 = 26.
    const struct {
        const char *name;
        QByteArray line;
        VKChunkedBodyParser::HeaderResult result;
        // Compared only for lines that parse; malformed rows just hold 0.
        quint64 size;
    } cases[] = {
        {"plain", "1a\r\n", VKChunkedBodyParser::HeaderParsed, 26},
        {"bare line feed", "5\n", VKChunkedBodyParser::HeaderParsed, 5},
        {"extensions", "5;a;b=c;d=\"x y\"\r\n", VKChunkedBodyParser::HeaderParsed, 5},
        {"blanks around extension parts", "5 ; a = b ;c\t=\t\"q\\\"t\" \r\n", VKChunkedBodyParser::HeaderParsed, 5},
        {"quoted value with text above ASCII", "5;a=\"\xc3\xa9\"\r\n", VKChunkedBodyParser::HeaderParsed, 5},
        {"NUL after the size", QByteArray("5\0\r\n", 4), VKChunkedBodyParser::HeaderMalformed, 0},
        {"NUL in an extension name", QByteArray("5;a\0b\r\n", 7), VKChunkedBodyParser::HeaderMalformed, 0},
        {"NUL as extension name", QByteArray("5;\0\r\n", 5), VKChunkedBodyParser::HeaderMalformed, 0},
        {"NUL in an extension value", QByteArray("5;a=\0\r\n", 7), VKChunkedBodyParser::HeaderMalformed, 0},
        {"NUL in a quoted value", QByteArray("5;a=\"\0\"\r\n", 9), VKChunkedBodyParser::HeaderMalformed, 0},
        {"control byte in a value", "5;a=\x01\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
        {"blank before the size", " 5\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
        {"empty extension", "5;\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
        {"extension without a name", "5;=b\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
        {"extension with an empty value", "5;a=\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
        {"unclosed quoted value", "5;a=\"b\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
        {"separator in a name", "5;a/b\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
        {"two blank-separated tokens", "5;a b\r\n", VKChunkedBodyParser::HeaderMalformed, 0},
    };
    for (const auto &c : cases) {
        // Starts at a value no line can have, so a parse that succeeds without setting the length
        // fails the check.
        qsizetype headerLength = -1;
        quint64 size = 0;
        const auto result = VKChunkedBodyParser::parseHeader(c.line.constData(), c.line.size(), &headerLength, &size);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result == VKChunkedBodyParser::HeaderParsed) {
            EXPECT_EQ(size, c.size) << c.name;
            // The length includes the line end, whichever form it has: 4 for "1a\r\n" and 2 for
            // "5\n".
            EXPECT_EQ(headerLength, c.line.size()) << c.name;
        }
    }
}

// Bytes after the end of a complete response are dropped and counted, whether they came in the
// call that completed it or later: a transport that carries one response after another (USB)
// learns from them that its peer sent more than the response. A response that fails counts none.
TEST(ResponseAccumulator, CountsTheBytesAfterTheResponsesEnd) {
    const QByteArray h200 = "HTTP/1.1 200 OK\r\n";
    // A complete response in itself, 46 bytes long. Were it read as part of the first one or as a
    // second one, the count would differ from its size.
    const QByteArray next = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nSMUGGLED";
    struct Row {
        const char *name;
        const char *method;
        QByteArray response;
        QByteArray after;
        // Defaults to false, so only the row that fails has to state it.
        bool fails = false;
    };
    // In the HEAD row the stated length of 5 announces no body, so all 46 bytes that follow count
    // as surplus and none of them are taken as content.
    const Row rows[] = {
        {"a length", "GET", h200 + "Content-Length: 5\r\n\r\nhello", next},
        {"a length of 0", "GET", h200 + "Content-Length: 0\r\n\r\n", next},
        {"chunked", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", next},
        {"chunked with a trailer", "GET",
         h200 + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n", next},
        {"an answer to HEAD", "HEAD", h200 + "Content-Length: 5\r\n\r\n", next},
        {"no content", "GET", "HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n", next},
        {"nothing after it", "GET", h200 + "Content-Length: 5\r\n\r\nhello", {}},
        {"a malformed chunk", "GET", h200 + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", next, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The surplus is found in two ways: as the rest of the call that completes the response,
        // or as a call made when it is already complete. Both must give the same count.
        for (bool together : {true, false}) {
            SCOPED_TRACE(together ? "in the same call" : "in a later call");
            Recorder rec;
            VKHTTPResponseAccumulator acc(VKHTTPMessage::makeRequest(r.method, QUrl("http://device/x")),
                                          &rec);
            if (together) {
                acc.appendData(r.response + r.after);
            } else {
                acc.appendData(r.response);
                acc.appendData(r.after);
            }
            // Holds for the failing row as well, because a response that has failed wants no more
            // data either.
            EXPECT_FALSE(acc.isWaitingForData());
            EXPECT_EQ(rec.error.has_value(), r.fails);
            // The malformed row expects 0 although the same 46 bytes follow it, since a failed
            // response has no end to count from.
            EXPECT_EQ(acc.bytesAfterEnd(), r.fails ? 0u : quint64(r.after.size()));
        }
    }
}
