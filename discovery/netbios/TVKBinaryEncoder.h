// Writes big-endian fields into a growing byte buffer (the NetBIOS name service's wire format).
// A plain value; one thread at a time.
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstdint>

namespace pravon {

class TVKBinaryEncoder {
public:
    void encodeUnsignedByte(std::uint8_t value) { mutableData_.append(char(value)); }
    void encodeUnsignedShort(std::uint16_t value) { appendBigEndian(value); }
    void encodeUnsignedInteger(std::uint32_t value) { appendBigEndian(value); }
    void encodeData(const QByteArray &data) { mutableData_.append(data); }
    // A copy of the bytes written so far.
    QByteArray data() const { return mutableData_; }

private:
    template <typename T>
    void appendBigEndian(T value) {
        char bytes[sizeof(T)];
        qToBigEndian(value, bytes);
        mutableData_.append(bytes, sizeof(T));
    }

    QByteArray mutableData_;
};

} // namespace pravon
