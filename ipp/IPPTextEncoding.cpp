/*
 * Converts strings between UTF-8 and a message's charset, and checks UTF-8 and ASCII bytes. A
 * charset name is first resolved to a kind; toUTF8 and fromUTF8 then switch on that kind, handling
 * UTF-8, ASCII and Latin-1 directly and passing the rest to iconv under the stored name. When a
 * conversion returns false, the output string may hold partial or stale bytes, so callers must
 * discard it.
 */
#include "ipp/IPPTextEncoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace pravon {

namespace {

// Folds only A to Z, so the result does not depend on the locale. The copy is also
// null-terminated, which iconv_open needs and a string_view does not promise.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool iconvConvert(const char *to, const char *from, std::string_view in, std::string &out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    // Room for four output bytes per input byte plus 16 for shift sequences: 10 bytes get 56.
    // Should that still be too little, iconv reports an error and the conversion fails rather than
    // being cut short.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // The second call, with no input, writes the closing shift sequence of a stateful charset. It
    // has to precede iconv_close and the final resize, which counts its bytes through dstLeft.
    const bool ok = rc != static_cast<size_t>(-1) && srcLeft == 0
                    && iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return false;
    out.resize(out.size() - dstLeft);
    return true;
}

} // namespace

IPPTextEncoding IPPTextEncoding::ascii() {
    IPPTextEncoding e;
    e.kind_ = Kind::ASCII;
    e.name_ = "us-ascii";
    return e;
}

// The result starts as UTF-8 and changes only once a name is accepted, so each early return of e
// before that means UTF-8.
IPPTextEncoding IPPTextEncoding::fromCharsetName(std::string_view name) {
    const std::string n = lower(name);
    IPPTextEncoding e;
    if (n.empty() || n == "utf-8" || n == "utf8")
        return e;
    if (n == "us-ascii" || n == "ascii")
        return ascii();
    if (n == "iso-8859-1" || n == "iso_8859-1" || n == "latin1" || n == "l1") {
        e.kind_ = Kind::Latin1;
        // One name for all the aliases, so that operator== treats "latin1" and "iso-8859-1" as the
        // same encoding.
        e.name_ = "iso-8859-1";
        return e;
    }
    // Any other name counts only when the converter knows it both ways.
    iconv_t a = iconv_open("UTF-8", n.c_str());
    if (a == reinterpret_cast<iconv_t>(-1))
        return e;
    iconv_close(a);
    iconv_t b = iconv_open(n.c_str(), "UTF-8");
    if (b == reinterpret_cast<iconv_t>(-1))
        return e;
    iconv_close(b);
    e.kind_ = Kind::Other;
    e.name_ = n;
    return e;
}

bool IPPTextEncoding::isASCII(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return false;
    return true;
}

bool IPPTextEncoding::isValidUTF8(std::string_view bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs eight bytes at a time.
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // Tests the top bit of all eight bytes at once, which works in either byte order. A
            // block with any non-ASCII byte goes to the single-byte path below.
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        uint32_t cp;
        // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only code
        // points past U+10FFFF, so they are refused. n is the number of continuation bytes to
        // follow.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The remaining length includes the lead byte, so n + 1 bytes are needed; a sequence cut
        // off at the end is invalid.
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF, which the lead byte alone
        // does not rule out: ED A0 80 decodes to 0xD800 and fails here.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += n + 1;
    }
    return true;
}

bool IPPTextEncoding::toUTF8(std::string_view bytes, std::string &out) const {
    switch (kind_) {
    case Kind::UTF8:
        if (!isValidUTF8(bytes))
            return false;
        out.assign(bytes);
        return true;
    case Kind::ASCII:
        if (!isASCII(bytes))
            return false;
        out.assign(bytes);
        return true;
    case Kind::Latin1:
        out.clear();
        out.reserve(bytes.size() * 2);
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else {
                // The top two bits go into the lead byte and the low six into the next: E9 becomes
                // C3 A9. Every byte value has a mapping, so Latin-1 input cannot fail.
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return true;
    case Kind::Other:
        return iconvConvert("UTF-8", name_.c_str(), bytes, out);
    }
    return false;
}

bool IPPTextEncoding::fromUTF8(std::string_view utf8, std::string &out) const {
    switch (kind_) {
    case Kind::UTF8:
        // Copied without validation, unlike toUTF8, so kept bytes go out unchanged.
        out.assign(utf8);
        return true;
    case Kind::ASCII:
        if (!isASCII(utf8))
            return false;
        out.assign(utf8);
        return true;
    case Kind::Latin1: {
        out.clear();
        const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
        const auto *end = p + utf8.size();
        while (p < end) {
            if (*p < 0x80) {
                out.push_back(static_cast<char>(*p++));
            } else if ((*p == 0xC2 || *p == 0xC3) && end - p >= 2) {
                out.push_back(static_cast<char>(((*p & 0x03) << 6) | (p[1] & 0x3F)));
                p += 2;
            } else {
                return false;
            }
        }
        return true;
    }
    case Kind::Other:
        return iconvConvert(name_.c_str(), "UTF-8", utf8, out);
    }
    return false;
}

} // namespace pravon
