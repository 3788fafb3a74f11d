// Writes big-endian fields into a growing byte buffer (the NetBIOS name service's wire format).
// A plain value; one thread at a time.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace pravon {

class TVKBinaryEncoder {
public:
    void encodeUnsignedByte(std::uint8_t value) { mutableData_.append(char(value)); }
    void encodeUnsignedShort(std::uint16_t value) {
        encodeUnsignedByte(std::uint8_t(value >> 8));
        encodeUnsignedByte(std::uint8_t(value));
    }
    void encodeUnsignedInteger(std::uint32_t value) {
        encodeUnsignedShort(std::uint16_t(value >> 16));
        encodeUnsignedShort(std::uint16_t(value));
    }
    void encodeData(const QByteArray &data) { mutableData_.append(data); }
    // A copy of the bytes written so far.
    QByteArray data() const { return mutableData_; }

private:
    QByteArray mutableData_;
};

} // namespace pravon
