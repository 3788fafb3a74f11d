// Reads IPP bytes from a file descriptor, one read(2) per request. Does not own or close the
// descriptor. Used by one thread for one message.
#pragma once

#include "ipp/IPPBytesReader.h"

namespace pravon {

class IPPFileHandleReader : public IPPBytesReader {
public:
    explicit IPPFileHandleReader(int fd) : fd_(fd) {}
    qint64 readData(uint8_t *destination, qint64 length) override;

private:
    int fd_;
};

} // namespace pravon
