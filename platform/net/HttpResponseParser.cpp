/*
 * Parses an HTTP/1.x response fed in pieces of any size, keeping the head and appending decoded
 * body bytes to the caller's array. feed() collects header lines through takeLine() and hands them
 * to headerLine(); the empty line leads to headerComplete(), which picks the body framing that
 * steers the rest of feed(). A line cut off between two pieces waits in line_, so state carries
 * over from call to call. finish() is for the end of the connection, after the last feed(), and
 * decides whether the response was whole. Complete and Failed are final: neither feed() nor
 * finish() leaves them.
 */
#include "platform/net/HttpResponseParser.h"

#include "platform/foundation/HexDigits.h"
#include "platform/net/HttpFieldRules.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace pravon {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Narrows the view from both ends without copying, so the result lives only as long as the bytes
// it was given; blanks inside stay, and a value of blanks alone becomes empty.
QByteArrayView withoutBlanks(QByteArrayView v) {
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

} // namespace

// The first fault is the one kept: once the state is Failed, feed() takes no more bytes and
// finish() changes nothing.
void HttpResponseParser::fail(Failure failure, const QString &fault) {
    state_ = State::Failed;
    failure_ = failure;
    fault_ = fault;
    line_.clear();
}

// True only when line_ holds a whole line. False covers both a line still waiting for its end and
// one over the limit; the caller tells them apart by state_, which is Failed in the second case.
bool HttpResponseParser::takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit, qsizetype *counted,
                                  const QString &what, Failure failure) {
    switch (HttpFieldRules::takeLinePiece(bytes, at, limit, *counted, line_)) {
    case HttpFieldRules::LinePiece::TooLong:
        fail(failure, QStringLiteral("%1 longer than %2 bytes").arg(what).arg(limit));
        return false;
    case HttpFieldRules::LinePiece::Unended:
        return false;
    case HttpFieldRules::LinePiece::Ended:
        break;
    }
    return true;
}

HttpResponseParser::State HttpResponseParser::feed(QByteArrayView bytes, QByteArray *body) {
    qsizetype at = 0;
    while (at < bytes.size() && (state_ == State::Header || state_ == State::Body)) {
        if (state_ == State::Header) {
            if (!statusLineRead_ && !startsLikeStatusLine(bytes, at))
                return state_;
            if (!takeLine(bytes, at, kMaximumHeaderBytes, &headerBytes_, QStringLiteral("a response header"),
                          Failure::MalformedHeader))
                continue;
            // Moving the line out leaves line_ empty for the next one, and keeps the view passed
            // to headerLine() valid even when fail() clears line_.
            const QByteArray line = std::exchange(line_, QByteArray());
            headerLine(line);
            continue;
        }
        switch (bodyKind_) {
        case BodyKind::Length: {
            // The minimum is taken in 64 bits before narrowing, so a remaining length too big for
            // qsizetype does no harm. With 10 bytes remaining and 4 at hand, n is 4 and 6 remain
            // for the next call.
            const qsizetype n = qsizetype(std::min<quint64>(remaining_, quint64(bytes.size() - at)));
            body->append(bytes.sliced(at, n));
            at += n;
            remaining_ -= quint64(n);
            if (remaining_ == 0)
                state_ = State::Complete;
            break;
        }
        case BodyKind::UntilClose:
            body->append(bytes.sliced(at));
            at = bytes.size();
            break;
        case BodyKind::Chunked:
            // The decoder says how many bytes it used, and its own end or fault becomes that of
            // the whole response.
            at += chunked_.feed(bytes.sliced(at), body);
            if (chunked_.state() == HttpChunkedDecoder::State::Complete)
                state_ = State::Complete;
            else if (chunked_.state() == HttpChunkedDecoder::State::Failed)
                fail(Failure::MalformedBody, chunked_.fault());
            break;
        case BodyKind::None:
            state_ = State::Complete;
            break;
        }
    }
    return state_;
}

bool HttpResponseParser::startsLikeStatusLine(QByteArrayView bytes, qsizetype at) {
    // A response without a status line (HTTP/0.9) is told from its first bytes, before any line
    // end comes: whatever does not begin with "HTTP/" is no response of HTTP/1.x.
    static constexpr QByteArrayView kStart = "HTTP/";
    // The start may be spread over calls: with "HT" in line_ and "TP/1.1" arriving, n is 3 and the
    // five characters together are compared with "HTTP/". With fewer at hand, only that much of
    // the prefix is compared. Nothing is consumed here; takeLine() reads the same bytes
    // afterwards.
    const qsizetype have = line_.size();
    if (have >= kStart.size())
        return true;
    const qsizetype n = std::min(kStart.size() - have, bytes.size() - at);
    if (line_ + bytes.sliced(at, n).toByteArray() != kStart.first(have + n)) {
        fail(Failure::MalformedHeader, QStringLiteral("no HTTP/1.x status line"));
        return false;
    }
    return true;
}

// Only a body framed by the connection's close may end this way. With a length or chunks, reaching
// Complete is feed()'s task, so still being in Body means bytes are lacking.
HttpResponseParser::State HttpResponseParser::finish() {
    if (state_ == State::Header) {
        fail(Failure::HeaderCutShort, QStringLiteral("the connection ended inside the response header"));
    } else if (state_ == State::Body) {
        if (bodyKind_ == BodyKind::UntilClose)
            state_ = State::Complete;
        else
            fail(Failure::BodyCutShort, QStringLiteral("the connection ended inside the response body"));
    }
    return state_;
}

void HttpResponseParser::headerLine(QByteArrayView line) {
    if (!statusLineRead_) {
        // status-line = HTTP-version SP status-code SP [ reason-phrase ] (RFC 9112 4); no NUL or
        // bare CR in the reason phrase either.
        const bool version = line.size() >= 8 && line.startsWith("HTTP/") && isDigit(line[5]) && line[6] == '.' &&
                             isDigit(line[7]);
        if (!version)
            return fail(Failure::MalformedHeader, QStringLiteral("no HTTP/1.x status line"));
        if (line[5] != '1')
            return fail(Failure::MalformedHeader, QStringLiteral("a response of another major version than 1"));
        // The code must be exactly three digits, followed by a space or the end of the line:
        // "HTTP/1.1 200" passes with its 12 characters, "HTTP/1.1 2000" does not.
        const bool code = line.size() >= 12 && line[8] == ' ' && isDigit(line[9]) && isDigit(line[10]) &&
                          isDigit(line[11]) && (line.size() == 12 || line[12] == ' ');
        if (!code || line[9] == '0')
            return fail(Failure::MalformedHeader, QStringLiteral("a status line without a status code"));
        if (!HttpFieldRules::isFieldValue(line))
            return fail(Failure::MalformedHeader, QStringLiteral("a status line holding NUL or CR"));
        head_ = Head{};
        head_.httpVersion = line.first(8).toByteArray();
        head_.statusCode = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
        statusLineRead_ = true;
        return;
    }
    if (line.isEmpty())
        return headerComplete();
    if (isBlank(line.front())) {
        // Obsolete line folding: the line continues the previous value, after a space (RFC 9112 5.2).
        if (head_.fields.isEmpty())
            return fail(Failure::MalformedHeader, QStringLiteral("a continuation line before any field"));
        if (!HttpFieldRules::isFieldValue(line))
            return fail(Failure::MalformedHeader, QStringLiteral("a field value holding NUL, CR or LF"));
        // Where the body ends hangs on these fields, so their values are not pieced together from
        // several lines.
        if (HttpFieldRules::isFramingField(head_.fields.back().first))
            return fail(Failure::MalformedHeader, QStringLiteral("a framing field folded over several lines"));
        head_.fields.back().second += ' ' + withoutBlanks(line).toByteArray();
        return;
    }
    // Tested before appending, so exactly kMaximumFieldCount fields are allowed. Continuation
    // lines returned above and do not count; the limit on header bytes bounds them.
    if (head_.fields.size() >= kMaximumFieldCount)
        return fail(Failure::MalformedHeader, QStringLiteral("more than %1 header fields").arg(kMaximumFieldCount));
    const qsizetype colon = line.indexOf(':');
    // Without a colon, indexOf() gives -1; the maximum turns that into an empty name instead of a
    // negative length, and the next test refuses the line.
    const QByteArrayView name = line.first(std::max<qsizetype>(colon, 0));
    if (colon <= 0 || !HttpFieldRules::isFieldName(name))
        return fail(Failure::MalformedHeader, QStringLiteral("a field line without a proper name"));
    const QByteArrayView value = line.sliced(colon + 1);
    if (!HttpFieldRules::isFieldValue(value))
        return fail(Failure::MalformedHeader, QStringLiteral("a field value holding NUL, CR or LF"));
    head_.fields.append({name.toByteArray(), withoutBlanks(value).toByteArray()});
}

void HttpResponseParser::headerComplete() {
    const int status = head_.statusCode;
    if (status >= 100 && status < 200) {
        // Nothing was asked that a 101 could answer: no protocol is switched to.
        if (status == 101)
            return fail(Failure::MalformedHeader, QStringLiteral("a protocol switch that was not asked for"));
        // The count is not reset between interim responses, so it bounds their total before the
        // final one.
        if (++interimResponses_ > kMaximumInterimResponses)
            return fail(Failure::MalformedHeader,
                        QStringLiteral("more than %1 interim responses").arg(kMaximumInterimResponses));
        // An interim response: the final one follows.
        statusLineRead_ = false;
        // The state stays Header, and the next header gets the full byte allowance again.
        headerBytes_ = 0;
        head_ = Head{};
        return;
    }
    // Set before the framing is judged, so it can be true although the response then fails as
    // malformed.
    headComplete_ = true;
    // The framing fields, each name's fields joined as one list.
    std::optional<QByteArray> contentLength, transferEncoding;
    for (const auto &field : head_.fields) {
        std::optional<QByteArray> *joined =
            field.first.compare("Content-Length", Qt::CaseInsensitive) == 0      ? &contentLength
            : field.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ? &transferEncoding
                                                                                 : nullptr;
        // Repeated fields are joined, not overwritten, so that the framing rules see them all: two
        // Content-Length fields of 5 become "5, 5". An absent field stays nullopt, distinct from
        // one present with an empty value.
        if (joined)
            *joined = *joined ? **joined + ", " + field.second : field.second;
    }
    const HttpFieldRules::Framing framing = HttpFieldRules::framing(
        head_.httpVersion, status, headRequest_,
        contentLength ? std::optional<QByteArrayView>(*contentLength) : std::nullopt,
        transferEncoding ? std::optional<QByteArrayView>(*transferEncoding) : std::nullopt);
    switch (framing.kind) {
    case HttpFieldRules::Framing::Malformed:
        return fail(Failure::MalformedHeader, framing.fault);
    case HttpFieldRules::Framing::NoBody:
        bodyKind_ = BodyKind::None;
        state_ = State::Complete;
        return;
    case HttpFieldRules::Framing::Length:
        bodyKind_ = BodyKind::Length;
        remaining_ = framing.length;
        // A length of zero must complete here: feed() acts only while bytes are left, so waiting
        // in Body would make finish() report a body cut short.
        state_ = remaining_ == 0 ? State::Complete : State::Body;
        return;
    case HttpFieldRules::Framing::Chunked:
        bodyKind_ = BodyKind::Chunked;
        chunked_ = HttpChunkedDecoder();
        state_ = State::Body;
        return;
    case HttpFieldRules::Framing::UntilClose:
        bodyKind_ = BodyKind::UntilClose;
        state_ = State::Body;
        return;
    }
}

} // namespace pravon
