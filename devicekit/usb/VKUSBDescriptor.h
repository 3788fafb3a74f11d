// The base of the USB descriptor value classes: each answers its standard descriptor type.
// Multi-byte fields of USB descriptors are little-endian. Immutable once built; any thread.
#pragma once

#include <QByteArrayView>
#include <cstdint>

namespace pravon {

class VKUSBDescriptor {
public:
    virtual ~VKUSBDescriptor() = default;
    virtual std::uint8_t descriptorType() const = 0;

protected:
    // The byte at the offset, 0 beyond the end.
    static std::uint8_t byteAt(QByteArrayView bytes, qsizetype offset) {
        return offset < bytes.size() ? std::uint8_t(bytes[offset]) : 0;
    }
    static std::uint16_t le16At(QByteArrayView bytes, qsizetype offset) {
        return std::uint16_t(byteAt(bytes, offset) | (byteAt(bytes, offset + 1) << 8));
    }
};

} // namespace pravon
