// Reads IPP bytes from an open QIODevice, one device read per request. Decoding needs each
// request delivered whole, so use it on devices that hold the bytes already (a buffer, a file).
// Used by one thread for one message; does not own the device.
#pragma once

#include "ipp/IPPBytesReader.h"

namespace pravon {

class IPPStreamReader : public IPPBytesReader {
public:
    explicit IPPStreamReader(QIODevice *stream) : stream_(stream) {}
    qint64 readData(uint8_t *destination, qint64 length) override;

private:
    QIODevice *stream_;
};

} // namespace pravon
