/*
 * Converts between seconds since 1970 and the 11-byte dateTime field. Encoding splits the seconds
 * into days and a time of day and turns the days into a calendar date with civilFromDays; decoding
 * goes the other way through daysFromCivil and then removes the offset from UTC.
 */
#include "ipp/IPPDateTime.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPUnarchiver.h"

#include <QtEndian>
#include <algorithm>

namespace pravon {

namespace {
// Rounds down where C++ division rounds towards zero, so moments before 1970 fall on the right
// day: -1 divided by 86400 gives -1, not 0.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// The wire's year is 16 bits: 0000-01-01T00:00:00Z to 65535-12-31T23:59:59Z.
const qint64 kFirstSecond = IPPDateTime::daysFromCivil(0, 1, 1) * 86400;
const qint64 kLastSecond = IPPDateTime::daysFromCivil(65535, 12, 31) * 86400 + 86399;
} // namespace

qint64 IPPDateTime::daysFromCivil(qint64 y, qint64 m, qint64 d) {
    // Months outside 1..12 roll into neighbouring years.
    y += floorDiv(m - 1, 12);
    // Month 14 of 2023 becomes month 2 of 2024, and month 0 becomes month 12 of the year before.
    m = m - 1 - floorDiv(m - 1, 12) * 12 + 1;
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the previous year.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01, so that date gives 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil. Day 0 gives era 4, year of era 369, day of year 306 and mp 10,
// hence January 1, and the year goes up from 1969 to 1970.
void IPPDateTime::civilFromDays(qint64 z, qint64 &year, int &month, int &day) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

// Has to hold a value for every moment, since objectValue and stringValue dereference it
// unchecked.
std::optional<QDateTime> IPPDateTime::dateTimeValue() const {
    return QDateTime::fromSecsSinceEpoch(seconds_, Qt::UTC);
}

QString IPPDateTime::stringValue() const {
    return dateTimeValue()->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

bool IPPDateTime::isEqual(const IPPValue &other) const {
    const auto *o = dynamic_cast<const IPPDateTime *>(&other);
    return o && o->seconds_ == seconds_;
}

void IPPDateTime::encodeField(IPPArchiver &archiver) const {
    // Without the clamp, a year outside 0 to 65535 would wrap in its 16 bits.
    const qint64 s = std::clamp(seconds_, kFirstSecond, kLastSecond);
    const qint64 days = floorDiv(s, 86400);
    const qint64 rest = s - days * 86400;
    qint64 year;
    int month, day;
    civilFromDays(days, year, month, day);
    // The field's length, which must equal the bytes written below: two for the year and nine
    // single ones.
    archiver.encodeInt16(11);
    archiver.encodeInt16(static_cast<uint16_t>(year));
    archiver.encodeByte(static_cast<uint8_t>(month));
    archiver.encodeByte(static_cast<uint8_t>(day));
    archiver.encodeByte(static_cast<uint8_t>(rest / 3600));
    archiver.encodeByte(static_cast<uint8_t>(rest / 60 % 60));
    archiver.encodeByte(static_cast<uint8_t>(rest % 60));
    archiver.encodeByte(0);   // deci-seconds
    archiver.encodeByte('+'); // direction from UTC
    archiver.encodeByte(0);   // hours from UTC
    archiver.encodeByte(0);   // minutes from UTC
}

IPPValuePtr IPPDateTime::decode(std::string_view f) {
    if (f.size() != 11)
        IPPUnarchiver::fail(QStringLiteral("Invalid length read for IPP dateTime value"));
    // Read as unsigned, so that bytes above 127 do not turn negative in the arithmetic. Byte 7,
    // the deci-seconds, is not used because only whole seconds are kept.
    const auto *p = reinterpret_cast<const uint8_t *>(f.data());
    // The direction from UTC is '+' or '-' (RFC 8010, dateTime); any other byte gives no time.
    if (p[8] != '+' && p[8] != '-')
        IPPUnarchiver::fail(QStringLiteral("Invalid direction from UTC in IPP dateTime value"));
    const qint64 year = qFromBigEndian<quint16>(p);
    qint64 s = daysFromCivil(year, p[2], p[3]) * 86400 + qint64(p[4]) * 3600 + qint64(p[5]) * 60 + p[6];
    const qint64 offset = qint64(p[9]) * 3600 + qint64(p[10]) * 60;
    // The fields are local time at the given offset from UTC.
    s += p[8] == '-' ? offset : -offset;
    return std::make_shared<const IPPDateTime>(s);
}

} // namespace pravon
