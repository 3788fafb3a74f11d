// The collection value: members by name, each an IPP value (a multi-valued member an IPPArray,
// a nested collection an IPPMap), in the order they were added or read. Decoding refuses
// collections nested deeper than IPPLimits::kMaxCollectionDepth. Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPMap final : public IPPValue {
public:
    static constexpr int kTag = IPPTag::BeginCollection;
    // A later member with the name of an earlier one replaces its value.
    explicit IPPMap(IPPMapMembers members);

    const IPPMapMembers &members() const { return members_; }
    IPPValuePtr member(std::string_view name) const;

    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("collection"); }
    // Name to the member's object value (members without one are left out).
    QVariant objectValue() const override;
    QString stringValue() const override;
    const IPPMapMembers *dictionaryRepresentationValue() const override { return &members_; }
    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override;
    // "{%@} of %@"
    QString description() const override;
    void encodeField(IPPArchiver &archiver) const override;
    static IPPValuePtr decode(IPPUnarchiver &unarchiver);

private:
    IPPMapMembers members_;
};

} // namespace pravon
