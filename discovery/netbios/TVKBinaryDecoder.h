// Reads big-endian fields from a byte buffer without ever reading past its end: a read that asks
// for more bytes than are left sets the overflow flag (never cleared), copies nothing and yields
// zero (or nullopt); every later read does the same, so a caller may read a whole header and
// test the flag once. A plain value; one thread at a time.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace pravon {

class TVKBinaryDecoder {
public:
    explicit TVKBinaryDecoder(QByteArray data) : data_(std::move(data)) {}

    // Copies `length` bytes to `destination` and advances, or sets the overflow flag.
    void readBytes(void *destination, qint64 length);
    std::uint8_t readUnsignedByte();
    std::uint16_t readUnsignedShort();
    std::uint32_t readUnsignedInteger();
    std::optional<QByteArray> readDataOfLength(qint64 length);

    qint64 bytesLeft() const { return qint64(data_.size()) - offset_; }
    // The bytes from the offset on.
    QByteArray bytes() const { return data_.mid(offset_); }
    // No overflow and nothing left.
    bool isDecoded() const { return !overflowOccured_ && bytesLeft() == 0; }
    bool overflowOccured() const { return overflowOccured_; }
    qint64 offset() const { return offset_; }
    const QByteArray &data() const { return data_; }

private:
    // Whether `length` more bytes can be read; sets the flag when not.
    bool take(qint64 length);

    QByteArray data_;
    qint64 offset_ = 0;
    bool overflowOccured_ = false;
};

} // namespace pravon
