// The running system as a small version ordinal, its version strings and the feature gates
// derived from it, plus the comparison of dotted version strings. Stateless; any thread (every
// answer is computed afresh from the platform profile).
#pragma once

#include "base/core/TVKPlatformProfile.h"

#include <QMap>
#include <QString>

namespace pravon {

class TVKSystemVersionHelper {
public:
    // 10.7 is 0, 10.8 is 1, ... 10.15 is 8, 11 (also when reported as 10.16) is 9, 12 is 10,
    // later systems their major version minus 2.
    static qint64 systemVersion();
    // The full system description: the profile's version with the host's product name and kernel.
    static QString systemVersionString();
    // "10.15", "11.0", "12.0", "13.4", ...
    static QString shortSystemVersionString();
    // 0..10 -> "10.7" ... "10.15", "11.0", "12.0".
    static QMap<qint64, QString> versionStringsMap();

    static bool isIPPOverUSBSupported();     // ordinal above 1
    static bool isAirScanSupported();        // ordinal above 1
    static bool isAirFaxSupported();         // ordinal above 1
    static bool isVeskOverIPPUSBSupported(); // ordinal above 3
    static bool shouldPreferIPPUSB();        // ordinal above 4
    // Seconds between the end of a scan and its completion report: 3.0 above ordinal 4, else 0.
    static double scanCompletionDelayTimeout();

    // -1, 0 or 1 as first orders before, equal to or after second. Numbers are compared one
    // component at a time, anything else between them is skipped; once more than one component
    // matched, a missing further component counts as equal ("10.15" == "10.15.7"), while
    // "11" < "11.1". An empty string orders before a non-empty one.
    static int compareVersion(const QString &first, const QString &second);

    // The ordinal and short string of a given version (what the accessors above use).
    static qint64 systemVersionFor(const TVKOperatingSystemVersion &version);
    static QString shortSystemVersionStringFor(const TVKOperatingSystemVersion &version);
};

} // namespace pravon
