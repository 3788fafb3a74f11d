/*
 * Holds the parsing rules that decide how an HTTP response body is delimited. framing() combines
 * contentLength() and isChunkedAlone() into one verdict for a response, while chunkSize(),
 * isTrailerLine() and takeLinePiece() serve HttpChunkedDecoder line by line. The functions keep no
 * state: a caller reading in pieces passes in its own offset, count and line buffer. Input that
 * breaks a rule gives false, an empty optional, a Malformed framing or TooLong, and no partial
 * value.
 */
#include "platform/net/HttpFieldRules.h"

#include "platform/foundation/HexDigits.h"

#include <array>
#include <cstring>

namespace pravon {

namespace {

// tchar (RFC 9110 5.6.2), looked up by byte.
constexpr std::array<bool, 256> kTokenChars = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = true;
    // Sets both cases in one pass: for 'b', 'b' - 'a' + 'A' is 'B'.
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = t[size_t(c - 'a' + 'A')] = true;
    for (const char *p = "!#$%&'*+-.^_`|~"; *p; ++p)
        t[static_cast<unsigned char>(*p)] = true;
    return t;
}();

bool isOWS(char c) {
    return c == ' ' || c == '\t';
}

// Narrows the view from both ends without copying; a value of blanks only becomes empty.
QByteArrayView trimmedOWS(QByteArrayView v) {
    while (!v.isEmpty() && isOWS(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isOWS(v.back()))
        v.chop(1);
    return v;
}

// Only a is folded, so b must be given in lower case. The folding covers ASCII letters alone and
// does not depend on the locale.
bool equalsIgnoringCase(QByteArrayView a, const char *b) {
    const qsizetype n = qsizetype(std::strlen(b));
    if (a.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// Whether a status line's version ("HTTP/x.y") is below 1.1: such a response has no transfer
// codings (RFC 9112 6.1).
bool isBelowHTTP11(QByteArrayView version) {
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.')
        return false; // not a version we can rank; the status line's parser judged it already
    // In "HTTP/1.0" the digits stand at 5 and 7, giving '1' and '0', which is below 1.1. "HTTP/2"
    // has six characters and has already returned false.
    const char major = version[5];
    const char minor = version[7];
    return major < '1' || (major == '1' && minor < '1');
}

HttpFieldRules::Framing malformed(const QString &fault) {
    HttpFieldRules::Framing f;
    f.kind = HttpFieldRules::Framing::Malformed;
    f.fault = fault;
    return f;
}

} // namespace

bool HttpFieldRules::isFieldName(QByteArrayView name) {
    if (name.isEmpty())
        return false;
    // The cast matters where char is signed: a byte above 0x7F would otherwise become a huge
    // index.
    for (char c : name)
        if (!kTokenChars[static_cast<unsigned char>(c)])
            return false;
    return true;
}

// Refuses only NUL, CR and LF; other control characters and bytes above 0x7F pass.
bool HttpFieldRules::isFieldValue(QByteArrayView value) {
    const size_t n = size_t(value.size());
    return !std::memchr(value.data(), '\0', n) && !std::memchr(value.data(), '\r', n) &&
           !std::memchr(value.data(), '\n', n);
}

bool HttpFieldRules::isFramingField(QByteArrayView name) {
    return equalsIgnoringCase(name, "content-length") || equalsIgnoringCase(name, "transfer-encoding");
}

// Accepts a comma-separated list if its elements are the same number: "42, 42" gives 42, while
// "42, 43" and "42," give nothing. Numbers are compared, not text, so "042, 42" agrees too.
std::optional<quint64> HttpFieldRules::contentLength(QByteArrayView value) {
    std::optional<quint64> result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype comma = value.indexOf(',', from);
        const QByteArrayView element =
            trimmedOWS(value.sliced(from, (comma < 0 ? value.size() : comma) - from));
        // The digit limit is what bounds n, as the loop below has no overflow test of its own.
        // Leading zeros count towards it.
        if (element.isEmpty() || element.size() > kMaximumContentLengthDigits)
            return std::nullopt;
        quint64 n = 0;
        for (char c : element) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + quint64(c - '0');
        }
        if (result && *result != n)
            return std::nullopt;
        result = n;
        if (comma < 0)
            return result;
        from = comma + 1;
    }
}

// Empty list elements are skipped, so ", chunked" passes. "chunked, chunked" counts two and fails,
// "gzip, chunked" fails at its first element, and an empty value counts none and fails.
bool HttpFieldRules::isChunkedAlone(QByteArrayView value) {
    int codings = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype comma = value.indexOf(',', from);
        const QByteArrayView element =
            trimmedOWS(value.sliced(from, (comma < 0 ? value.size() : comma) - from));
        if (!element.isEmpty()) {
            // chunked takes no parameters; any other coding (or a parameter) cannot be decoded.
            if (!equalsIgnoringCase(element, "chunked"))
                return false;
            ++codings;
        }
        if (comma < 0)
            return codings == 1;
        from = comma + 1;
    }
}

HttpFieldRules::Framing HttpFieldRules::framing(QByteArrayView httpVersion, int status, bool headRequest,
                                                std::optional<QByteArrayView> contentLengthValue,
                                                std::optional<QByteArrayView> transferEncoding) {
    std::optional<quint64> length;
    // Both fields are checked before the cases without a body, so a malformed one is reported even
    // for a HEAD request or a 304.
    if (contentLengthValue) {
        length = contentLength(*contentLengthValue);
        if (!length)
            return malformed(QStringLiteral("Content-Length is not a decimal length"));
    }
    if (transferEncoding) {
        if (isBelowHTTP11(httpVersion))
            return malformed(QStringLiteral("Transfer-Encoding in a response older than HTTP/1.1"));
        if (!isChunkedAlone(*transferEncoding))
            return malformed(QStringLiteral("Transfer-Encoding other than chunked alone"));
    }
    Framing f;
    // When both fields are present Transfer-Encoding decides the framing below, and the flag tells
    // the caller that they came together.
    f.closeConnection = contentLengthValue.has_value() && transferEncoding.has_value();
    // These responses have no body whatever their fields say, so this test precedes the others: a
    // 304 with Content-Length 500 is NoBody, and its length is not filled in.
    if (headRequest || (status >= 100 && status <= 199) || status == 204 || status == 304) {
        f.kind = Framing::NoBody;
    } else if (transferEncoding) {
        f.kind = Framing::Chunked;
    } else if (length) {
        f.kind = Framing::Length;
        f.length = *length;
    } else {
        // With neither field, only the end of the connection marks the end of the body.
        f.kind = Framing::UntilClose;
    }
    return f;
}

// Moves one index over the line: hex digits, then extensions of the form ;name or ;name=value,
// then optional blanks. For "1A;x=1" the size goes from 1 to (1 << 4) | 10 = 26; the extension is
// checked and dropped.
std::optional<quint64> HttpFieldRules::chunkSize(QByteArrayView line) {
    const qsizetype n = line.size();
    // The byte at `at`, or NUL past the end (which no rule below takes).
    const auto at = [&](qsizetype i) { return i < n ? line[i] : '\0'; };
    const auto skipBWS = [&](qsizetype i) {
        while (isOWS(at(i)))
            ++i;
        return i;
    };
    // At least one token character from i; the index after them, or -1.
    const auto token = [&](qsizetype i) -> qsizetype {
        const qsizetype from = i;
        while (i < n && kTokenChars[static_cast<unsigned char>(line[i])])
            ++i;
        return i > from ? i : -1;
    };
    // A quoted-string from its opening quotation mark (RFC 9110 5.6.4); the index after it, or -1.
    const auto quotedString = [&](qsizetype i) -> qsizetype {
        const auto isText = [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); };
        for (++i; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == '"')
                return i + 1;
            // A backslash takes the next byte with it, so an escaped quotation mark does not end
            // the string. One at the end of the line fails.
            if (c == '\\') {
                if (++i >= n || !isText(static_cast<unsigned char>(line[i])))
                    return -1;
            } else if (!isText(c)) {
                return -1;
            }
        }
        return -1;
    };
    qsizetype i = 0;
    quint64 size = 0;
    for (; i < n; ++i) {
        const int digit = hexDigitValue(line[i]);
        if (digit < 0)
            break;
        // Tested before the shift, so that no high bits are lost. The digit limit counts leading
        // zeros, which would not trip the size test.
        if (i == kMaximumChunkSizeDigits || size > (kLargestChunkSize >> 4))
            return std::nullopt;
        size = (size << 4) | quint64(digit);
    }
    // No digits at all: an empty line, or one that opens with a blank.
    if (i == 0)
        return std::nullopt;
    // The semicolon is looked for beyond any blanks while i stays just after the last item, so
    // trailing blanks are left for the final check.
    for (qsizetype semicolon = skipBWS(i); at(semicolon) == ';'; semicolon = skipBWS(i)) {
        i = token(skipBWS(semicolon + 1));
        if (i < 0)
            return std::nullopt;
        // Without an equals sign the extension is a bare name and i stays behind it. "5;a" is
        // accepted; "5;" and "5;a=" are not.
        const qsizetype equals = skipBWS(i);
        if (at(equals) == '=') {
            const qsizetype value = skipBWS(equals + 1);
            i = at(value) == '"' ? quotedString(value) : token(value);
            if (i < 0)
                return std::nullopt;
        }
    }
    // Anything left over spoils the line: in "5 x" the blanks end at index 1 or 2, short of the
    // length 3.
    if (skipBWS(i) != n)
        return std::nullopt;
    return size;
}

bool HttpFieldRules::isTrailerLine(QByteArrayView line, bool afterField) {
    if (line.isEmpty() || !isFieldValue(line))
        return false;
    // A line opening with a blank continues the field before it, so it needs one to continue.
    if (isOWS(line.front()))
        return afterField;
    // The name must reach right up to the colon: "a: b" passes, but "a : b" fails because a space
    // is no token character.
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && isFieldName(line.first(colon));
}

HttpFieldRules::LinePiece HttpFieldRules::takeLinePiece(QByteArrayView bytes, qsizetype &at, qsizetype limit,
                                                        qsizetype &counted, QByteArray &line) {
    const qsizetype lf = bytes.indexOf('\n', at);
    const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
    const qsizetype n = end - at;
    // Checked before anything is changed, so the line cannot grow past the limit. The count
    // includes line ends and is not reset here: the decoder resets it after each chunk-size line
    // but lets it run on through the trailer section.
    if (counted + n > limit)
        return LinePiece::TooLong;
    counted += n;
    line.append(bytes.sliced(at, n));
    at = end;
    if (lf < 0)
        return LinePiece::Unended;
    line.chop(1);
    // Looks at the gathered line, not at this piece, so a CRLF split between two pieces is removed
    // whole. Only one CR is taken off.
    if (line.endsWith('\r'))
        line.chop(1);
    return LinePiece::Ended;
}

} // namespace pravon
