// The source of bytes from which an IPP message is decoded: memory, a QIODevice or a file
// descriptor. A reader delivers what it has without guessing at message boundaries; the
// unarchiver asks for exactly the bytes it needs, so that whatever follows a message in a stream
// (document data such as a PPD) stays unread. Used by one thread for one message.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <span>

class QIODevice;

namespace pravon {

class IPPBytesReader {
public:
    virtual ~IPPBytesReader() = default;

    // Copies up to `length` bytes into `destination`; gives the count delivered (0 at the end,
    // negative on error).
    virtual qint64 readData(uint8_t *destination, qint64 length) = 0;

    // The bytes not yet read, when the reader holds them in memory (the unarchiver then reads
    // them in place); empty otherwise.
    virtual bool contiguous(std::span<const uint8_t> &remaining) { return false; }
    // Tells an in-memory reader how many of those bytes were consumed in place.
    virtual void advance(qint64 count) {}

    // No reader for empty data. The data is shared, not copied.
    static std::unique_ptr<IPPBytesReader> readerWithData(const QByteArray &data);
    // A reader over bytes the caller keeps alive while decoding; none for empty data.
    static std::unique_ptr<IPPBytesReader> readerWithBytes(QByteArrayView bytes);
    // One read of the device per request; the device must be open.
    static std::unique_ptr<IPPBytesReader> readerWithStream(QIODevice *stream);
    // One read(2) per request on the descriptor; none for a negative descriptor.
    static std::unique_ptr<IPPBytesReader> readerWithFileHandle(int fd);
};

} // namespace pravon
