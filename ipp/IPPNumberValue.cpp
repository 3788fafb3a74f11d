#include "IPPNumberValue.h"

#include "IPPArchiver.h"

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

void IPPBoolean::encodeField(IPPArchiver &archiver) const {
    archiver.encodeInt16(1);
    archiver.encodeByte(value_ ? 1 : 0);
}

} // namespace pravon
