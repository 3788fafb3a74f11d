// Reads the binary IPP form from an IPPBytesReader: the primitives (byte, 16- and 32-bit
// big-endian integers, counted fields, strings in a text encoding), values, attributes and the
// attribute stream of a message. Every count is checked against the bytes present (in memory) or
// delivered (by a stream) before it is used; a short read, a bad count or a limit passed raises
// IPPDecodeError, which the message's decoding turns into an error value. In-memory input is
// read in place, without copying. Used by one thread for one message; does not own the reader.
#pragma once

#include "ipp/IPPBytesReader.h"
#include "ipp/IPPDecodeError.h"
#include "ipp/IPPTextEncoding.h"
#include "ipp/IPPValue.h"
#include "ipp/IPPValuePool.h"

#include <QtEndian>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pravon {

class IPPAttribute;
class IPPAttributeGroup;

class IPPUnarchiver {
public:
    explicit IPPUnarchiver(IPPBytesReader &reader);
    ~IPPUnarchiver();

    int currentTag() const { return currentTag_; }
    void setCurrentTag(int tag) { currentTag_ = tag; }
    // True once the end-of-attributes tag has been read.
    bool isAtEnd() const { return currentTag_ == IPPTag::EndOfAttributes; }

    const IPPTextEncoding &naturalLanguageEncoding() const { return encoding_; }
    // Text read after this in `encoding` (values pooled so far are not reused).
    void setNaturalLanguageEncoding(const IPPTextEncoding &encoding);
    // An IANA charset name becomes the text encoding; an unknown name gives UTF-8.
    void installCharsetArrived(std::string_view charsetName);
    // The values read so far, which equal values read later share (see IPPValuePool).
    IPPValuePool &valuePool() { return pool_; }

    // Exactly `length` bytes, valid until the next read; raises on a short read.
    const uint8_t *readData(std::size_t length);
    uint8_t decodeByte() { return *readData(1); }
    uint16_t decodeUInt16() { return qFromBigEndian<uint16_t>(readData(2)); }
    int16_t decodeInt16() { return static_cast<int16_t>(decodeUInt16()); }
    int32_t decodeInt32() { return qFromBigEndian<int32_t>(readData(4)); }
    // A counted field: a signed 16-bit count, then that many bytes (valid until the next read).
    // A negative count raises; a count of 0 gives an empty view.
    std::string_view decodeBytes();
    // Skips a counted field.
    void skipField() { decodeBytes(); }
    // A counted field as a string in `encoding`; nullopt for a count of 0 or invalid bytes.
    std::optional<std::string> decodeStringUsingEncoding(const IPPTextEncoding &encoding);
    // In the natural-language encoding; missing or invalid becomes "".
    std::string decodeNaturalLanguageString();

    // Reads one tag byte and makes it the current tag.
    int decodeIPPTag();
    // The value of the current tag.
    IPPValuePtr decodeIPPValue();
    // A name (count 0: none) and the value of the current tag.
    IPPAttribute decodeIPPAttribute(bool &hasName);
    // The attribute stream of a message, up to and including the end-of-attributes tag. Tag 0x00,
    // an additional value (empty name) without a named attribute before it in the same group, and
    // an additional value whose tag cannot share a set with the attribute's first value raise.
    std::vector<std::shared_ptr<IPPAttributeGroup>> decodeIPPGroups();

    // Nesting of collections; raises past IPPLimits::kMaxCollectionDepth.
    void enterCollection();
    void leaveCollection() { --depth_; }
    // Counts one decoded value; raises past IPPLimits::kMaxValuesPerMessage.
    void countValue();

    // Whether a value of tag `further` may follow one of tag `first` in one set of values: the
    // same tag, text-like tags among themselves (with a tag without a type among them, the
    // reserved 0x43, kept opaque), integer and rangeOfInteger.
    static bool valueTagsMayShareASet(int first, int further);
    // Raises when they may not.
    static void checkAdditionalValueTag(int first, int further);

    // Raises IPPDecodeError with the reason.
    [[noreturn]] static void fail(const QString &reason);

private:
    IPPBytesReader &reader_;
    std::span<const uint8_t> memory_;
    bool inMemory_ = false;
    std::size_t memoryPos_ = 0;
    std::string cache_;
    int currentTag_ = 0;
    int depth_ = 0;
    std::size_t values_ = 0;
    IPPTextEncoding encoding_;
    IPPValuePool pool_;
};

} // namespace pravon
