#include "ipp/IPPResolutionValue.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPUnarchiver.h"

#include <QSizeF>
#include <QtEndian>

namespace pravon {


QVariant IPPResolutionValue::objectValue() const {
    const double f = inches_ ? 1.0 : 2.54;
    return QSizeF(cross_ * f, feed_ * f);
}

QString IPPResolutionValue::stringValue() const {
    return QStringLiteral("%1x%2%3")
        .arg(static_cast<quint32>(cross_))
        .arg(static_cast<quint32>(feed_))
        .arg(inches_ ? QStringLiteral("dpi") : QStringLiteral("dpc"));
}

bool IPPResolutionValue::isEqual(const IPPValue &other) const {
    const auto *o = dynamic_cast<const IPPResolutionValue *>(&other);
    return o && o->cross_ == cross_ && o->feed_ == feed_ && o->inches_ == inches_;
}

void IPPResolutionValue::encodeField(IPPArchiver &archiver) const {
    archiver.encodeInt16(9);
    archiver.encodeInt32(static_cast<uint32_t>(cross_));
    archiver.encodeInt32(static_cast<uint32_t>(feed_));
    archiver.encodeByte(inches_ ? 3 : 4);
}

void IPPResolutionValue::encodeWithName(IPPArchiver &archiver, std::string_view name) const {
    char *p = archiver.beginEntry(kTag, name, 9);
    p = IPPArchiver::put32(p, static_cast<uint32_t>(cross_));
    p = IPPArchiver::put32(p, static_cast<uint32_t>(feed_));
    archiver.commit(IPPArchiver::put8(p, inches_ ? 3 : 4));
}

IPPValuePtr IPPResolutionValue::decode(std::string_view f) {
    if (f.size() != 9)
        IPPUnarchiver::fail(QStringLiteral("Invalid length read for IPP resolution value"));
    // Unit 3 is per inch, 4 per centimetre; no other unit is defined, and no value of ours could
    // keep one (libcups keeps the byte).
    if (f[8] != 3 && f[8] != 4)
        IPPUnarchiver::fail(QStringLiteral("Invalid units of IPP resolution value"));
    return std::make_shared<const IPPResolutionValue>(qFromBigEndian<qint32>(f.data()), qFromBigEndian<qint32>(f.data() + 4), f[8] == 3);
}

} // namespace pravon
