// One IPP attribute: a name and one value (several values are one IPPArray). A plain value
// type: cheap to copy (the value is shared and immutable). Groups keep their attributes by
// value. Any thread, one at a time.
#pragma once

#include "ipp/IPPValue.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <string>

namespace pravon {

class IPPArchiver;

class IPPAttribute {
public:
    IPPAttribute() = default;
    IPPAttribute(IPPValuePtr value, std::string name) : name_(std::move(name)), value_(std::move(value)) {}
    IPPAttribute(IPPValuePtr value, const QString &name) : name_(name.toStdString()), value_(std::move(value)) {}
    static IPPAttribute attributeWithValue(IPPValuePtr value, const QString &name) { return {std::move(value), name}; }

    QString name() const { return QString::fromUtf8(name_); }
    const std::string &nameBytes() const { return name_; }
    const IPPValuePtr &value() const { return value_; }
    void setValue(IPPValuePtr value) { value_ = std::move(value); }
    // The value's object form; invalid when the attribute has no value.
    QVariant objectValue() const { return value_ ? value_->objectValue() : QVariant(); }
    // The object value of `attribute` as a list: a list as it is, any other value as a list of
    // one; nullopt when there is no attribute or its object value is invalid.
    static std::optional<QVariantList> objectValuesArray(const IPPAttribute *attribute);

    // Same name (exact) and equal values.
    bool operator==(const IPPAttribute &other) const;
    std::size_t hash() const;
    // "%@ = %@"
    QString description() const;

    void encode(IPPArchiver &archiver) const;

private:
    std::string name_;
    IPPValuePtr value_;
};

} // namespace pravon
