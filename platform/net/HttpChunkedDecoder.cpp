#include "platform/net/HttpChunkedDecoder.h"

#include "platform/net/HttpFieldRules.h"

#include <algorithm>
#include <utility>

namespace pravon {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the start of a line, its end not yet come, can still become a line of the coding. A CR
// not at its end is not followed by LF, which no line allows. A chunk-size line opens with the
// size's digits, no more of them than a size may have, and no larger a size: that much libcurl
// checks byte by byte (it fails the transfer at the first byte that breaks it, before the line
// is whole), so the line fails here on the same bytes, and a body reads alike however it is cut.
bool canStillBeALine(QByteArrayView partial, bool sizeLine) {
    const qsizetype cr = partial.indexOf('\r');
    if (cr >= 0 && cr + 1 < partial.size())
        return false;
    if (!sizeLine || partial.isEmpty())
        return true;
    qsizetype digits = 0;
    while (digits < partial.size() && isHexDigit(partial[digits]))
        ++digits;
    return HttpFieldRules::chunkSize(partial.first(digits)).has_value();
}

} // namespace

void HttpChunkedDecoder::fail(const QString &fault) {
    state_ = State::Failed;
    fault_ = fault;
    line_.clear();
}

bool HttpChunkedDecoder::takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit, qsizetype *counted,
                                  const QString &what) {
    switch (HttpFieldRules::takeLinePiece(bytes, at, limit, *counted, line_)) {
    case HttpFieldRules::LinePiece::TooLong:
        fail(QStringLiteral("%1 longer than %2 bytes").arg(what).arg(limit));
        return false;
    case HttpFieldRules::LinePiece::Unended:
        return false;
    case HttpFieldRules::LinePiece::Ended:
        break;
    }
    return true;
}

qsizetype HttpChunkedDecoder::feed(QByteArrayView bytes, QByteArray *body) {
    qsizetype at = 0;
    while (at < bytes.size() && state_ == State::Reading) {
        switch (step_) {
        case Step::SizeLine: {
            if (!takeLine(bytes, at, kMaximumChunkLineBytes, &lineBytes_, QStringLiteral("a chunk-size line"))) {
                if (state_ == State::Reading && !canStillBeALine(line_, true))
                    fail(QStringLiteral("a chunk-size line that is not a size and extensions"));
                break;
            }
            lineBytes_ = 0;
            const QByteArray line = std::exchange(line_, QByteArray());
            const std::optional<quint64> size = HttpFieldRules::chunkSize(line);
            if (!size) {
                fail(QStringLiteral("a chunk-size line that is not a size and extensions"));
            } else if (*size == 0) {
                step_ = Step::Trailer;
                afterTrailerField_ = false;
            } else {
                remaining_ = *size;
                step_ = Step::Data;
            }
            break;
        }
        case Step::Data: {
            const qsizetype n = qsizetype(std::min<quint64>(remaining_, quint64(bytes.size() - at)));
            body->append(bytes.sliced(at, n));
            at += n;
            remaining_ -= quint64(n);
            if (remaining_ == 0) {
                step_ = Step::DataEnd;
                sawDataCR_ = false;
            }
            break;
        }
        case Step::DataEnd: {
            // The chunk's data ends with a line end: CRLF, or a bare LF.
            const char c = bytes[at++];
            if (c == '\r' && !sawDataCR_)
                sawDataCR_ = true;
            else if (c == '\n')
                step_ = Step::SizeLine;
            else
                fail(QStringLiteral("a chunk longer than its size"));
            break;
        }
        case Step::Trailer:
            if (!takeLine(bytes, at, kMaximumTrailerBytes, &trailerBytes_, QStringLiteral("a trailer section"))) {
                if (state_ == State::Reading && !canStillBeALine(line_, false))
                    fail(QStringLiteral("a trailer line that is not a field"));
                break;
            }
            if (line_.isEmpty()) {
                state_ = State::Complete;
            } else if (!HttpFieldRules::isTrailerLine(line_, afterTrailerField_)) {
                fail(QStringLiteral("a trailer line that is not a field"));
            } else {
                afterTrailerField_ = true;
                line_.clear();
            }
            break;
        }
    }
    return at;
}

} // namespace pravon
