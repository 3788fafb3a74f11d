// The rangeOfInteger value: a lower and an upper bound, seen by callers as location and length.
// Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPRangeOfInteger final : public IPPValue {
public:
    static constexpr int kTag = IPPTag::RangeOfInteger;
    IPPRangeOfInteger(qint32 lower, qint32 upper)
        : IPPValue(WireForm::Virtual, kTag), lower_(lower), upper_(upper) {}

    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("rangeOfInteger"); }
    QVariant objectValue() const override { return QVariant::fromValue(rangeValue()); }
    // "{location, length}"
    QString stringValue() const override;
    IPPRange rangeValue() const override { return {lower_, qint64(upper_) - lower_ + 1}; }
    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override { return std::hash<qint64>()((qint64(lower_) << 32) ^ upper_); }
    QString description() const override { return describeObject(stringValue()); }
    void encodeField(IPPArchiver &archiver) const override;
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override;
    // From a value field's bytes; raises IPPDecodeError on a wrong length.
    static IPPValuePtr decode(std::string_view field);

private:
    qint32 lower_, upper_;
};

} // namespace pravon
