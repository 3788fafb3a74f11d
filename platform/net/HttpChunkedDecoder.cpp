#include "platform/net/HttpChunkedDecoder.h"

#include "platform/net/HttpFieldRules.h"

#include <algorithm>
#include <utility>

namespace pravon {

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
            if (!takeLine(bytes, at, kMaximumChunkLineBytes, &lineBytes_, QStringLiteral("a chunk-size line")))
                break;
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
            if (!takeLine(bytes, at, kMaximumTrailerBytes, &trailerBytes_, QStringLiteral("a trailer section")))
                break;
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
