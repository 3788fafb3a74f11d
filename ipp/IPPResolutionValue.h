// The resolution value: cross-feed and feed resolution with their unit (per inch or per
// centimetre). Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPResolutionValue final : public IPPValue {
public:
    static constexpr int kTag = IPPTag::Resolution;
    IPPResolutionValue(qint32 crossFeed, qint32 feed, bool inches)
        : IPPValue(WireForm::Virtual, kTag), cross_(crossFeed), feed_(feed), inches_(inches) {}

    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("resolution"); }
    // QSizeF in dots per inch (a per-centimetre value multiplied by 2.54).
    QVariant objectValue() const override;
    // "%ux%u" and "dpi" or "dpc".
    QString stringValue() const override;
    QSize resolutionValue() const override { return {cross_, feed_}; }
    bool unitsAreInches() const override { return inches_; }
    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override { return std::hash<qint64>()((qint64(cross_) << 32) ^ feed_) + inches_; }
    QString description() const override { return describeObject(stringValue()); }
    void encodeField(IPPArchiver &archiver) const override;
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override;
    // From a value field's bytes; raises IPPDecodeError on a wrong length.
    static IPPValuePtr decode(std::string_view field);

private:
    qint32 cross_, feed_;
    bool inches_;
};

} // namespace pravon
