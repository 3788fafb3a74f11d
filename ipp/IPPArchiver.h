// Writes the binary IPP form (RFC 8010) into a growing byte buffer: the primitives (byte, 16- and
// 32-bit big-endian integers, counted fields, strings in a text encoding) that messages, groups,
// attributes and values write themselves with. Writing cannot fail: a string that the encoding
// cannot represent is written as an empty field. Used by one thread for one message; does not
// own the buffer.
#pragma once

#include "IPPTextEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pravon {

class IPPMessage;

class IPPArchiver {
public:
    // Appends to `data` (handed over empty).
    explicit IPPArchiver(std::string &data) : data_(data) {}

    std::string &archiverData() { return data_; }
    std::size_t cursor() const { return data_.size(); }

    const IPPTextEncoding &naturalLanguageEncoding() const { return encoding_; }
    void setNaturalLanguageEncoding(const IPPTextEncoding &encoding) { encoding_ = encoding; }

    void encodeByte(uint8_t value) { data_.push_back(static_cast<char>(value)); }
    void encodeInt16(uint16_t value) {
        const char b[2] = {static_cast<char>(value >> 8), static_cast<char>(value)};
        data_.append(b, 2);
    }
    void encodeInt32(uint32_t value) {
        const char b[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
        data_.append(b, 4);
    }
    // A counted field: the low 16 bits of the length, then the bytes.
    void encodeBytes(const void *bytes, std::size_t length) {
        encodeInt16(static_cast<uint16_t>(length));
        if (bytes && length)
            data_.append(static_cast<const char *>(bytes), length);
    }
    void encodeBytes(std::string_view bytes) { encodeBytes(bytes.data(), bytes.size()); }

    // UTF-8 text converted to `encoding` as a counted field, cut at the first zero character;
    // an empty field when the text cannot be represented.
    void encodeString(std::string_view utf8, const IPPTextEncoding &encoding);
    void encodeNaturalLanguageString(std::string_view utf8) { encodeString(utf8, encoding_); }
    void encodeASCIIString(std::string_view text) { encodeString(text, IPPTextEncoding::ascii()); }
    void encodeOctetString(std::string_view bytes) { encodeBytes(cutAtZero(bytes)); }

    // The message writes itself into this archiver.
    void encodeRootObject(const IPPMessage &message);

    static std::string_view cutAtZero(std::string_view s) {
        const auto z = s.find('\0');
        return z == std::string_view::npos ? s : s.substr(0, z);
    }

private:
    std::string &data_;
    IPPTextEncoding encoding_;
};

} // namespace pravon
