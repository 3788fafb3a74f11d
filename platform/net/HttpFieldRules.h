// What the header of an HTTP/1.1 response must be before its fields are used or its body is framed
// by them, and the framing they then give. Every reader of response headers applies these rules
// (the libcurl stream, and the raw-byte parser of the USB and file transports), so that no two of
// them ever read one response's framing differently:
//   - a field name is a token, with nothing between it and its colon (RFC 9110 5.1, RFC 9112 5.1);
//   - a field value holds no NUL, CR or LF (RFC 9110 5.5); obsolete line folding is replaced by a
//     space (RFC 9112 5.2, as a user agent must), but a framing field may not be folded, since the
//     framing is also read by parsers that do not unfold;
//   - Content-Length is decimal digits, or a list of one such value repeated (RFC 9110 8.6);
//   - Transfer-Encoding names chunked, once, as its only coding: chunked must be the final coding
//     (RFC 9112 6.1) and no other coding can be decoded here; an HTTP/1.0 response carries none;
//   - with both fields, Transfer-Encoding governs and the connection must not carry another
//     message (RFC 9112 6.3);
//   - a chunked body's size line is 1*HEXDIG, then extensions made of tokens and quoted strings
//     with bad white space around ";" and "=" (RFC 9112 7.1.1), nothing else: "5x", "5<NUL>" or
//     a bare CR are not a size of 5; the size has at most 16 digits, leading zeros counted, and
//     a larger value than 2^63 - 1 is refused rather than wrapped;
//   - its trailer lines are field lines under the rules above (RFC 9112 7.1.2).
// A response that breaks a rule is malformed as a whole. Pure functions on bytes; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace pravon {

class HttpFieldRules {
public:
    // More digits than this cannot be a length this side of 2^63.
    static constexpr int kMaximumContentLengthDigits = 18;

    // A token of at least one character (RFC 9110 5.6.2).
    static bool isFieldName(QByteArrayView name);
    // No NUL, CR or LF. Other control bytes are left to the field's own grammar.
    static bool isFieldValue(QByteArrayView value);
    // A chunk size beyond this (2^63 - 1) is refused: no body is that long.
    static constexpr quint64 kLargestChunkSize = 0x7fffffffffffffffULL;
    // A chunk size of more digits is refused, leading zeros counted: libcurl, which reads the
    // coding of a body it hands over raw to find the response's end, fails a longer one, and a
    // size must be read alike by every stream. Sixteen digits hold any size up to the largest.
    static constexpr int kMaximumChunkSizeDigits = 16;

    // The size a chunk-size line states (the line without its line end: one LF and one CR
    // before it removed), or nullopt when the line is not chunk-size [ chunk-ext ] (white space
    // before the line end passed over as bad white space).
    static std::optional<quint64> chunkSize(QByteArrayView line);
    // Whether a line of a trailer section (without its line end, not the empty line that ends
    // it) is a field line: a token, a colon, a value without NUL, CR or LF. A line that begins
    // with a blank continues the previous field (obsolete folding) and is one only after a field
    // line (`afterField`).
    static bool isTrailerLine(QByteArrayView line, bool afterField);

    // Content-Length or Transfer-Encoding (any case): the fields a framing decision reads.
    static bool isFramingField(QByteArrayView name);

    // The length a Content-Length value states (several fields of the name joined by ", "), or
    // nullopt when it is not exactly digits or the same digits repeated as a list.
    static std::optional<quint64> contentLength(QByteArrayView value);
    // Whether a Transfer-Encoding value (several fields joined by ", ") names chunked alone, once;
    // empty list elements are passed over (RFC 9110 5.6.1).
    static bool isChunkedAlone(QByteArrayView value);

    struct Framing {
        enum Kind {
            Malformed,  // the response must be refused (fault says why)
            NoBody,     // a HEAD answer, 1xx, 204 or 304: nothing follows the header
            Length,     // `length` bytes follow
            Chunked,    // chunked transfer coding
            UntilClose, // neither field: the body ends with the connection
        };
        Kind kind = Malformed;
        quint64 length = 0;
        // Both fields were given: the connection must be closed after this response.
        bool closeConnection = false;
        QString fault;
    };
    // The framing of a response with the given status line parts and (joined) framing fields;
    // absent fields are nullopt. Both fields are checked whatever the status.
    static Framing framing(QByteArrayView httpVersion, int status, bool headRequest,
                           std::optional<QByteArrayView> contentLength,
                           std::optional<QByteArrayView> transferEncoding);

    // Where a line read in pieces stands after takeLinePiece.
    enum class LinePiece { Ended, Unended, TooLong };
    // Moves the bytes of `bytes` from `at` up to and including the next LF onto `line`, counting
    // them in `counted`; when that count would pass `limit`, nothing is moved (TooLong). A line
    // that ended loses its LF and one CR before it, which belongs to the line end (RFC 9112 2.2);
    // any other CR stays, for the rules of what the line holds to refuse.
    static LinePiece takeLinePiece(QByteArrayView bytes, qsizetype &at, qsizetype limit, qsizetype &counted,
                                   QByteArray &line);
};

} // namespace pravon
