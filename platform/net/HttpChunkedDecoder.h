// Decodes a body in HTTP/1.1's chunked transfer coding (RFC 9112 7.1), fed in pieces as they
// arrive: chunk-size lines and trailer lines are judged by HttpFieldRules, chunk data is handed
// out as it comes, and the trailer section is checked and dropped. Every reader of a chunked body
// decodes it here or by the same rules (the libcurl stream hands over the raw coding to it), so
// that no two streams frame one body differently.
//
// Nothing kept between pieces grows without bound: a chunk-size line and the trailer section each
// have a named limit. Line ends are CRLF or a bare LF (RFC 9112 2.2), after chunk data as well. A
// line fails as soon as its start cannot begin a line of the coding, before its end has come, so
// that the outcome does not depend on where the transport cut the bytes. A fault is a value: the
// state becomes Failed and fault() says what was wrong.
//
// Pure parsing, no I/O. Not thread-safe: one body, one thread at a time.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pravon {

class HttpChunkedDecoder {
public:
    // A chunk-size line with its extensions and line end.
    static constexpr qsizetype kMaximumChunkLineBytes = 4096;
    // The trailer section after the last chunk, its line ends and the empty line that ends it
    // included. libcurl, which reads the coding of a body it hands over raw to find the
    // response's end, fails a trailer line of 4094 bytes or more (4096 with the CRLF it adds and
    // a NUL); below that, at a round 4000, this limit alone decides, and a body reads alike on
    // every stream.
    static constexpr qsizetype kMaximumTrailerBytes = 4000;

    enum class State { Reading, Complete, Failed };

    // Decodes the next bytes, appending chunk data to *body. Returns how many of the bytes belong
    // to the body (all of them unless it completed among them). Does nothing once Complete or
    // Failed.
    qsizetype feed(QByteArrayView bytes, QByteArray *body);

    State state() const { return state_; }
    // What was wrong, in words; empty while nothing is.
    const QString &fault() const { return fault_; }

private:
    enum class Step { SizeLine, Data, DataEnd, Trailer };

    void fail(const QString &fault);
    // Takes bytes up to and including the next LF into line_, bounded by `limit` (counted in
    // *counted); true once the line is complete, its line end then removed.
    bool takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit, qsizetype *counted, const QString &what);

    State state_ = State::Reading;
    Step step_ = Step::SizeLine;
    QString fault_;
    QByteArray line_; // the incomplete line kept between pieces
    quint64 remaining_ = 0; // of the current chunk
    bool sawDataCR_ = false;
    bool afterTrailerField_ = false;
    qsizetype lineBytes_ = 0;
    qsizetype trailerBytes_ = 0;
};

} // namespace pravon
