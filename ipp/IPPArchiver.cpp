#include "IPPArchiver.h"

#include "IPPMessage.h"

#include <cstdlib>
#include <new>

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

// The thread's scratch buffer: grown by realloc (in place for large blocks), kept between
// messages so that encoding does not touch fresh memory each time; a very large one is let go.
struct IPPArchiver::Scratch {
    static constexpr std::size_t kKeepAtMost = 4 << 20;
    char *data = nullptr;
    std::size_t capacity = 0;
    ~Scratch() { std::free(data); }
};

IPPArchiver::IPPArchiver(Scratch &scratch) : mode_(Mode::Scratch), scratch_(&scratch) {
    if (!scratch.data) {
        scratch.capacity = 16 * 1024;
        scratch.data = static_cast<char *>(std::malloc(scratch.capacity));
        if (!scratch.data)
            throw std::bad_alloc();
    }
    cur_ = scratch.data;
    end_ = scratch.data + scratch.capacity;
}

void IPPArchiver::grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(cur_ - scratch_->data);
    std::size_t capacity = scratch_->capacity * 2;
    while (capacity - used < n)
        capacity *= 2;
    char *data = static_cast<char *>(std::realloc(scratch_->data, capacity));
    if (!data)
        throw std::bad_alloc();
    scratch_->data = data;
    scratch_->capacity = capacity;
    cur_ = data + used;
    end_ = data + capacity;
}

char *IPPArchiver::reserveSlow(std::size_t n) {
    if (mode_ == Mode::Scratch) {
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
    thread_local Scratch scratch;
    IPPArchiver writer(scratch);
    writer.encoding_ = encoding_;
    message.encodeWithCoder(writer);
    data_->append(scratch.data, static_cast<qsizetype>(writer.cur_ - scratch.data));
    encoding_ = writer.encoding_;
    if (scratch.capacity > Scratch::kKeepAtMost) {
        std::free(scratch.data);
        scratch.data = nullptr;
        scratch.capacity = 0;
    }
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
