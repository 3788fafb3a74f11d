// The dateTime value: a moment kept as whole seconds since 1970 UTC in 64 bits, so that dates
// after January 2038 are written and read correctly; on the wire the 11-byte RFC 2579 form,
// written in UTC. Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPDateTime final : public IPPValue {
public:
    static constexpr int kTag = IPPTag::DateTime;
    explicit IPPDateTime(qint64 secondsSince1970) : IPPValue(WireForm::Virtual, kTag), seconds_(secondsSince1970) {}

    qint64 secondsSince1970() const { return seconds_; }
    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("dateTime"); }
    QVariant objectValue() const override { return QVariant(*dateTimeValue()); }
    // "yyyy-MM-dd HH:mm:ss +0000"
    QString stringValue() const override;
    qint64 intValue() const override { return seconds_; }
    std::optional<QDateTime> dateTimeValue() const override;
    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override { return std::hash<qint64>()(seconds_); }
    QString description() const override { return describeObject(stringValue()); }
    void encodeField(IPPArchiver &archiver) const override;
    // From a value field's bytes; raises IPPDecodeError on a wrong length.
    static IPPValuePtr decode(std::string_view field);

    // Calendar arithmetic in 64 bits (proleptic Gregorian, UTC).
    static qint64 daysFromCivil(qint64 year, qint64 month, qint64 day);
    static void civilFromDays(qint64 days, qint64 &year, int &month, int &day);

private:
    qint64 seconds_;
};

} // namespace pravon
