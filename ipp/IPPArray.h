// The values of a multi-valued attribute (or collection member): a non-empty list of values.
// It has no tag of its own and reports that of its last element. On the wire every element is
// written with its own tag, the first under the attribute's name and the others with an empty
// name, so that a list of mixed syntaxes (integer and rangeOfInteger, keyword and name) is
// written back as read. Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPArray final : public IPPValue {
public:
    // `values` must not be empty.
    explicit IPPArray(std::vector<IPPValuePtr> values)
        : IPPValue(WireForm::Array, 0), values_(std::move(values)) {}

    const std::vector<IPPValuePtr> &values() const { return values_; }
    int tag() const override { return values_.back()->tag(); }
    QString syntaxName() const override { return values_.back()->syntaxName(); }
    // The elements' object values (a missing one as the null object).
    QVariant objectValue() const override;
    const std::vector<IPPValuePtr> *arrayValue() const override { return &values_; }
    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override;
    // "(%@) of %@"
    QString description() const override;
    void encodeField(IPPArchiver &archiver) const override;
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override;

private:
    std::vector<IPPValuePtr> values_;
};

} // namespace pravon
