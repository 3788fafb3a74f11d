// The values read from one message, pooled: a value field read again (the same tag and the same
// bytes) gives the value made the first time, and a set of values or a collection whose members
// are the same pooled values gives the one made the first time. Values are immutable, so sharing
// changes nothing a reader sees (equality, object values, the bytes written back); an answer
// listing many queues repeats most of its values and keeps one copy of each, which also keeps
// the values a writer walks few and close together. Owned by the IPPUnarchiver of one message
// and dropped with it; one thread.
#pragma once

#include "ipp/IPPValue.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pravon {

class IPPValuePool {
public:
    // Fields longer than this are not pooled (long text is seldom repeated): the kept copies of
    // the pooled fields' bytes stay below this times the message's count of values.
    static constexpr std::size_t kMaxPooledFieldLength = 1024;

    // The value of a field of `tag` with the bytes `field`: the pooled one, or make() (which
    // may raise), pooled. The bytes must decide the value alone, given the pool is cleared
    // whenever anything else that decides it (the text encoding) changes.
    template <typename Make>
    IPPValuePtr field(int tag, std::string_view field, Make &&make);
    // An IPPArray of `values` (at least one), shared with one of the same element objects.
    IPPValuePtr array(std::vector<IPPValuePtr> &&values);
    // An IPPMap of `members` (names unique, no null values), shared with one of the same names
    // and member objects in the same order.
    IPPValuePtr collection(IPPMapMembers &&members);
    // Fields are read in place from `input`, which outlives the pool: their bytes are then not
    // copied (a field elsewhere is not pooled). Without it, the pooled fields' bytes are copied.
    void readInPlace(std::span<const uint8_t> input);
    // Forgets every pooled value (the values themselves live on with their holders).
    void clear();
    // Makes room for about `values` distinct values ahead (a hint, from the message's size;
    // bounded so that a large message of few distinct values does not get a large table).
    void reserve(std::size_t values);

private:
    // Kinds beyond the value tags (which are below 0x100).
    static constexpr uint32_t kArrayKind = 0x100, kMapKind = 0x101;
    struct Slot {
        uint64_t hash = 0;
        uint32_t keyOffset = 0;
            // The kind (a value tag, kArrayKind or kMapKind) above the key's length (a field's bytes,
        // or a set's or collection's members, cut to 16 bits).
        uint32_t kindAndLength = 0;
        IPPValuePtr value; // null: empty slot
    };
    static uint32_t kindAndLength(uint32_t kind, std::size_t length) {
        return kind << 16 | static_cast<uint32_t>(length & 0xFFFF);
    }
    static uint64_t hashField(int tag, std::string_view field);
    // The slot holding an entry that `same` accepts, or the empty slot where it would go.
    template <typename Same>
    Slot &find(uint64_t hash, uint32_t kindAndLength, Same &&same);
    // Stores `value` in the empty slot `slot`; grows the table past half full.
    void put(Slot &slot, uint64_t hash, uint32_t kindAndLength, uint32_t keyOffset, IPPValuePtr value);
    void grow();
    void rehash(std::size_t size);

    static constexpr std::size_t kFirstSlots = 64, kMaxReservedSlots = 2048;
    std::vector<Slot> slots_; // a power of two in size once anything is pooled
    std::size_t used_ = 0;
    std::string keys_; // the bytes of the pooled fields, one after the other (not read in place)
    const char *input_ = nullptr; // the input read in place, where keys are then found
    std::size_t inputSize_ = 0;
};

template <typename Same>
IPPValuePool::Slot &IPPValuePool::find(uint64_t hash, uint32_t kl, Same &&same) {
    if (slots_.empty())
        grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &s = slots_[i];
        if (!s.value || (s.hash == hash && s.kindAndLength == kl && same(s)))
            return s;
    }
}

template <typename Make>
IPPValuePtr IPPValuePool::field(int tag, std::string_view field, Make &&make) {
    if (field.size() > kMaxPooledFieldLength)
        return make();
    uint32_t offset = 0;
    if (input_ && !field.empty()) {
        const auto at = reinterpret_cast<uintptr_t>(field.data()) - reinterpret_cast<uintptr_t>(input_);
        if (at > inputSize_ || field.size() > inputSize_ - at)
            return make();
        offset = static_cast<uint32_t>(at);
    }
    const char *keys = input_ ? input_ : keys_.data();
    const uint64_t hash = hashField(tag, field);
    const uint32_t kl = kindAndLength(static_cast<uint32_t>(tag), field.size());
    Slot &slot = find(hash, kl, [&](const Slot &s) {
        return field.empty() || std::memcmp(keys + s.keyOffset, field.data(), field.size()) == 0;
    });
    if (slot.value)
        return slot.value;
    IPPValuePtr value = make();
    if (!input_) {
        offset = static_cast<uint32_t>(keys_.size());
        keys_.append(field);
    }
    put(slot, hash, kl, offset, value);
    return value;
}

} // namespace pravon
