// Parser of a chunked HTTP/1.1 message body fed in arbitrary pieces. Hands each slice of chunk
// payload to its delegate as it arrives; keeps between calls only an incomplete chunk-size line,
// a single line-end byte or the current trailer line. Its size lines and trailer lines follow the
// rules every reader of a chunked body shares (HttpFieldRules, with HttpChunkedDecoder's limits).
// Pure parsing, no I/O. Not thread-safe: one exchange, one thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HttpChunkedDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace pravon {

class VKChunkedBodyParser;

class VKChunkedBodyParserDelegate {
public:
    virtual ~VKChunkedBodyParserDelegate() = default;
    virtual void parserDidParseData(VKChunkedBodyParser &parser, QByteArrayView data) = 0;
    virtual void parserDidFinish(VKChunkedBodyParser &parser) = 0;
    virtual void parserDidEncounterError(VKChunkedBodyParser &parser, const Error &error) = 0;
};

class VKChunkedBodyParser {
public:
    // A chunk-size line (with its extensions) longer than this is malformed; so is a trailer
    // section (the field lines after the last chunk) longer than this. The limits of every
    // reader of a chunked body.
    static constexpr qsizetype kMaximumChunkSizeLineLength = HttpChunkedDecoder::kMaximumChunkLineBytes;
    static constexpr qsizetype kMaximumTrailerBytes = HttpChunkedDecoder::kMaximumTrailerBytes;

    static QString errorDomain() { return QStringLiteral("com.qz.VeskKit.ChunkedBodyParserError"); }
    static QString errorDataKey() { return QStringLiteral("com.qz.VeskKit.ChunkedBodyParserErrorData"); }
    static QString errorPositionKey() { return QStringLiteral("com.qz.VeskKit.ChunkedBodyParserErrorPosition"); }
    enum ErrorCode { BadChunkSize = 1, BadChunkEnd = 2 };

    enum State {
        ExpectingSizeLine = 0,
        ReadingPayload = 1,
        ExpectingPayloadEnd = 2,
        ReadingTrailer = 3,
        Complete = 4,
        Malformed = 5,
    };

    // Answers of parseHeader.
    enum HeaderResult { HeaderParsed = 0, HeaderIncomplete = 1, HeaderMalformed = 2 };

    explicit VKChunkedBodyParser(VKChunkedBodyParserDelegate *delegate = nullptr);
    ~VKChunkedBodyParser();

    VKChunkedBodyParserDelegate *delegate() const { return delegate_; }
    void setDelegate(VKChunkedBodyParserDelegate *delegate) { delegate_ = delegate; }

    // Parses the next bytes of the body. Bytes given after the body ended or failed are dropped.
    void appendData(QByteArrayView data);
    // The bytes given after the end of a complete body (dropped): the peer sent more than this
    // body. Known before parserDidFinish() is called.
    quint64 bytesAfterEnd() const { return bytesAfterEnd_; }

    State state() const { return state_; }
    quint64 remainingChunkBytes() const { return remainingChunkBytes_; }
    // Bytes kept from the previous call; empty when nothing is kept.
    const QByteArray &data() const { return kept_; }

    // The parser's error: domain, code, a copy of the bytes of the failing call and the offset at
    // which the faulty line begins (in the kept bytes followed by the new bytes).
    static Error errorWithCode(int code, QByteArrayView data, qsizetype position);

    // Reads a chunk-size line at the start of the bytes: chunk-size [ chunk-ext ] and its line
    // end, by HttpFieldRules::chunkSize.
    static HeaderResult parseHeader(const char *bytes, qsizetype length, qsizetype *headerLength,
                                    quint64 *chunkLength);

private:
    VKChunkedBodyParserDelegate *delegate_ = nullptr;
    State state_ = ExpectingSizeLine;
    quint64 remainingChunkBytes_ = 0;
    QByteArray kept_;
    // The trailer section read so far: its bytes, its current line (bounded by the section's
    // limit), and whether a field line came before it.
    qsizetype trailerBytes_ = 0;
    QByteArray trailerLine_;
    bool afterTrailerField_ = false;
    quint64 bytesAfterEnd_ = 0;
    bool *destroyed_ = nullptr; // the flag of the innermost call watching for destruction
};

} // namespace pravon
