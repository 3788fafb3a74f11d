// Reads one HTTP/1.1 response from the bytes of a connection, fed in pieces as they arrive.
// Interim responses (1xx) are passed over; the final response's status line and fields are kept,
// checked by the rules every reader of response headers shares (HttpFieldRules); its body is
// framed by Content-Length, by the chunked coding (HttpChunkedDecoder, the one decoder of every
// stream) or by the end of the connection, and handed out decoded as it arrives.
//
// Nothing kept between pieces grows without bound: a response header, a chunk-size line and a
// trailer section each have a named limit, and a chunk size beyond 2^63 is refused. Body bytes are
// not kept: each call appends the ones it decoded to the caller's buffer. A fault is a value:
// the state becomes Failed and failure() says of what kind.
//
// Pure parsing, no I/O. Not thread-safe: one response, one thread at a time.
#pragma once

#include "platform/net/HttpChunkedDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace pravon {

class HttpResponseParser {
public:
    // One response header: its status line and field lines, line ends included.
    static constexpr qsizetype kMaximumHeaderBytes = 64 * 1024;
    // Field lines of one response header (a folded line counts once).
    static constexpr int kMaximumFieldCount = 200;
    // A chunk-size line with its extensions, and the trailer section after the last chunk.
    static constexpr qsizetype kMaximumChunkLineBytes = HttpChunkedDecoder::kMaximumChunkLineBytes;
    static constexpr qsizetype kMaximumTrailerBytes = HttpChunkedDecoder::kMaximumTrailerBytes;
    // Interim (1xx) responses before the final one.
    static constexpr int kMaximumInterimResponses = 16;

    enum class State {
        Header,   // reading a response header
        Body,     // the final header is complete; reading its body
        Complete, // the response is complete; later bytes are not read
        Failed,
    };
    enum class Failure {
        None,
        MalformedHeader, // the header breaks HTTP's grammar, the field rules or a limit
        MalformedBody,   // the chunked coding is broken or over a limit
        HeaderCutShort,  // the connection ended before the final header was complete
        BodyCutShort,    // the connection ended before the framed body was complete
    };

    struct Head {
        QByteArray httpVersion; // "HTTP/1.1"
        int statusCode = 0;
        QList<QPair<QByteArray, QByteArray>> fields; // in arrival order, values without blanks around them
    };

    // A response to HEAD has no body, whatever its fields say.
    explicit HttpResponseParser(bool headRequest = false) : headRequest_(headRequest) {}

    // Parses the next bytes; the body bytes among them are appended, decoded, to *body. Returns
    // the state after them. Does nothing once Complete or Failed.
    State feed(QByteArrayView bytes, QByteArray *body);
    // The connection ended: completes a body framed by its end; any other unfinished response
    // fails as cut short.
    State finish();

    State state() const { return state_; }
    // The final header was complete (also when its body then failed).
    bool isHeadComplete() const { return headComplete_; }
    // The final response's header, once isHeadComplete().
    const Head &head() const { return head_; }
    Failure failure() const { return failure_; }
    // What was wrong, in words; empty while nothing is.
    const QString &fault() const { return fault_; }

private:
    enum class BodyKind { None, Length, Chunked, UntilClose };

    void fail(Failure failure, const QString &fault);
    // One complete line of the header, without its line end.
    void headerLine(QByteArrayView line);
    void headerComplete();
    // Whether the status line being read can still begin as one should; fails when not.
    bool startsLikeStatusLine(QByteArrayView bytes, qsizetype at);
    // Takes bytes up to and including the next LF into line_, bounded by `limit` (counted in
    // *counted); true once the line is complete, the line end then removed from line_.
    bool takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit, qsizetype *counted, const QString &what,
                  Failure failure);

    const bool headRequest_;
    State state_ = State::Header;
    Failure failure_ = Failure::None;
    QString fault_;
    Head head_;
    QByteArray line_; // the incomplete line kept between pieces
    qsizetype headerBytes_ = 0;
    int interimResponses_ = 0;
    bool statusLineRead_ = false;
    bool headComplete_ = false;
    BodyKind bodyKind_ = BodyKind::None;
    quint64 remaining_ = 0; // of the Content-Length body
    HttpChunkedDecoder chunked_;
};

} // namespace pravon
