// Responses whose header a framing decision reads, for the tables that run them through every
// reader of response headers: control bytes in framing fields and in other fields, framing
// fields that are not exactly what HTTP allows, chunk-size lines and trailer sections that are
// not what the chunked coding allows or pass the limits every stream shares (a size of more than
// 16 digits, a trailer section of more than 4000 bytes), and the well-formed neighbours of each.
// Every response is complete in its bytes (the body "hello", by length or chunked).
#pragma once

#include <QByteArray>
#include <QList>

namespace pravon::test {

// Where a response's bytes are cut to arrive in pieces at every line end: before it (a line has
// come without its end) and after it, in order, inside the bytes.
inline QList<int> lineEnds(const QByteArray &bytes) {
    QList<int> cuts;
    const auto cut = [&](qsizetype at) {
        if (at > 0 && at < bytes.size() && (cuts.isEmpty() || cuts.back() < at))
            cuts.append(int(at));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n')
            continue;
        cut(i > 0 && bytes[i - 1] == '\r' ? i - 1 : i);
        cut(i + 1);
    }
    return cuts;
}

struct FramingCase {
    const char *name;
    QByteArray raw;
    bool malformed;
    // The fault lies in the chunked body, not in the header.
    bool inBody = false;
};

inline QList<FramingCase> framingCases() {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunkedBody = "5\r\nhello\r\n0\r\n\r\n";
    const auto withLength = [&](const QByteArray &fields) { return ok + fields + "\r\nhello"; };
    const auto withChunks = [&](const QByteArray &fields) { return ok + fields + "\r\n" + chunkedBody; };
    const auto chunked = [&](const QByteArray &body) { return ok + "Transfer-Encoding: chunked\r\n\r\n" + body; };
    return {
        // Control bytes in the fields a framing decision reads.
        {"NUL after the length", withLength(QByteArray("Content-Length: 5\0\r\n", 20)), true},
        {"NUL before the length",
         withLength(QByteArray("Content-Length: \0"
                               "5\r\n",
                               20)),
         true},
        {"NUL inside the length",
         withLength(QByteArray("Content-Length: 5\0"
                               "0\r\n",
                               21)),
         true},
        {"bare CR inside the length", withLength("Content-Length: 5\r0\r\n"), true},
        {"bare CR after the length", withLength("Content-Length: 5\r\r\n"), true},
        {"vertical tab after the length", withLength("Content-Length: 5\x0b\r\n"), true},
        {"form feed before the length",
         withLength("Content-Length: \x0c"
                    "5\r\n"),
         true},
        {"escape byte after the length", withLength("Content-Length: 5\x1b\r\n"), true},
        {"DEL after the length", withLength("Content-Length: 5\x7f\r\n"), true},
        {"NUL after chunked", withChunks(QByteArray("Transfer-Encoding: chunked\0\r\n", 29)), true},
        {"bare CR inside chunked", withChunks("Transfer-Encoding: chun\rked\r\n"), true},
        {"control byte before chunked",
         withChunks("Transfer-Encoding: \x01"
                    "chunked\r\n"),
         true},
        {"NUL after chunked beside a length",
         withChunks(QByteArray("Content-Length: 15\r\nTransfer-Encoding: chunked\0\r\n", 49)), true},
        // Control bytes in the status line: a reader that ends lines at a bare CR finds a second,
        // different length in it.
        {"bare CR in the reason phrase",
         "HTTP/1.1 200 OK\rContent-Length: 3\r\nContent-Length: 5\r\n\r\nhello", true},
        {"NUL in the reason phrase",
         QByteArray("HTTP/1.1 200 O\0K\r\nContent-Length: 5\r\n\r\nhello", 45), true},
        // Control bytes in another field.
        {"NUL in another field", withLength(QByteArray("X-Note: a\0b\r\nContent-Length: 5\r\n", 32)), true},
        {"bare CR in another field", withLength("X-Note: a\rb\r\nContent-Length: 5\r\n"), true},
        {"bare CR in a folded line", withLength("X-Note: a\r\n b\rc\r\nContent-Length: 5\r\n"), true},
        // Framing fields that are not what HTTP allows.
        {"length with a sign", withLength("Content-Length: +5\r\n"), true},
        {"two different lengths", withLength("Content-Length: 5\r\nContent-Length: 6\r\n"), true},
        {"a list of different lengths", withLength("Content-Length: 5, 6\r\n"), true},
        {"blank between name and colon", withLength("Content-Length : 5\r\n"), true},
        {"length folded over two lines", withLength("Content-Length:\r\n 5\r\n"), true},
        {"coding folded over two lines", withChunks("Transfer-Encoding:\r\n chunked\r\n"), true},
        {"a coding that cannot be decoded before chunked", withChunks("Transfer-Encoding: gzip, chunked\r\n"),
         true},
        {"chunked not the last coding", withChunks("Transfer-Encoding: chunked, gzip\r\n"), true},
        {"chunked twice", withChunks("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"), true},
        {"an empty coding beside a length", withLength("Transfer-Encoding:\r\nContent-Length: 5\r\n"), true},
        {"a coding in an HTTP/1.0 response",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody, true},
        // Chunk-size lines that are not 1*HEXDIG and extensions of tokens and quoted strings.
        {"a chunk size followed by a letter", chunked("5x\r\nhello\r\n0\r\n\r\n"), true, true},
        {"a NUL after the chunk size", chunked(QByteArray("5\0\r\nhello\r\n0\r\n\r\n", 16)), true, true},
        {"a bare CR before an extension", chunked("5\r;x\r\nhello\r\n0\r\n\r\n"), true, true},
        {"a blank before the chunk size", chunked(" 5\r\nhello\r\n0\r\n\r\n"), true, true},
        {"a sign before the chunk size", chunked("+5\r\nhello\r\n0\r\n\r\n"), true, true},
        {"an extension without a name", chunked("5;\r\nhello\r\n0\r\n\r\n"), true, true},
        {"an extension value not closed", chunked("5;a=\"b\r\nhello\r\n0\r\n\r\n"), true, true},
        {"an extension value with a blank", chunked("5;a=b c\r\nhello\r\n0\r\n\r\n"), true, true},
        {"a chunk size of 2^63", chunked("8000000000000000\r\nhello\r\n0\r\n\r\n"), true, true},
        {"a last chunk followed by a letter", chunked("5\r\nhello\r\n0x\r\n\r\n"), true, true},
        {"a chunk size of 2^64 + 5, which wraps to 5", chunked("10000000000000005\r\nhello\r\n0\r\n\r\n"), true,
         true},
        {"a chunk size of 17 digits, the first a leading zero", chunked("00000000000000005\r\nhello\r\n0\r\n\r\n"),
         true, true},
        {"a last chunk of 17 zeros", chunked("5\r\nhello\r\n00000000000000000\r\n\r\n"), true, true},
        {"chunk extensions past the limit of a chunk-size line",
         chunked("5;x=" + QByteArray(4100, 'a') + "\r\nhello\r\n0\r\n\r\n"), true, true},
        // Trailer sections whose lines are not field lines.
        {"a trailer line without a colon", chunked("5\r\nhello\r\n0\r\nno field\r\n\r\n"), true, true},
        {"a blank between a trailer name and its colon", chunked("5\r\nhello\r\n0\r\nX-Sum : 1\r\n\r\n"), true, true},
        {"a NUL in a trailer field",
         chunked(QByteArray("5\r\nhello\r\n0\r\nX-Sum: 1\0\r\n\r\n", 26)), true, true},
        {"a bare CR in a trailer field", chunked("5\r\nhello\r\n0\r\nX-Sum: 1\r2\r\n\r\n"), true, true},
        {"a folded line opening the trailer", chunked("5\r\nhello\r\n0\r\n X-Sum: 1\r\n\r\n"), true, true},
        // Trailer sections past their limit: one long line, and many short ones.
        {"a trailer line past the trailer limit",
         chunked("5\r\nhello\r\n0\r\nX-Pad: " + QByteArray(4100, 'a') + "\r\n\r\n"), true, true},
        {"a trailer section past its limit in short lines",
         chunked("5\r\nhello\r\n0\r\n" + QByteArray("X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n").repeated(100) +
                 "\r\n"),
         true, true},
        // Their well-formed neighbours.
        {"chunk extensions of tokens and quoted strings",
         chunked("5 ; a = b ;c=\"d \\\" e\"\r\nhello\r\n0;last\r\n\r\n"), false},
        {"chunk sizes with leading zeros",
         chunked("0002\r\nhe\r\n3\r\nllo\r\n000\r\n\r\n"), false},
        {"chunk sizes of 16 digits, leading zeros",
         chunked("0000000000000005\r\nhello\r\n0000000000000000\r\n\r\n"), false},
        {"a trailer line of 3 KiB", chunked("5\r\nhello\r\n0\r\nX-Pad: " + QByteArray(3072, 'a') + "\r\n\r\n"),
         false},
        {"trailer fields, one folded", chunked("5\r\nhello\r\n0\r\nX-Sum: 1\r\n 2\r\nX-Other: 3\r\n\r\n"),
         false},
        {"chunk data ended by a bare line feed", chunked("5\r\nhello\n0\r\n\r\n"), false},
        {"length", withLength("Content-Length: 5\r\n"), false},
        {"blanks and tabs around the length", withLength("Content-Length: \t 5 \t\r\n"), false},
        {"the same length twice", withLength("Content-Length: 5\r\nContent-Length: 5\r\n"), false},
        {"a list of the same length", withLength("Content-Length: 5, 5\r\n"), false},
        {"chunked", withChunks("Transfer-Encoding: chunked\r\n"), false},
        {"chunked in another case beside a length",
         withChunks("Content-Length: 99\r\nTransfer-Encoding: ChUnKeD\r\n"), false},
        {"another field folded", withLength("X-Note: a\r\n b\r\nContent-Length: 5\r\n"), false},
        {"control bytes other than NUL, CR and LF in another field",
         withLength("X-Note: a\x01\x7f\tb\r\nContent-Length: 5\r\n"), false},
        {"bare line feeds ending the lines", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", false},
    };
}

} // namespace pravon::test
