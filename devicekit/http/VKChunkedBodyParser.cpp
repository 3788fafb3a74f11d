/*
 * Decodes a chunked body with a state machine that resumes wherever the previous piece of input
 * stopped. appendData cycles through size line, payload and payload end until a size of zero leads
 * to the trailer and then to Complete; Complete and Malformed are final. The delegate is called
 * from inside that loop and may destroy the parser there, so after each callback the code either
 * returns at once or first checks that the object still exists.
 */
#include "devicekit/http/VKChunkedBodyParser.h"

#include "devicekit/http/VKDestructionWatch.h"
#include "devicekit/runloop/VKLog.h"
#include "platform/net/HttpChunkedDecoder.h"
#include "platform/net/HttpFieldRules.h"

#include <cstring>

namespace pravon {

VKChunkedBodyParser::VKChunkedBodyParser(VKChunkedBodyParserDelegate *delegate) : delegate_(delegate) {}

VKChunkedBodyParser::~VKChunkedBodyParser() {
    // Tells an appendData call still on the stack, waiting for a payload callback, that the object
    // is gone, so that it returns without touching a member.
    if (destroyed_)
        *destroyed_ = true;
}

Error VKChunkedBodyParser::errorWithCode(int code, QByteArrayView data, qsizetype position) {
    Error e(errorDomain(), code);
    // A null view gives an error with neither the data nor the position entry.
    if (!data.isNull()) {
        e.userInfo.insert(errorDataKey(), data.toByteArray());
        e.userInfo.insert(errorPositionKey(), quint64(position));
    }
    return e;
}

VKChunkedBodyParser::HeaderResult VKChunkedBodyParser::parseHeader(const char *bytes, qsizetype length,
                                                                   qsizetype *headerLength,
                                                                   quint64 *chunkLength) {
    // The search stops at the limit, which counts the LF. Exactly the limit's number of bytes
    // without an LF is still incomplete; one byte more makes the line malformed, even if that byte
    // is the LF. This also bounds what appendData keeps.
    const qsizetype window = std::min(length, kMaximumChunkSizeLineLength);
    const void *lf = std::memchr(bytes, '\n', size_t(window));
    if (!lf)
        return length > kMaximumChunkSizeLineLength ? HeaderMalformed : HeaderIncomplete;
    // The length includes the line end, so the caller can step straight to the payload: "1a\r\n"
    // has length 4, and the text left after removing LF and CR, "1a", is the hexadecimal size 26.
    const qsizetype lineLength = static_cast<const char *>(lf) - bytes + 1;
    // The line is chunk-size [ chunk-ext ] and its line end (CRLF, or a bare LF), by the rules
    // every reader of a chunked body shares: "5x", "5<NUL>" or a bare CR are no size.
    QByteArrayView line(bytes, lineLength - 1);
    if (line.endsWith('\r'))
        line.chop(1);
    const std::optional<quint64> size = HttpFieldRules::chunkSize(line);
    if (!size)
        return HeaderMalformed;
    *headerLength = lineLength;
    *chunkLength = *size;
    return HeaderParsed;
}

void VKChunkedBodyParser::appendData(QByteArrayView newBytes) {
    // Counted before the early return, so that further calls after the end keep adding to the
    // total set when the body completed.
    if (state_ == Complete)
        bytesAfterEnd_ += quint64(newBytes.size());
    if (state_ == Complete || state_ == Malformed)
        return;
    // The working bytes: what was kept, then the new bytes. Without kept bytes the new bytes are
    // parsed where they lie, so chunk payload is never copied here.
    QByteArray joined;
    QByteArrayView work = newBytes;
    if (!kept_.isEmpty()) {
        // The joined copy lives until the function returns because the working view points into
        // it. Once kept_ is cleared, a state that still lacks bytes has to store them again
        // itself.
        joined = kept_;
        joined.append(newBytes);
        kept_.clear();
        work = joined;
    }
    if (work.isEmpty())
        return;

    const char *bytes = work.data();
    const qsizetype size = work.size();
    qsizetype p = 0;
    // For "4\r\ndata\r\n0\r\n\r\n" in one call, p goes to 3 after the size line, 7 after the
    // payload, 9 after its line end and 12 after the zero size; the trailer's empty line ends at
    // 13.
    while (state_ != Complete && state_ != Malformed && p < size) {
        switch (state_) {
        case ExpectingSizeLine: {
            qsizetype headerLength = 0;
            quint64 chunkLength = 0;
            const HeaderResult r = parseHeader(bytes + p, size - p, &headerLength, &chunkLength);
            if (r == HeaderIncomplete) {
                // The unfinished line is kept from its first byte and parsed again as a whole: "1"
                // followed by "a\r\n" must read as 26, not as a chunk of 1.
                kept_ = work.sliced(p).toByteArray();
                return;
            }
            if (r == HeaderMalformed) {
                state_ = Malformed;
                VKLog(LogLevel::Error, "[VKChunkedBodyParser] - Error in data header, position: %zd", p);
                if (delegate_)
                    delegate_->parserDidEncounterError(*this, errorWithCode(BadChunkSize, newBytes, p));
                return;
            }
            p += headerLength;
            if (chunkLength > 0) {
                remainingChunkBytes_ = chunkLength;
                state_ = ReadingPayload;
            } else {
                state_ = ReadingTrailer;
                trailerBytes_ = 0;
                trailerLine_.clear();
                afterTrailerField_ = false;
            }
            break;
        }
        case ReadingPayload: {
            // Compared as 64-bit unsigned values, so a huge announced size is not cut down; the
            // result is at most the bytes at hand and fits qsizetype again. With 10 bytes
            // remaining and 4 at hand, 4 are delivered and 6 stay due.
            const quint64 m = std::min<quint64>(remainingChunkBytes_, quint64(size - p));
            remainingChunkBytes_ -= m;
            if (remainingChunkBytes_ == 0)
                state_ = ExpectingPayloadEnd;
            // Position, remaining count and state are all moved on before the callback, so a
            // delegate that queries the parser sees it as it stands after this slice.
            const qsizetype start = p;
            p += qsizetype(m);
            if (delegate_) {
                // Payload is the one callback after which the loop goes on using members, hence
                // the watch here and not at the others.
                VKDestructionWatch watch(destroyed_);
                // The slice points into the caller's bytes or the local joined copy, so a delegate
                // that needs it after the callback must copy it.
                delegate_->parserDidParseData(*this, work.sliced(start, qsizetype(m)));
                if (watch.destroyed())
                    return;
            }
            break;
        }
        case ExpectingPayloadEnd:
            // CRLF ends a chunk's payload; a bare LF too, as it ends any line of the coding.
            if (bytes[p] == '\n') {
                p += 1;
                state_ = ExpectingSizeLine;
                break;
            }
            // A lone byte other than LF cannot be judged yet, since a CR may have its LF in the
            // next call. Returning here also keeps the read of bytes[p + 1] below within bounds.
            if (size - p == 1) {
                kept_ = work.sliced(p).toByteArray();
                return;
            }
            if (bytes[p] == '\r' && bytes[p + 1] == '\n') {
                p += 2;
                state_ = ExpectingSizeLine;
                break;
            }
            state_ = Malformed;
            VKLog(LogLevel::Error, "[VKChunkedBodyParser] - Error in data trailer, position: %zd", p);
            if (delegate_)
                delegate_->parserDidEncounterError(*this, errorWithCode(BadChunkEnd, newBytes, p));
            return;
        case ReadingTrailer:
            // The trailer section (RFC 9112, 7.1.2) is not kept, but each of its lines must be a
            // field line by the shared rules, up to the empty line that ends the body ("\r\n" or a
            // bare "\n"). Bytes after it are not the body's.
            for (; p < size; ++p) {
                const char c = bytes[p];
                // Line ends count towards the limit too, including those of the closing empty
                // line, and the count runs on across calls.
                if (++trailerBytes_ > kMaximumTrailerBytes) {
                    state_ = Malformed;
                    VKLog(LogLevel::Error, "[VKChunkedBodyParser] - Trailer too long, position: %zd", p);
                    if (delegate_)
                        delegate_->parserDidEncounterError(*this, errorWithCode(BadChunkEnd, newBytes, p));
                    return;
                }
                if (c != '\n') {
                    trailerLine_.append(c);
                    continue;
                }
                if (trailerLine_.endsWith('\r'))
                    trailerLine_.chop(1);
                if (trailerLine_.isEmpty()) {
                    state_ = Complete;
                    // For "0\r\n\r\nXY" the closing LF is at 4 of 7 bytes, which leaves 7 - 4 - 1
                    // = 2 bytes after the end.
                    bytesAfterEnd_ = quint64(size - p - 1);
                    if (delegate_)
                        delegate_->parserDidFinish(*this);
                    return;
                }
                if (!HttpFieldRules::isTrailerLine(trailerLine_, afterTrailerField_)) {
                    state_ = Malformed;
                    VKLog(LogLevel::Error, "[VKChunkedBodyParser] - Error in trailer field, position: %zd", p);
                    if (delegate_)
                        delegate_->parserDidEncounterError(*this, errorWithCode(BadChunkEnd, newBytes, p));
                    return;
                }
                afterTrailerField_ = true;
                trailerLine_.clear();
            }
            // The input ran out inside the trailer. The partial line and the counters are members,
            // so the next call goes on in mid-line without using kept_.
            return;
        case Complete:
        case Malformed:
            return;
        }
    }
}

} // namespace pravon
