// Text encodings of IPP strings: UTF-8 (the default and the fast path), US-ASCII, ISO Latin-1 and
// any other IANA charset name that the C library's iconv knows. Strings are kept as UTF-8 inside
// the library and converted only at the wire when a message names another charset.
// Plain value; any thread (each conversion opens its own converter).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace pravon {

class IPPTextEncoding {
public:
    enum class Kind { UTF8, ASCII, Latin1, Other };

    IPPTextEncoding() = default;
    static IPPTextEncoding utf8() { return {}; }
    static IPPTextEncoding ascii();
    // The encoding of an IANA charset name; an unknown name gives UTF-8.
    static IPPTextEncoding fromCharsetName(std::string_view name);

    Kind kind() const { return kind_; }
    bool isUTF8() const { return kind_ == Kind::UTF8; }
    const std::string &name() const { return name_; }

    // Wire bytes in this encoding to UTF-8; false when the bytes are not valid in it.
    bool toUTF8(std::string_view bytes, std::string &out) const;
    // UTF-8 to wire bytes in this encoding; false when the text cannot be represented.
    bool fromUTF8(std::string_view utf8, std::string &out) const;

    bool operator==(const IPPTextEncoding &other) const { return kind_ == other.kind_ && name_ == other.name_; }

    static bool isValidUTF8(std::string_view bytes);
    static bool isASCII(std::string_view bytes);

private:
    Kind kind_ = Kind::UTF8;
    std::string name_ = "utf-8";
};

} // namespace pravon
