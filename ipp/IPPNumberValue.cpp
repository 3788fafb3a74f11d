#include "ipp/IPPNumberValue.h"

#include "ipp/IPPArchiver.h"

#include <typeinfo>

namespace pravon {

bool IPPNumberValue::isEqual(const IPPValue &other) const {
    return typeid(*this) == typeid(other) && static_cast<const IPPNumberValue &>(other).value_ == value_;
}

QString IPPNumberValue::description() const {
    return describeObject(objectValue());
}

void IPPNumberValue::encodeField(IPPArchiver &archiver) const {
    archiver.encodeInt16(4);
    archiver.encodeInt32(static_cast<uint32_t>(value_));
}

void IPPNumberValue::encodeEntry(IPPArchiver &archiver, std::string_view name, int tag) const {
    char *p = archiver.beginEntry(static_cast<uint8_t>(tag), name, 4);
    archiver.commit(IPPArchiver::put32(p, static_cast<uint32_t>(value_)));
}

void IPPBoolean::encodeWithName(IPPArchiver &archiver, std::string_view name) const {
    char *p = archiver.beginEntry(kTag, name, 1);
    archiver.commit(IPPArchiver::put8(p, value_ ? 1 : 0));
}

void IPPBoolean::encodeField(IPPArchiver &archiver) const {
    archiver.encodeInt16(1);
    archiver.encodeByte(value_ ? 1 : 0);
}

} // namespace pravon
