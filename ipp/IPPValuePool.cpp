#include "ipp/IPPValuePool.h"

#include <algorithm>
#include <functional>
#include <cstring>

namespace pravon {

namespace {
// Mixes one word into a running hash (the 64-bit finaliser of a common mixing function).
inline uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

inline uint64_t pointerWord(const void *p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}
} // namespace

uint64_t IPPValuePool::hashField(int tag, std::string_view field) {
    // Words of the field (the last one overlapping the one before), mixed with the tag and the
    // length; most fields are short.
    const char *p = field.data();
    std::size_t n = field.size();
    uint64_t h = static_cast<uint64_t>(tag) << 32 | n;
    uint64_t w = 0;
    if (n >= 8) {
        for (; n > 8; n -= 8, p += 8) {
            std::memcpy(&w, p, 8);
            h = mix(h, w);
        }
        std::memcpy(&w, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = static_cast<uint64_t>(a) << 32 | b;
    } else if (n > 0) {
        w = static_cast<uint64_t>(static_cast<uint8_t>(p[0])) << 16 |
            static_cast<uint64_t>(static_cast<uint8_t>(p[n / 2])) << 8 | static_cast<uint8_t>(p[n - 1]);
    }
    return mix(h, w);
}

void IPPValuePool::put(Slot &slot, uint64_t hash, uint32_t kl, uint32_t keyOffset, IPPValuePtr value) {
    slot.hash = hash;
    slot.kindAndLength = kl;
    slot.keyOffset = keyOffset;
    slot.value = std::move(value);
    if (++used_ * 2 > slots_.size())
        grow();
}

void IPPValuePool::reserve(std::size_t values) {
    std::size_t size = kFirstSlots;
    while (size < kMaxReservedSlots && size < values * 2)
        size *= 2;
    if (size > slots_.size())
        rehash(size);
}

void IPPValuePool::grow() {
    rehash(slots_.empty() ? kFirstSlots : slots_.size() * 2);
}

void IPPValuePool::rehash(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(size);
    const std::size_t mask = slots_.size() - 1;
    for (Slot &s : old) {
        if (!s.value)
            continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].value)
            i = (i + 1) & mask;
        slots_[i] = std::move(s);
    }
}

void IPPValuePool::readInPlace(std::span<const uint8_t> input) {
    // Offsets into it are 32-bit.
    if (input.size() > UINT32_MAX || !keys_.empty())
        return;
    input_ = reinterpret_cast<const char *>(input.data());
    inputSize_ = input.size();
}

void IPPValuePool::clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
    keys_.clear();
}

IPPValuePtr IPPValuePool::array(std::vector<IPPValuePtr> &&values) {
    uint64_t hash = values.size();
    for (const IPPValuePtr &v : values)
        hash = mix(hash, pointerWord(v.get()));
    const uint32_t kl = kindAndLength(kArrayKind, values.size());
    // The same element objects (shared pointers compare by address).
    Slot &slot = find(hash, kl, [&](const Slot &s) { return static_cast<const IPPArray &>(*s.value).values() == values; });
    if (slot.value)
        return slot.value;
    IPPValuePtr value = std::make_shared<const IPPArray>(std::move(values));
    put(slot, hash, kl, 0, value);
    return value;
}

IPPValuePtr IPPValuePool::collection(IPPMapMembers &&members) {
    uint64_t hash = members.size();
    for (const auto &[name, value] : members)
        hash = mix(mix(hash, std::hash<std::string>()(name)), pointerWord(value.get()));
    const uint32_t kl = kindAndLength(kMapKind, members.size());
    // The same names with the same member objects, in the same order.
    Slot &slot = find(hash, kl, [&](const Slot &s) { return static_cast<const IPPMap &>(*s.value).members() == members; });
    if (slot.value)
        return slot.value;
    IPPValuePtr value = std::make_shared<const IPPMap>(std::move(members));
    put(slot, hash, kl, 0, value);
    return value;
}

} // namespace pravon
