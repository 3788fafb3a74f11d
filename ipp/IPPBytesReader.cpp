/*
 * Creates the reader that suits a source and implements reading for memory, devices and
 * descriptors. The memory reader moves one position forward, either by copying in readData or by
 * handing out its bytes through contiguous and then being told the count through advance. The
 * other two pass each request on and may deliver less than was asked for.
 */
#include "ipp/IPPBytesReader.h"

#include "ipp/IPPDataReader.h"
#include "ipp/IPPFileHandleReader.h"
#include "ipp/IPPStreamReader.h"

#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pravon {

std::unique_ptr<IPPBytesReader> IPPBytesReader::readerWithData(const QByteArray &data) {
    if (data.isEmpty())
        return nullptr;
    return std::make_unique<IPPDataReader>(data);
}

std::unique_ptr<IPPBytesReader> IPPBytesReader::readerWithBytes(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return nullptr;
    return std::make_unique<IPPDataReader>(bytes);
}

std::unique_ptr<IPPBytesReader> IPPBytesReader::readerWithStream(QIODevice *stream) {
    if (!stream)
        return nullptr;
    return std::make_unique<IPPStreamReader>(stream);
}

std::unique_ptr<IPPBytesReader> IPPBytesReader::readerWithFileHandle(int fd) {
    // Descriptor 0 is valid, so only negative numbers are refused.
    if (fd < 0)
        return nullptr;
    return std::make_unique<IPPFileHandleReader>(fd);
}

IPPDataReader::IPPDataReader(QByteArray data) : data_(std::move(data)) {
    // The position points into data_, which keeps the bytes alive and must not be modified
    // afterwards.
    pos_ = reinterpret_cast<const uint8_t *>(data_.constData());
    end_ = pos_ + data_.size();
}

IPPDataReader::IPPDataReader(QByteArrayView bytes) {
    pos_ = reinterpret_cast<const uint8_t *>(bytes.data());
    end_ = pos_ + bytes.size();
}

qint64 IPPDataReader::readData(uint8_t *destination, qint64 length) {
    const qint64 n = std::min<qint64>(length, end_ - pos_);
    if (n <= 0)
        return 0;
    std::memcpy(destination, pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

// Does not move the position: without a following advance, the same bytes would be delivered
// again.
bool IPPDataReader::contiguous(std::span<const uint8_t> &remaining) {
    remaining = std::span<const uint8_t>(pos_, static_cast<size_t>(end_ - pos_));
    return true;
}

void IPPDataReader::advance(qint64 count) {
    // Clamped so that the position neither moves back nor passes the end.
    pos_ += std::clamp<qint64>(count, 0, end_ - pos_);
}

qint64 IPPStreamReader::readData(uint8_t *destination, qint64 length) {
    return stream_->read(reinterpret_cast<char *>(destination), length);
}

qint64 IPPFileHandleReader::readData(uint8_t *destination, qint64 length) {
    ssize_t n;
    do {
        // A signal can interrupt the call before any byte arrives; that is retried, while other
        // errors are returned as a negative count.
        n = ::read(fd_, destination, static_cast<size_t>(length));
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace pravon
