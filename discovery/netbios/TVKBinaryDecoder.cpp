/*
 * Each read goes through one bounds check, which either lets the offset advance by the whole
 * length or sets the flag and leaves the offset where it was.
 */
#include "discovery/netbios/TVKBinaryDecoder.h"

#include <QtEndian>
#include <cstring>

namespace pravon {

bool TVKBinaryDecoder::take(qint64 length) {
    if (overflowOccured_)
        return false;
    // Comparing with the bytes left, instead of adding `length` to the offset, leaves no sum that
    // a huge length could overflow.
    if (length < 0 || length > bytesLeft()) {
        overflowOccured_ = true;
        return false;
    }
    return true;
}

void TVKBinaryDecoder::readBytes(void *destination, qint64 length) {
    if (!take(length))
        return;
    // A zero-length read succeeds without touching `destination`, since memcpy requires valid
    // pointers even for no bytes.
    if (length > 0)
        std::memcpy(destination, data_.constData() + offset_, size_t(length));
    offset_ += length;
}

std::uint8_t TVKBinaryDecoder::readUnsignedByte() {
    unsigned char byte = 0;
    readBytes(&byte, 1);
    return overflowOccured_ ? 0 : byte;
}

std::uint16_t TVKBinaryDecoder::readUnsignedShort() {
    unsigned char bytes[2] = {};
    readBytes(bytes, 2);
    return overflowOccured_ ? 0 : qFromBigEndian<std::uint16_t>(bytes);
}

std::uint32_t TVKBinaryDecoder::readUnsignedInteger() {
    unsigned char bytes[4] = {};
    readBytes(bytes, 4);
    if (overflowOccured_)
        return 0;
    return qFromBigEndian<std::uint32_t>(bytes);
}

std::optional<QByteArray> TVKBinaryDecoder::readDataOfLength(qint64 length) {
    if (!take(length))
        return std::nullopt;
    QByteArray result = data_.mid(offset_, length);
    offset_ += length;
    return result;
}

} // namespace pravon
