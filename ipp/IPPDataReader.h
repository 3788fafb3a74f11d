// Reads IPP bytes from memory: either a QByteArray it shares or a view the caller keeps alive.
// Used by one thread for one message.
#pragma once

#include "ipp/IPPBytesReader.h"

namespace pravon {

class IPPDataReader : public IPPBytesReader {
public:
    explicit IPPDataReader(QByteArray data);
    explicit IPPDataReader(QByteArrayView bytes);

    qint64 readData(uint8_t *destination, qint64 length) override;
    bool contiguous(std::span<const uint8_t> &remaining) override;
    void advance(qint64 count) override;

private:
    QByteArray data_;
    const uint8_t *pos_ = nullptr;
    const uint8_t *end_ = nullptr;
};

} // namespace pravon
