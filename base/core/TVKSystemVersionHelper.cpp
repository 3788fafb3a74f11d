#include "base/core/TVKSystemVersionHelper.h"

#include <QSysInfo>
#include <limits>

namespace pravon {

qint64 TVKSystemVersionHelper::systemVersionFor(const TVKOperatingSystemVersion &v) {
    if (v.majorVersion >= 11)
        return v.majorVersion - 2;
    if (v.majorVersion == 10 && v.minorVersion >= 10)
        return v.minorVersion - 7;
    // Before 10.10 the ordinal came from the toolkit's version: 10.7 and older 0, 10.8 1,
    // 10.9 2.
    if (v.majorVersion == 10 && v.minorVersion >= 8)
        return v.minorVersion - 7;
    return 0;
}

QString TVKSystemVersionHelper::shortSystemVersionStringFor(const TVKOperatingSystemVersion &v) {
    if (v.majorVersion > 10 || (v.majorVersion == 10 && v.minorVersion >= 10)) {
        if (v.majorVersion == 12)
            return QStringLiteral("12.0");
        const QString formatted = QStringLiteral("%1.%2").arg(v.majorVersion).arg(v.minorVersion);
        if (formatted == QLatin1String("10.16") || v.majorVersion == 11)
            return QStringLiteral("11.0");
        return formatted;
    }
    return versionStringsMap().value(systemVersionFor(v));
}

qint64 TVKSystemVersionHelper::systemVersion() {
    return systemVersionFor(TVKPlatformProfile::operatingSystemVersion());
}

QString TVKSystemVersionHelper::systemVersionString() {
    const TVKOperatingSystemVersion v = TVKPlatformProfile::operatingSystemVersion();
    return QStringLiteral("Version %1.%2.%3 (%4, %5 %6)")
        .arg(v.majorVersion)
        .arg(v.minorVersion)
        .arg(v.patchVersion)
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

QString TVKSystemVersionHelper::shortSystemVersionString() {
    return shortSystemVersionStringFor(TVKPlatformProfile::operatingSystemVersion());
}

QMap<qint64, QString> TVKSystemVersionHelper::versionStringsMap() {
    return {{0, QStringLiteral("10.7")},  {1, QStringLiteral("10.8")},  {2, QStringLiteral("10.9")},
            {3, QStringLiteral("10.10")}, {4, QStringLiteral("10.11")}, {5, QStringLiteral("10.12")},
            {6, QStringLiteral("10.13")}, {7, QStringLiteral("10.14")}, {8, QStringLiteral("10.15")},
            {9, QStringLiteral("11.0")},  {10, QStringLiteral("12.0")}};
}

bool TVKSystemVersionHelper::isIPPOverUSBSupported() { return systemVersion() > 1; }
bool TVKSystemVersionHelper::isAirScanSupported() { return systemVersion() > 1; }
bool TVKSystemVersionHelper::isAirFaxSupported() { return systemVersion() > 1; }
bool TVKSystemVersionHelper::isVeskOverIPPUSBSupported() { return systemVersion() > 3; }
bool TVKSystemVersionHelper::shouldPreferIPPUSB() { return systemVersion() > 4; }
double TVKSystemVersionHelper::scanCompletionDelayTimeout() { return systemVersion() > 4 ? 3.0 : 0.0; }

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Skips to the next decimal digit and reads the number there; a number too large for the
// result saturates, as a scanner does.
bool scanNextInteger(const QString &s, qsizetype &pos, qint64 &value) {
    while (pos < s.size() && !isDigit(s.at(pos)))
        ++pos;
    if (pos >= s.size())
        return false;
    qint64 v = 0;
    while (pos < s.size() && isDigit(s.at(pos))) {
        const int d = s.at(pos).unicode() - '0';
        if (v > (std::numeric_limits<qint64>::max() - d) / 10)
            v = std::numeric_limits<qint64>::max();
        else
            v = v * 10 + d;
        ++pos;
    }
    value = v;
    return true;
}

} // namespace

int TVKSystemVersionHelper::compareVersion(const QString &first, const QString &second) {
    if (first.isEmpty())
        return second.isEmpty() ? 0 : -1;
    if (second.isEmpty())
        return 1;
    if (first.constData() == second.constData() && first.size() == second.size())
        return 0;
    qsizetype p1 = 0, p2 = 0;
    int equalComponents = 0;
    for (;;) {
        qint64 a = 0, b = 0;
        const bool readA = scanNextInteger(first, p1, a);
        const bool readB = scanNextInteger(second, p2, b);
        if (readA && readB) {
            if (a != b)
                return a < b ? -1 : 1;
            ++equalComponents;
            continue;
        }
        if (equalComponents > 1)
            return 0;
        if (readA)
            return 1;
        if (readB)
            return -1;
        return 0;
    }
}

} // namespace pravon
