#include "devicekit/http/VKChunkedBodyParser.h"

#include "devicekit/http/VKDestructionWatch.h"
#include "devicekit/runloop/VKLog.h"

#include <cstring>

namespace pravon {

VKChunkedBodyParser::VKChunkedBodyParser(VKChunkedBodyParserDelegate *delegate) : delegate_(delegate) {}

VKChunkedBodyParser::~VKChunkedBodyParser() {
    if (destroyed_)
        *destroyed_ = true;
}

Error VKChunkedBodyParser::errorWithCode(int code, QByteArrayView data, qsizetype position) {
    Error e(errorDomain(), code);
    if (!data.isNull()) {
        e.userInfo.insert(errorDataKey(), data.toByteArray());
        e.userInfo.insert(errorPositionKey(), quint64(position));
    }
    return e;
}

VKChunkedBodyParser::HeaderResult VKChunkedBodyParser::parseHeader(const char *bytes, qsizetype length,
                                                                   qsizetype *headerLength,
                                                                   quint64 *chunkLength) {
    const qsizetype window = std::min(length, kMaximumChunkSizeLineLength);
    const void *lf = std::memchr(bytes, '\n', size_t(window));
    if (!lf)
        return length > kMaximumChunkSizeLineLength ? HeaderMalformed : HeaderIncomplete;
    const qsizetype lineLength = static_cast<const char *>(lf) - bytes + 1;
    // The line is chunk-size [ chunk-ext ] CRLF (RFC 9112, 7.1; a bare LF ends it too), nothing
    // else: no white space before the size, no byte outside the grammar (a NUL, say) anywhere.
    // The line feed at lineLength - 1 matches none of the classes below, so no scan passes it.
    const auto isTchar = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    };
    const auto skipBWS = [&](qsizetype at) {
        while (bytes[at] == ' ' || bytes[at] == '\t')
            ++at;
        return at;
    };
    // At least one token character from `at`; the index after them, or -1 when there is none.
    const auto token = [&](qsizetype at) -> qsizetype {
        const qsizetype from = at;
        while (isTchar(static_cast<unsigned char>(bytes[at])))
            ++at;
        return at > from ? at : -1;
    };
    // A quoted-string from its opening quotation mark; the index after it, or -1.
    const auto quotedString = [&](qsizetype at) -> qsizetype {
        for (++at;; ++at) {
            const unsigned char c = static_cast<unsigned char>(bytes[at]);
            if (c == '"')
                return at + 1;
            if (c == '\\') {
                const unsigned char escaped = static_cast<unsigned char>(bytes[++at]);
                if (escaped != '\t' && (escaped < 0x20 || escaped == 0x7f))
                    return -1;
            } else if (c != '\t' && (c < 0x20 || c == 0x7f)) {
                return -1;
            }
        }
    };
    qsizetype i = 0;
    quint64 value = 0;
    qsizetype digits = 0;
    for (; i < lineLength; ++i, ++digits) {
        const char c = bytes[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return HeaderMalformed; // a size no body can have
        value = (value << 4) | quint64(d);
    }
    if (digits == 0)
        return HeaderMalformed;
    // chunk-ext = *( BWS ";" BWS chunk-ext-name [ BWS "=" BWS chunk-ext-val ] ), where a name is a
    // token and a value a token or a quoted-string. "0x10" is not a size of 0.
    for (qsizetype at = skipBWS(i); bytes[at] == ';'; at = skipBWS(i)) {
        i = token(skipBWS(at + 1));
        if (i < 0)
            return HeaderMalformed;
        const qsizetype equals = skipBWS(i);
        if (bytes[equals] == '=') {
            const qsizetype valueStart = skipBWS(equals + 1);
            i = bytes[valueStart] == '"' ? quotedString(valueStart) : token(valueStart);
            if (i < 0)
                return HeaderMalformed;
        }
    }
    // Blanks before the line end are bad white space that senders have padded sizes with: passed
    // over, like those around ";".
    i = skipBWS(i);
    if (bytes[i] == '\r')
        ++i;
    if (i != lineLength - 1) // the line feed
        return HeaderMalformed;
    *headerLength = lineLength;
    *chunkLength = value;
    return HeaderParsed;
}

void VKChunkedBodyParser::appendData(QByteArrayView newBytes) {
    if (state_ == Complete || state_ == Malformed)
        return;
    // The working bytes: what was kept, then the new bytes. Without kept bytes the new bytes are
    // parsed where they lie, so chunk payload is never copied here.
    QByteArray joined;
    QByteArrayView work = newBytes;
    if (!kept_.isEmpty()) {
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
    while (state_ != Complete && state_ != Malformed && p < size) {
        switch (state_) {
        case ExpectingSizeLine: {
            qsizetype headerLength = 0;
            quint64 chunkLength = 0;
            const HeaderResult r = parseHeader(bytes + p, size - p, &headerLength, &chunkLength);
            if (r == HeaderIncomplete) {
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
                trailerLineLength_ = 0;
            }
            break;
        }
        case ReadingPayload: {
            const quint64 m = std::min<quint64>(remainingChunkBytes_, quint64(size - p));
            remainingChunkBytes_ -= m;
            if (remainingChunkBytes_ == 0)
                state_ = ExpectingPayloadEnd;
            const qsizetype start = p;
            p += qsizetype(m);
            if (delegate_) {
                VKDestructionWatch watch(destroyed_);
                delegate_->parserDidParseData(*this, work.sliced(start, qsizetype(m)));
                if (watch.destroyed())
                    return;
            }
            break;
        }
        case ExpectingPayloadEnd:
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
            // The trailer section (RFC 9112, 7.1.2) is not kept: its field lines are passed over
            // up to the empty line that ends the body ("\r\n" or a bare "\n"). Bytes after it
            // are not the body's.
            for (; p < size; ++p) {
                const char c = bytes[p];
                if (c == '\n') {
                    if (trailerLineLength_ == 0 || (trailerLineLength_ == 1 && trailerLineIsCR_)) {
                        state_ = Complete;
                        if (delegate_)
                            delegate_->parserDidFinish(*this);
                        return;
                    }
                    trailerLineLength_ = 0;
                    continue;
                }
                if (++trailerBytes_ > kMaximumTrailerBytes) {
                    state_ = Malformed;
                    VKLog(LogLevel::Error, "[VKChunkedBodyParser] - Trailer too long, position: %zd", p);
                    if (delegate_)
                        delegate_->parserDidEncounterError(*this, errorWithCode(BadChunkEnd, newBytes, p));
                    return;
                }
                trailerLineIsCR_ = trailerLineLength_ == 0 && c == '\r';
                ++trailerLineLength_;
            }
            return;
        case Complete:
        case Malformed:
            return;
        }
    }
}

} // namespace pravon
