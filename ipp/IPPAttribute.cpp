/*
 * Compares, hashes, describes and encodes one name with its value, where the value may be null
 * except when encoding leaves that to the archiver.
 */
#include "ipp/IPPAttribute.h"

#include "ipp/IPPArchiver.h"

namespace pravon {

bool IPPAttribute::operator==(const IPPAttribute &other) const {
    if (name_ != other.name_)
        return false;
    // Only two null values compare equal here; past this point both pointers can be dereferenced.
    if (!value_ || !other.value_)
        return value_ == other.value_;
    return value_->isEqual(*other.value_);
}

std::size_t IPPAttribute::hash() const {
    return (value_ ? value_->hash() : 0) ^ std::hash<std::string>()(name_);
}

QString IPPAttribute::description() const {
    return QStringLiteral("%1 = %2").arg(name(), value_ ? value_->description() : QStringLiteral("(null)"));
}

void IPPAttribute::encode(IPPArchiver &archiver) const {
    archiver.encodeAttributes(this, 1);
}

std::optional<QVariantList> IPPAttribute::objectValuesArray(const IPPAttribute *attribute) {
    const QVariant v = attribute ? attribute->objectValue() : QVariant();
    if (!v.isValid())
        return std::nullopt;
    // A multi-valued attribute already gives a list, so wrapping it would nest it.
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    return QVariantList{v};
}

} // namespace pravon
