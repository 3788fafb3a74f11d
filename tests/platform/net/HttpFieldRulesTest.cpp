// The rules every reader of HTTP response headers shares: field names and values, the framing
// fields' grammar, and the framing they give; and the libcurl stream keeping to them (a
// response framed by both fields closes its connection).
#include "platform/net/HttpChunkedDecoder.h"
#include "platform/net/HttpFieldRules.h"
#include "platform/net/HttpReadStream.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

TEST(HttpFieldRules, FieldNamesAreTokensAndValuesHoldNoNULCROrLF) {
    EXPECT_TRUE(HttpFieldRules::isFieldName("Content-Length"));
    // Letters, digits and this punctuation all count as token characters. The names refused below
    // hold a blank, a colon, a control byte or bytes outside ASCII, or are empty.
    EXPECT_TRUE(HttpFieldRules::isFieldName("x!#$%&'*+-.^_`|~9"));
    for (QByteArrayView bad : {QByteArrayView(""), QByteArrayView("Content-Length "), QByteArrayView("a b"),
                               QByteArrayView("a:b"), QByteArrayView("a\x01"), QByteArrayView("\xc3\xa9")})
        EXPECT_FALSE(HttpFieldRules::isFieldName(bad)) << bad.toByteArray().toHex().constData();

    EXPECT_TRUE(HttpFieldRules::isFieldValue(""));
    // Tab, DEL, other control bytes and bytes above 0x7f pass in a value, although a name may not
    // hold them.
    EXPECT_TRUE(HttpFieldRules::isFieldValue("text/xml; charset=\"utf-8\"\t\x7f\x01\xff"));
    // Views with a NUL inside are given their length, because a view made from a plain literal
    // ends at the first NUL and would test only "a".
    for (QByteArrayView bad : {QByteArrayView("a\0b", 3), QByteArrayView("a\rb"), QByteArrayView("a\nb"),
                               QByteArrayView("a\r"), QByteArrayView("\0", 1)})
        EXPECT_FALSE(HttpFieldRules::isFieldValue(bad)) << bad.toByteArray().toHex().constData();
}

TEST(HttpFieldRules, ContentLengthIsDigitsOrTheSameDigitsRepeated) {
    // Blanks around a number are dropped and a list passes only if its members agree, so "5,5
    // ,\t5" gives 5 and "5, 6" gives nothing. An empty list member, as in "5,", also spoils the
    // value. The 18 digits of 999999999999999999 pass and the 19 of 1000000000000000000 do not,
    // which keeps accepted lengths well inside 64 bits.
    const struct {
        QByteArrayView value;
        // Holds nothing when the value must be refused, which keeps a refusal apart from the valid
        // length 0.
        std::optional<quint64> length;
    } cases[] = {
        {"0", 0},
        {"4096", 4096},
        {" \t5 ", 5},
        {"5, 5", 5},
        {"5,5 ,\t5", 5},
        {"007", 7},
        {"999999999999999999", 999999999999999999ULL},
        {"1000000000000000000", std::nullopt}, // more digits than any length here
        {"", std::nullopt},
        {"5, 6", std::nullopt},
        {"5,", std::nullopt},
        {",5", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"0x10", std::nullopt},
        {"5 5", std::nullopt},
        {QByteArrayView("5\0", 2), std::nullopt},
        {"5\r", std::nullopt},
        {"5\x0b", std::nullopt},
        {"\x0c"
         "5",
         std::nullopt},
        {"\xd9\xa5", std::nullopt}, // a digit of another script
    };
    for (const auto &c : cases)
        EXPECT_EQ(HttpFieldRules::contentLength(c.value), c.length)
            << c.value.toByteArray().toHex().constData();
}

TEST(HttpFieldRules, TransferEncodingMustBeChunkedAloneAndOnce) {
    // Empty list members are skipped here, unlike in a Content-Length: ", chunked" still names one
    // coding.
    for (QByteArrayView good : {"chunked", "ChUnKeD", " chunked\t", ", chunked", "chunked , ,"})
        EXPECT_TRUE(HttpFieldRules::isChunkedAlone(good)) << good.toByteArray().constData();
    // "gzip, chunked" is refused even though chunked comes last, since any second coding, even
    // chunked again, breaks the rule. A list of nothing but empty members names no coding and
    // fails as well.
    for (QByteArrayView bad : {"", " , ", "gzip", "gzip, chunked", "chunked, gzip", "chunked, chunked",
                               "identity", "chunked;q=1", "chunked x", "chunk",
                               "\x01"
                               "chunked"})
        EXPECT_FALSE(HttpFieldRules::isChunkedAlone(bad)) << bad.toByteArray().constData();
    // The length 8 takes in the NUL after the seven letters. Without it the view would end early
    // and equal the accepted "chunked".
    EXPECT_FALSE(HttpFieldRules::isChunkedAlone(QByteArrayView("chunked\0", 8)));
}

// A chunk-size line (without its line end) is 1*HEXDIG, at most 16 digits, and extensions of
// tokens and quoted strings with bad white space around ";" and "=", nothing else; a trailer line
// is a field line, or continues one.
TEST(HttpFieldRules, ChunkSizeLinesAndTrailerLines) {
    // Two limits work together: at most 16 digits, leading zeros included, and a value no higher
    // than 0x7fffffffffffffff, the most a signed 64-bit count can hold. So 8000000000000000 fails
    // by value though it has 16 digits, and sixteen zeros before a 5 fail by digit count though
    // the value is small.
    const struct {
        const char *name;
        QByteArray line;
        std::optional<quint64> size;
    } sizes[] = {
        {"hex digits in either case", "1aF", 0x1af},
        {"leading zeros, 16 digits", "0000000000000005", 5},
        {"leading zeros past 16 digits", "00000000000000005", std::nullopt},
        {"the largest", "7fffffffffffffff", 0x7fffffffffffffffULL},
        {"blanks before the line end", "5 \t", 5},
        {"extensions", "5 ; a = b ;c=\"d \\\" e\";flag", 5},
        {"no digit", "", std::nullopt},
        {"a letter after the size", "5x", std::nullopt},
        {"a NUL after the size", QByteArray("5\0", 2), std::nullopt},
        {"a bare CR before an extension", "5\r;x", std::nullopt},
        {"a blank before the size", " 5", std::nullopt},
        {"2^63", "8000000000000000", std::nullopt},
        {"2^64 + 5, wrapping to 5", "10000000000000005", std::nullopt},
        {"an extension without a name", "5;", std::nullopt},
        {"an extension value not closed", "5;a=\"b", std::nullopt},
        {"a control byte in a quoted value", "5;a=\"b\x01\"", std::nullopt},
        {"an extension value with a blank", "5;a=b c", std::nullopt},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(HttpFieldRules::chunkSize(c.line), c.size) << c.name;
    const struct {
        const char *name;
        QByteArray line;
        // Tells whether a field line came before this one. The same line " more" passes when it
        // did and fails when it did not, as there is then nothing to continue.
        bool afterField;
        bool ok;
    } trailers[] = {
        {"a field", "X-Sum: 1", false, true},
        {"a field with an empty value", "X-Sum:", false, true},
        {"a continuation after a field", " more", true, true},
        {"a continuation opening the section", " more", false, false},
        {"no colon", "no field", false, false},
        {"a blank before the colon", "X-Sum : 1", false, false},
        {"an empty name", ": 1", false, false},
        {"a NUL in the value", QByteArray("X-Sum: 1\0", 9), false, false},
        {"a bare CR in the value", "X-Sum: 1\r2", false, false},
    };
    for (const auto &c : trailers)
        EXPECT_EQ(HttpFieldRules::isTrailerLine(c.line, c.afterField), c.ok) << c.name;
}

// A chunk-size or trailer line fails as soon as its start can no longer begin one, before its
// line end has come (as libcurl, which reads the same bytes, fails it); a start that may still
// become a line waits for more.
TEST(HttpChunkedDecoder, ALineFailsAsSoonAsItsStartCannotBeginOne) {
    // A complete chunk of 5 bytes and then the last chunk, of size 0, so whatever is appended to
    // this is read as the trailer section.
    const QByteArray trailer = "5\r\nhello\r\n0\r\n";
    struct Case {
        const char *name;
        QByteArray bytes; // the body so far, its last line without its end
        // A CR alone leaves the decoder Reading, since the LF may still come, but a CR with ";"
        // after it cannot end a line and fails at once. "5x" also stays Reading, although
        // chunkSize refuses it, because what follows the size is judged once the line is complete.
        HttpChunkedDecoder::State state;
    } cases[] = {
        {"a blank before the size", " 5", HttpChunkedDecoder::State::Failed},
        {"a sign before the size", "+", HttpChunkedDecoder::State::Failed},
        {"17 digits", "00000000000000005", HttpChunkedDecoder::State::Failed},
        {"a size of 2^63", "8000000000000000", HttpChunkedDecoder::State::Failed},
        {"a CR followed by an extension", "5\r;x", HttpChunkedDecoder::State::Failed},
        {"a CR inside a trailer field", trailer + "X-Sum: 1\r2", HttpChunkedDecoder::State::Failed},
        {"16 digits", "0000000000000005", HttpChunkedDecoder::State::Reading},
        {"a size and its CR", "5\r", HttpChunkedDecoder::State::Reading},
        {"a size and a letter (judged with its line)", "5x", HttpChunkedDecoder::State::Reading},
        {"an extension not yet closed", "5;a=\"b", HttpChunkedDecoder::State::Reading},
        {"a trailer field and its CR", trailer + "X-Sum: 1\r", HttpChunkedDecoder::State::Reading},
        {"a trailer line without a colon yet", trailer + "X-Sum", HttpChunkedDecoder::State::Reading},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fed whole, and a byte at a time: the same state.
        for (bool bytewise : {false, true}) {
            HttpChunkedDecoder decoder;
            QByteArray body;
            // The step is either one byte or the whole input, so the whole feed takes a single
            // pass. Byte by byte, feeding goes on after a failure: " 5" fails at the blank, and
            // the 5 fed next must not bring the decoder back to Reading.
            for (qsizetype i = 0; i < c.bytes.size(); i += bytewise ? 1 : c.bytes.size())
                decoder.feed(QByteArrayView(c.bytes).sliced(i, bytewise ? 1 : c.bytes.size()), &body);
            EXPECT_EQ(decoder.state(), c.state) << (bytewise ? "byte by byte" : "whole");
        }
    }
}

TEST(HttpFieldRules, FramingOfEachKindOfResponse) {
    using F = HttpFieldRules::Framing;
    // Stands for a field that is absent, which is not the same as a field present with an empty
    // value.
    const std::optional<QByteArrayView> none;
    // Bad fields outweigh most other facts: a HEAD answer with length "40" has no body, but with
    // "4 0" it is Malformed, and "3x" is Malformed even beside a valid chunked. HTTP/1.0 with a
    // coding is Malformed whether or not a length comes with it. A 204 has no body even when it
    // names chunked.
    const struct {
        const char *name;
        QByteArrayView version;
        int status;
        bool head;
        std::optional<QByteArrayView> length, coding;
        F::Kind kind;
        // The length expected in the result, which is 0 unless the kind is Length. The 304 that
        // announces 40 bytes therefore gives 0.
        quint64 bytes;
        // Set just for the response carrying both fields. It stays false for UntilClose, where the
        // kind itself already says that the connection ends with the body.
        bool close;
    } cases[] = {
        {"length", "HTTP/1.1", 200, false, "12", none, F::Length, 12, false},
        {"chunked", "HTTP/1.1", 200, false, none, "chunked", F::Chunked, 0, false},
        {"both: the coding governs, the connection closes", "HTTP/1.1", 200, false, "99", "chunked",
         F::Chunked, 0, true},
        {"neither", "HTTP/1.1", 200, false, none, none, F::UntilClose, 0, false},
        {"HTTP/1.0 by length", "HTTP/1.0", 200, false, "3", none, F::Length, 3, false},
        {"HTTP/1.0 with a coding", "HTTP/1.0", 200, false, none, "chunked", F::Malformed, 0, false},
        {"HTTP/1.0 with both", "HTTP/1.0", 200, false, "3", "chunked", F::Malformed, 0, false},
        {"a coding that cannot be decoded", "HTTP/1.1", 200, false, "3", "gzip", F::Malformed, 0, false},
        {"a bad length beside chunked", "HTTP/1.1", 200, false, "3x", "chunked", F::Malformed, 0, false},
        {"no content", "HTTP/1.1", 204, false, none, "chunked", F::NoBody, 0, false},
        {"not modified with a length", "HTTP/1.1", 304, false, "40", none, F::NoBody, 0, false},
        {"a HEAD answer", "HTTP/1.1", 200, true, "40", none, F::NoBody, 0, false},
        {"a HEAD answer with a bad length", "HTTP/1.1", 200, true, "4 0", none, F::Malformed, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const F f = HttpFieldRules::framing(c.version, c.status, c.head, c.length, c.coding);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.length, c.bytes);
        EXPECT_EQ(f.closeConnection, c.close);
        // The fault text is filled exactly when the kind is Malformed.
        EXPECT_EQ(f.fault.isEmpty(), c.kind != F::Malformed);
    }
}

// Collects the outcome of one transfer. The two flags start unset, and fetch waits until either
// the end or an error has been reported.
struct FetchRecorder : HttpReadStreamClient {
    bool ended = false;
    std::optional<Error> error;
    QByteArray body;
    void httpReadStreamHasResponseHead(HttpReadStream &) override {}
    // Takes everything waiting at each call, so the body builds up in order of arrival.
    void httpReadStreamHasBytes(HttpReadStream &s) override { body += s.read(s.bytesAvailable()); }
    void httpReadStreamDidEnd(HttpReadStream &) override { ended = true; }
    void httpReadStreamDidFail(HttpReadStream &, const Error &e) override { error = e; }
};

// Runs one request to its end and returns the body. The stream is gone when this returns, so a
// connection used again by a later call has outlived the stream that opened it.
QByteArray fetch(const HTTPTestServer &server, const QString &path) {
    HttpRequest request;
    request.url = server.url(path);
    HttpReadStreamOptions options;
    // A proxy in between would make its own connections to the server, and the connection counts
    // checked below would say nothing about the stream.
    options.useSystemProxy = false;
    HttpReadStream stream(request, options);
    FetchRecorder recorder;
    // The client is in place before open, so that no callback can come without a receiver.
    stream.setClient(&recorder);
    EXPECT_TRUE(stream.open().ok());
    // Callbacks arrive while the run loop spins. Waiting for an error as well as the end lets a
    // failed transfer stop here instead of using up the 60 seconds.
    EXPECT_TRUE(spinUntil([&] { return recorder.ended || recorder.error; }, 60s));
    EXPECT_FALSE(recorder.error) << recorder.error->toString().toStdString();
    // The recorder was declared after the stream and is destroyed first, so the stream must let go
    // of it before the function returns.
    stream.setClient(nullptr);
    return recorder.body;
}

// A response framed by chunked coding and a Content-Length both is read by the coding, and its
// connection carries nothing further; a response framed by one of them leaves it for the next.
TEST(HttpFieldRules, TheLibcurlStreamClosesAConnectionWhoseResponseHadBothFramingFields) {
    HTTPTestServer server;
    HTTPScriptedResponse both;
    // The two fields disagree on purpose. Only 15 bytes follow the head, so a reader that went by
    // the length of 99 would wait for 84 more, while one that goes by the coding gets "hello" and
    // stops at the chunk of size 0.
    both.raw =
        "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
    // The server is told to keep the connection, so that closing it is left to the stream.
    both.keepAlive = true;
    HTTPScriptedResponse plain;
    plain.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nworld";
    plain.keepAlive = true;
    server.route("/both", both);
    server.route("/plain", plain);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    // The first request opens a connection and the second, the same again, has to find it still
    // open. Without this pair, the count of 2 at the end could also come from connections that are
    // never kept.
    EXPECT_EQ(fetch(server, QStringLiteral("/plain")), QByteArray("world"));
    EXPECT_EQ(fetch(server, QStringLiteral("/plain")), QByteArray("world"));
    EXPECT_EQ(server.connectionCount(), 1); // kept and used again

    EXPECT_EQ(fetch(server, QStringLiteral("/both")), QByteArray("hello"));
    // Needs a new connection, which raises the count from 1 to 2. Had the connection that carried
    // both fields been kept, this request could have gone out on it and the count would have
    // stayed at 1.
    EXPECT_EQ(fetch(server, QStringLiteral("/plain")), QByteArray("world"));
    EXPECT_EQ(server.connectionCount(), 2); // the one that carried both was not used again
}

} // namespace
