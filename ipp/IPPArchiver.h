// Writes the binary IPP form (RFC 8010) into a growing QByteArray (grown in place by realloc, so
// that large messages are not copied on each growth; a whole message is written straight into
// the caller's array, sized from the previous message of the thread): the primitives (byte, 16- and
// 32-bit big-endian integers, counted fields, strings in a text encoding) that messages, groups,
// attributes and values write themselves with. Writing cannot fail: a string that the encoding
// cannot represent is written as an empty field. Used by one thread for one message; does not
// own the buffer.
#pragma once

#include "ipp/IPPTextEncoding.h"

#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pravon {

class IPPAttribute;
class IPPMap;
class IPPMessage;
class IPPValue;

class IPPArchiver {
public:
    // Appends to `data`, which is whole after every call.
    explicit IPPArchiver(QByteArray &data) : mode_(Mode::Growing), data_(&data) {}

    QByteArray &archiverData() { return *data_; }

    const IPPTextEncoding &naturalLanguageEncoding() const { return encoding_; }
    void setNaturalLanguageEncoding(const IPPTextEncoding &encoding) { encoding_ = encoding; }

    void encodeByte(uint8_t value) { put(&value, 1); }
    void encodeInt16(uint16_t value) {
        uint8_t b[2];
        qToBigEndian(value, b);
        put(b, 2);
    }
    void encodeInt32(uint32_t value) {
        uint8_t b[4];
        qToBigEndian(value, b);
        put(b, 4);
    }
    // A counted field: the low 16 bits of the length, then the bytes.
    void encodeBytes(const void *bytes, std::size_t length) {
        encodeInt16(static_cast<uint16_t>(length));
        if (bytes && length)
            put(bytes, length);
    }
    void encodeBytes(std::string_view bytes) { encodeBytes(bytes.data(), bytes.size()); }

    // UTF-8 text converted to `encoding` as a counted field, cut at the first zero character;
    // an empty field when the text cannot be represented.
    void encodeString(std::string_view utf8, const IPPTextEncoding &encoding);
    void encodeNaturalLanguageString(std::string_view utf8) { encodeString(utf8, encoding_); }
    // As encodeString, without cutting at a zero character (text read from the wire is written
    // back as it was).
    void encodeConverted(std::string_view utf8, const IPPTextEncoding &encoding);
    void encodeASCIIString(std::string_view text) { encodeString(text, IPPTextEncoding::ascii()); }
    void encodeOctetString(std::string_view bytes) { encodeBytes(cutAtZero(bytes)); }

    // Raw writing, for callers that know the size of what they write: `reserve(n)` makes room
    // for n bytes and gives the position to write them at; `commit` takes the position after
    // the last byte written (at most n bytes on). Nothing else may be written in between.
    char *reserve(std::size_t n) {
        if (static_cast<std::size_t>(end_ - cur_) >= n) [[likely]]
            return cur_;
        return reserveSlow(n);
    }
    void commit(char *end) {
        if (mode_ == Mode::Direct) [[likely]]
            cur_ = end;
        else
            commitGrowing(end);
    }
    static char *put8(char *p, uint8_t value) {
        *p = static_cast<char>(value);
        return p + 1;
    }
    static char *put16(char *p, uint16_t value) {
        qToBigEndian(value, p);
        return p + 2;
    }
    static char *put32(char *p, uint32_t value) {
        qToBigEndian(value, p);
        return p + 4;
    }
    // A counted field: the low 16 bits of the length, then all the bytes.
    static char *putCounted(char *p, std::string_view bytes) {
        p = put16(p, static_cast<uint16_t>(bytes.size()));
        if (!bytes.empty())
            std::memcpy(p, bytes.data(), bytes.size());
        return p + bytes.size();
    }
    // The start of a value entry: room for the whole entry, the tag, the name as a counted
    // field and the count of a field of `fieldLength` bytes. Gives the position for the field;
    // commit after writing it.
    char *beginEntry(uint8_t tag, std::string_view name, std::size_t fieldLength) {
        char *p = reserve(5 + name.size() + fieldLength);
        p = put8(p, tag);
        p = putCounted(p, name);
        return put16(p, static_cast<uint16_t>(fieldLength));
    }

    // Whole entries (tag, name, field; one per element of an array, the further ones with an
    // empty name) of attributes or of one value, written straight at the position and chosen by
    // each value's WireForm, so that the common value classes are written without a virtual
    // call; the others through their encodeWithName. An attribute without a value is written
    // as the root value.
    void encodeAttributes(const IPPAttribute *attributes, std::size_t count);
    void encodeEntries(const IPPValue &value, std::string_view name);

    // The message writes itself into this archiver.
    void encodeRootObject(const IPPMessage &message);

    static std::string_view cutAtZero(std::string_view s) {
        const auto z = s.find('\0');
        return z == std::string_view::npos ? s : s.substr(0, z);
    }

private:
    // Growing: each write appends to the array. Direct (a whole message): the array is sized
    // ahead and written through cur_/end_, and cut to what was written at the end.
    enum class Mode { Growing, Direct };

    void put(const void *bytes, std::size_t n) {
        if (mode_ == Mode::Direct) [[likely]] {
            if (static_cast<std::size_t>(end_ - cur_) < n) [[unlikely]]
                grow(n);
            std::memcpy(cur_, bytes, n);
            cur_ += n;
        } else {
            data_->append(static_cast<const char *>(bytes), static_cast<qsizetype>(n));
        }
    }
    void grow(std::size_t n);
    // The entry writers take the position and give the one after what they wrote; cur_ is
    // stale in between (nothing else may write meanwhile).
    char *room(char *p, std::size_t n) {
        if (static_cast<std::size_t>(end_ - p) >= n) [[likely]]
            return p;
        return roomSlow(p, n);
    }
    char *roomSlow(char *p, std::size_t n);
    inline char *putEntriesInline(char *p, const IPPValue &value, std::string_view name);
    char *putEntries(char *p, const IPPValue &value, std::string_view name);
    char *putCompound(char *p, const IPPValue &value, std::string_view name);
    char *putMap(char *p, const IPPMap &map, std::string_view name);
    char *putVirtual(char *p, const IPPValue &value, std::string_view name);
    // Runs `write` (position in, position out) in Direct mode, switching a Growing archiver to
    // it for the while.
    template <typename F>
    void writeDirect(F &&write);
    char *reserveSlow(std::size_t n);
    void commitGrowing(char *end);

    Mode mode_;
    QByteArray *data_ = nullptr;
    char *cur_ = nullptr;
    char *end_ = nullptr;
    IPPTextEncoding encoding_;
};

} // namespace pravon
