// A value of a tag no value type here is assigned to (a reserved or unassigned tag, an
// out-of-band tag yet to be registered, the extension tag 0x7F): kept as its tag and its value
// field's bytes as they came, so that a message holding one is still read, its other attributes
// used, and written back byte for byte. Callers skip it: it has no object value (like the root
// value) and no typed accessor answers for it. Under the extension tag the field begins with the
// 4-byte extended tag (RFC 8010, 3.5.2). Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

#include <string>

namespace pravon {

class IPPOpaqueValue final : public IPPValue {
public:
    // Whether a value of `tag` read from the wire is kept opaque: a value tag (0x10 to 0xFF) that
    // is neither a type of the catalog nor a delimiter of a collection (0x37, 0x4A).
    static bool isOpaqueTag(int tag);

    // `tag` must be one isOpaqueTag accepts; `bytes` the value field (at most a field's length).
    // Raises std::invalid_argument("Invalid parameter") otherwise, and for an extension value
    // whose field is not a valid extended tag followed by its value.
    IPPOpaqueValue(int tag, std::string bytes);
    // From a value field read off the wire; raises IPPDecodeError where the constructor raises.
    static IPPValuePtr decode(int tag, std::string_view field);

    int tag() const override { return tag_; }
    // "extension" for 0x7F, "default" for 0x11 (the name the registry reserves it under), else
    // "tag-0x" and the tag in two hexadecimal digits.
    QString syntaxName() const override;
    const std::string &bytes() const { return bytes_; }
    // The 32-bit tag an extension value names; nullopt for other tags.
    std::optional<quint32> extendedTag() const;

    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override;
    // "<N bytes> of <syntax name>"
    QString description() const override;
    void encodeField(IPPArchiver &archiver) const override;
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override;

    // Why an extension value's field is refused; empty when it is acceptable.
    static QString extensionFault(std::string_view field);

private:
    int tag_;
    std::string bytes_;
};

} // namespace pravon
