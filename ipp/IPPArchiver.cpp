#include "ipp/IPPArchiver.h"

#include "ipp/IPPMessage.h"

#include <algorithm>

namespace pravon {

void IPPArchiver::encodeString(std::string_view utf8, const IPPTextEncoding &encoding) {
    utf8 = cutAtZero(utf8);
    if (encoding.isUTF8()) {
        encodeBytes(utf8);
        return;
    }
    if (encoding.kind() == IPPTextEncoding::Kind::ASCII) {
        encodeBytes(IPPTextEncoding::isASCII(utf8) ? utf8 : std::string_view());
        return;
    }
    std::string converted;
    if (!encoding.fromUTF8(utf8, converted))
        converted.clear();
    encodeBytes(converted);
}

namespace {
// Resizes to `size` with a block of exactly that capacity when it must grow (a plain resize adds
// a growth margin, which then varies the block size from one message to the next and defeats
// the allocator's reuse of the previous message's block).
void sizeExactly(QByteArray &data, qsizetype size) {
    if (data.capacity() < size)
        data.reserve(size);
    data.resize(size);
}
} // namespace

void IPPArchiver::grow(std::size_t n) {
    // Doubling, by realloc: large blocks grow in place.
    char *base = data_->data();
    const qsizetype used = cur_ - base;
    qsizetype size = std::max<qsizetype>(data_->size(), 1024);
    while (size - used < static_cast<qsizetype>(n))
        size *= 2;
    sizeExactly(*data_, size);
    cur_ = data_->data() + used;
    end_ = data_->data() + data_->size();
}

char *IPPArchiver::reserveSlow(std::size_t n) {
    if (mode_ == Mode::Direct) {
        grow(n);
        return cur_;
    }
    // Straight into the caller's array, which stays whole after every commit.
    const qsizetype used = data_->size();
    data_->resize(used + static_cast<qsizetype>(n));
    return data_->data() + used;
}

void IPPArchiver::commitGrowing(char *end) {
    if (!end) // reserve(0) gave no position
        return;
    data_->resize(end - data_->constData());
}

void IPPArchiver::encodeRootObject(const IPPMessage &message) {
    // Messages written by one thread tend to be alike (the same requests, the same answers):
    // the array is first sized for the last one, bounded, so that it seldom grows while written.
    static constexpr qsizetype kFirstSize = 4096;
    static constexpr qsizetype kHintAtMost = 8 << 20;
    thread_local qsizetype lastSize = kFirstSize;
    const qsizetype start = data_->size();
    sizeExactly(*data_, start + std::max(lastSize, kFirstSize));
    IPPArchiver writer(*data_);
    writer.mode_ = Mode::Direct;
    writer.encoding_ = encoding_;
    writer.cur_ = data_->data() + start;
    writer.end_ = data_->data() + data_->size();
    try {
        message.encodeWithCoder(writer);
    } catch (...) {
        data_->resize(start);
        throw;
    }
    const qsizetype written = writer.cur_ - (data_->constData() + start);
    data_->resize(start + written);
    // Room left over beyond an eighth is given back (a shrinking realloc, in place).
    if (data_->capacity() - data_->size() > data_->size() / 8)
        data_->squeeze();
    lastSize = std::min(written, kHintAtMost);
    encoding_ = writer.encoding_;
}

void IPPArchiver::encodeConverted(std::string_view utf8, const IPPTextEncoding &encoding) {
    if (encoding.isUTF8()) {
        encodeBytes(utf8);
        return;
    }
    std::string converted;
    if (!encoding.fromUTF8(utf8, converted))
        converted.clear();
    encodeBytes(converted);
}

} // namespace pravon
