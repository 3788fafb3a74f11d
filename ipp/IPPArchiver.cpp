#include "ipp/IPPArchiver.h"

#include "ipp/IPPAttribute.h"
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

namespace {

// Copies n bytes; short runs (most names and values) by a few overlapping word moves instead of
// a library call.
[[gnu::always_inline]] inline char *copyBytes(char *d, const char *s, std::size_t n) {
    if (n <= 16) {
        if (n >= 8) {
            uint64_t a, b;
            std::memcpy(&a, s, 8);
            std::memcpy(&b, s + n - 8, 8);
            std::memcpy(d, &a, 8);
            std::memcpy(d + n - 8, &b, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, s, 4);
            std::memcpy(&b, s + n - 4, 4);
            std::memcpy(d, &a, 4);
            std::memcpy(d + n - 4, &b, 4);
        } else if (n > 0) {
            d[0] = s[0];
            d[n / 2] = s[n / 2];
            d[n - 1] = s[n - 1];
        }
    } else if (n <= 32) {
        char a[16], b[16];
        std::memcpy(a, s, 16);
        std::memcpy(b, s + n - 16, 16);
        std::memcpy(d, a, 16);
        std::memcpy(d + n - 16, b, 16);
    } else {
        std::memcpy(d, s, n);
    }
    return d + n;
}

// The tag and the name as a counted field.
[[gnu::always_inline]] inline char *putHead(char *p, uint8_t tag, std::string_view name) {
    p = IPPArchiver::put8(p, tag);
    p = IPPArchiver::put16(p, static_cast<uint16_t>(name.size()));
    return copyBytes(p, name.data(), name.size());
}

// How far ahead value objects are fetched, and how far ahead what they point to.
constexpr std::size_t kFetchAhead = 24;
constexpr std::size_t kLookAhead = 12;

// Fetches the block a value points to: a string's bytes (when not kept inside the value) or an
// array's list of elements.
inline void prefetchInside(const IPPValue &value) {
    switch (value.wireForm()) {
    case IPPValue::WireForm::Bytes:
    case IPPValue::WireForm::Text:
        __builtin_prefetch(static_cast<const IPPStringValue &>(value).bytes().data());
        break;
    case IPPValue::WireForm::Array:
        __builtin_prefetch(static_cast<const IPPArray &>(value).values().data());
        break;
    default:
        break;
    }
}

// Fetches the first elements of an array (whose list prefetchInside fetched).
inline void prefetchElements(const IPPValue &value) {
    if (value.wireForm() != IPPValue::WireForm::Array)
        return;
    const std::vector<IPPValuePtr> &values = static_cast<const IPPArray &>(value).values();
    for (std::size_t i = 0; i < std::min(values.size(), kFetchAhead); ++i)
        __builtin_prefetch(values[i].get());
}

const IPPValue &rootValue() {
    static const IPPValuePtr root = IPPValue::defaultValue();
    return *root;
}

} // namespace

char *IPPArchiver::roomSlow(char *p, std::size_t n) {
    cur_ = p;
    grow(n);
    return cur_;
}

char *IPPArchiver::putVirtual(char *p, const IPPValue &value, std::string_view name) {
    cur_ = p;
    value.encodeWithName(*this, name);
    return cur_;
}

// The forms of single values inline; arrays, collections and the rest out of line.
[[gnu::always_inline]] inline char *IPPArchiver::putEntriesInline(char *p, const IPPValue &value, std::string_view name) {
    using Form = IPPValue::WireForm;
    const Form form = value.wireForm();
    if (form == Form::Bytes || (form == Form::Text && encoding_.isUTF8())) {
        // For text in UTF-8 the kept bytes are the converted ones. The count is the low 16 bits
        // of the length; all the bytes follow (as encodeBytes writes them).
        const std::string &bytes = static_cast<const IPPStringValue &>(value).bytes();
        p = room(p, 5 + name.size() + bytes.size());
        p = putHead(p, value.wireTag(), name);
        p = put16(p, static_cast<uint16_t>(bytes.size()));
        return copyBytes(p, bytes.data(), bytes.size());
    }
    if (form == Form::Int32) {
        p = room(p, 9 + name.size());
        p = putHead(p, value.wireTag(), name);
        p = put16(p, 4);
        return put32(p, static_cast<uint32_t>(static_cast<const IPPNumberValue &>(value).rawValue()));
    }
    if (form == Form::Empty) {
        p = room(p, 5 + name.size());
        p = putHead(p, value.wireTag(), name);
        return put16(p, 0);
    }
    if (form == Form::Boolean) {
        p = room(p, 6 + name.size());
        p = putHead(p, value.wireTag(), name);
        p = put16(p, 1);
        return put8(p, static_cast<const IPPNumberValue &>(value).rawValue() ? 1 : 0);
    }
    return putCompound(p, value, name);
}

char *IPPArchiver::putEntries(char *p, const IPPValue &value, std::string_view name) {
    return putEntriesInline(p, value, name);
}

char *IPPArchiver::putCompound(char *p, const IPPValue &value, std::string_view name) {
    switch (value.wireForm()) {
    case IPPValue::WireForm::Array: {
        // Memory-bound for large messages: elements are fetched a few places ahead, and the
        // bytes of an element nearer ahead (see prefetchInside).
        const std::vector<IPPValuePtr> &values = static_cast<const IPPArray &>(value).values();
        const std::size_t n = values.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kFetchAhead < n)
                __builtin_prefetch(values[i + kFetchAhead].get());
            if (i + kLookAhead < n)
                prefetchInside(*values[i + kLookAhead]);
            p = putEntriesInline(p, *values[i], i == 0 ? name : std::string_view());
        }
        return p;
    }
    case IPPValue::WireForm::Map:
        return putMap(p, static_cast<const IPPMap &>(value), name);
    default:
        return putVirtual(p, value, name);
    }
}

char *IPPArchiver::putMap(char *p, const IPPMap &map, std::string_view name) {
    p = room(p, 5 + name.size());
    p = putHead(p, map.wireTag(), name);
    p = put16(p, 0);
    for (const auto &[memberName, memberValue] : map.members()) {
        // The member's name is the value of a nameless memberAttrName entry.
        p = room(p, 5 + memberName.size());
        p = putHead(p, IPPTag::MemberAttrName, {});
        p = put16(p, static_cast<uint16_t>(memberName.size()));
        p = copyBytes(p, memberName.data(), memberName.size());
        p = putEntries(p, *memberValue, {});
    }
    p = room(p, 5);
    p = putHead(p, IPPTag::EndCollection, {});
    return put16(p, 0);
}

template <typename F>
void IPPArchiver::writeDirect(F &&write) {
    if (mode_ == Mode::Direct) {
        cur_ = write(cur_);
        return;
    }
    // Growing: straight into room made after the array's bytes, then cut to what was written.
    const qsizetype used = data_->size();
    sizeExactly(*data_, used + 256);
    mode_ = Mode::Direct;
    cur_ = data_->data() + used;
    end_ = data_->data() + data_->size();
    try {
        cur_ = write(cur_);
    } catch (...) {
        mode_ = Mode::Growing;
        data_->resize(used);
        throw;
    }
    mode_ = Mode::Growing;
    data_->resize(cur_ - data_->constData());
}

void IPPArchiver::encodeAttributes(const IPPAttribute *attributes, std::size_t count) {
    writeDirect([&](char *p) {
        // Large groups are memory-bound: each attribute's name, value, array of elements and
        // string bytes live in their own heap blocks. They are fetched in stages ahead of the
        // attribute written: the name and the value object, then what the value points to,
        // then the first elements of an array.
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kFetchAhead < count) {
                const IPPAttribute &next = attributes[i + kFetchAhead];
                __builtin_prefetch(next.nameBytes().data());
                __builtin_prefetch(next.value().get());
            }
            if (i + kLookAhead < count)
                if (const IPPValue *v = attributes[i + kLookAhead].value().get())
                    prefetchInside(*v);
            if (i + 1 < count)
                if (const IPPValue *v = attributes[i + 1].value().get())
                    prefetchElements(*v);
            const IPPAttribute &a = attributes[i];
            const IPPValue *v = a.value().get();
            p = putEntriesInline(p, v ? *v : rootValue(), a.nameBytes());
        }
        return p;
    });
}

void IPPArchiver::encodeEntries(const IPPValue &value, std::string_view name) {
    writeDirect([&](char *p) { return putEntries(p, value, name); });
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
