// The number values of IPP: integer, boolean and enum, each wrapping one 32-bit number (an enum
// reads it as unsigned). Immutable; any thread.
#pragma once

#include "ipp/IPPValue.h"

namespace pravon {

class IPPNumberValue : public IPPValue {
public:
    IPPNumberValue(qint32 value, WireForm form, int tag) : IPPValue(form, tag), value_(value) {}
    qint32 rawValue() const { return value_; }

    QVariant objectValue() const override { return QVariant(static_cast<int>(value_)); }
    QString stringValue() const override { return QString::number(intValue()); }
    qint64 intValue() const override { return value_; }
    bool boolValue() const override { return value_ != 0; }
    bool isEqual(const IPPValue &other) const override;
    std::size_t hash() const override { return std::hash<qint64>()(value_); }
    QString description() const override;
    void encodeField(IPPArchiver &archiver) const override;

protected:
    void encodeEntry(IPPArchiver &archiver, std::string_view name, int tag) const;

    qint32 value_;
};

class IPPInteger final : public IPPNumberValue {
public:
    static constexpr int kTag = IPPTag::Integer;
    explicit IPPInteger(qint32 value) : IPPNumberValue(value, WireForm::Int32, kTag) {}
    int tag() const override { return kTag; }
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override {
        encodeEntry(archiver, name, kTag);
    }
    QString syntaxName() const override { return QStringLiteral("integer"); }
};

class IPPEnum final : public IPPNumberValue {
public:
    static constexpr int kTag = IPPTag::Enum;
    explicit IPPEnum(qint32 value) : IPPNumberValue(value, WireForm::Int32, kTag) {}
    int tag() const override { return kTag; }
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override {
        encodeEntry(archiver, name, kTag);
    }
    QString syntaxName() const override { return QStringLiteral("enum"); }
    qint64 intValue() const override { return static_cast<quint32>(value_); }
    QVariant objectValue() const override { return QVariant(static_cast<uint>(value_)); }
};

class IPPBoolean final : public IPPNumberValue {
public:
    static constexpr int kTag = IPPTag::Boolean;
    explicit IPPBoolean(bool value) : IPPNumberValue(value ? 1 : 0, WireForm::Boolean, kTag) {}
    int tag() const override { return kTag; }
    QString syntaxName() const override { return QStringLiteral("boolean"); }
    QVariant objectValue() const override { return QVariant(value_ != 0); }
    void encodeField(IPPArchiver &archiver) const override;
    void encodeWithName(IPPArchiver &archiver, std::string_view name) const override;
};

} // namespace pravon
