#include "ipp/IPPOpaqueValue.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPLimits.h"
#include "ipp/IPPUnarchiver.h"

#include <QtEndian>
#include <cstring>
#include <stdexcept>

namespace pravon {

bool IPPOpaqueValue::isOpaqueTag(int tag) {
    if (tag <= IPPTag::LastDelimiter || tag > 0xFF)
        return false;
    if (tag == IPPTag::EndCollection || tag == IPPTag::MemberAttrName)
        return false;
    // The root ("default", 0x11) stands in the catalog for values made without a tag; one read
    // off the wire keeps its bytes like any other tag without a type.
    return tag == IPPTag::Default || !isCatalogTag(tag);
}

QString IPPOpaqueValue::extensionFault(std::string_view field) {
    // The first four bytes of the value are the extended tag, a 32-bit signed integer: 2^31
    // tags, none of them negative (RFC 8010, 3.5.2).
    if (field.size() < 4)
        return QStringLiteral("Extension value shorter than its extended tag");
    if (static_cast<unsigned char>(field[0]) & 0x80)
        return QStringLiteral("Extension value with an extended tag beyond 0x7FFFFFFF");
    return {};
}

IPPOpaqueValue::IPPOpaqueValue(int tag, std::string bytes)
    : IPPValue(WireForm::Virtual, tag), tag_(tag), bytes_(std::move(bytes)) {
    if (!isOpaqueTag(tag) || bytes_.size() > IPPLimits::kMaxFieldLength)
        throw std::invalid_argument("Invalid parameter");
    if (tag == IPPTag::Extension && !extensionFault(bytes_).isEmpty())
        throw std::invalid_argument("Invalid parameter");
}

IPPValuePtr IPPOpaqueValue::decode(int tag, std::string_view field) {
    if (tag == IPPTag::Extension) {
        const QString fault = extensionFault(field);
        if (!fault.isEmpty())
            IPPUnarchiver::fail(fault);
    }
    return std::make_shared<const IPPOpaqueValue>(tag, std::string(field));
}

QString IPPOpaqueValue::syntaxName() const {
    if (tag_ == IPPTag::Extension)
        return QStringLiteral("extension");
    if (tag_ == IPPTag::Default)
        return QStringLiteral("default");
    return QStringLiteral("tag-0x%1").arg(tag_, 2, 16, QLatin1Char('0'));
}

std::optional<quint32> IPPOpaqueValue::extendedTag() const {
    if (tag_ != IPPTag::Extension)
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes_.data());
}

bool IPPOpaqueValue::isEqual(const IPPValue &other) const {
    const auto *o = dynamic_cast<const IPPOpaqueValue *>(&other);
    return o && o->tag_ == tag_ && o->bytes_ == bytes_;
}

std::size_t IPPOpaqueValue::hash() const {
    return std::hash<std::string>()(bytes_) ^ std::hash<int>()(tag_);
}

QString IPPOpaqueValue::description() const {
    return QStringLiteral("'<%1 bytes>' of %2").arg(bytes_.size()).arg(syntaxName());
}

void IPPOpaqueValue::encodeField(IPPArchiver &archiver) const {
    archiver.encodeBytes(bytes_);
}

void IPPOpaqueValue::encodeWithName(IPPArchiver &archiver, std::string_view name) const {
    char *p = archiver.beginEntry(static_cast<uint8_t>(tag_), name, bytes_.size());
    if (!bytes_.empty())
        std::memcpy(p, bytes_.data(), bytes_.size());
    archiver.commit(p + bytes_.size());
}

} // namespace pravon
