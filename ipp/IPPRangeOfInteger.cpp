#include "ipp/IPPRangeOfInteger.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPUnarchiver.h"

#include <QtEndian>
namespace pravon {


QString IPPRangeOfInteger::stringValue() const {
    const IPPRange r = rangeValue();
    return QStringLiteral("{%1, %2}").arg(r.location).arg(r.length);
}

bool IPPRangeOfInteger::isEqual(const IPPValue &other) const {
    const auto *o = dynamic_cast<const IPPRangeOfInteger *>(&other);
    return o && o->lower_ == lower_ && o->upper_ == upper_;
}

void IPPRangeOfInteger::encodeField(IPPArchiver &archiver) const {
    archiver.encodeInt16(8);
    archiver.encodeInt32(static_cast<uint32_t>(lower_));
    archiver.encodeInt32(static_cast<uint32_t>(upper_));
}

void IPPRangeOfInteger::encodeWithName(IPPArchiver &archiver, std::string_view name) const {
    char *p = archiver.beginEntry(kTag, name, 8);
    p = IPPArchiver::put32(p, static_cast<uint32_t>(lower_));
    archiver.commit(IPPArchiver::put32(p, static_cast<uint32_t>(upper_)));
}

IPPValuePtr IPPRangeOfInteger::decode(std::string_view f) {
    if (f.size() != 8)
        IPPUnarchiver::fail(QStringLiteral("Invalid length read for IPP range value"));
    return std::make_shared<const IPPRangeOfInteger>(qFromBigEndian<qint32>(f.data()), qFromBigEndian<qint32>(f.data() + 4));
}

} // namespace pravon
