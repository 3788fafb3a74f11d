/*
 * Works from the end of the text backwards: the last visible character picks the bracket pair or
 * the "@", and every early return leaves the preset result, the whole name and a null location.
 */
#include "discovery/bonjour/TVKBonjourPrinting1284DeviceIDServiceName.h"

namespace pravon::TVKBonjourPrinting1284DeviceID {

void com_qz_tarvik_splitServiceName(const QString &serviceName, QString *name, QString *location,
                                    bool handleSharedServices) {
    if (name)
        *name = serviceName;
    if (location)
        *location = QString();
    const QString &s = serviceName;
    if (s.size() < 2)
        return;
    qsizetype e = s.size() - 1;
    while (e >= 0 && s.at(e).isSpace())
        --e;
    if (e < 0)
        return;
    QChar open;
    qsizetype locationEnd;
    if (s.at(e) == QLatin1Char(')')) {
        open = QLatin1Char('(');
        locationEnd = e - 1;
    } else if (s.at(e) == QLatin1Char(']')) {
        open = QLatin1Char('[');
        locationEnd = e - 1;
    } else if (handleSharedServices) {
        open = QLatin1Char('@');
        locationEnd = e;
    } else {
        return;
    }
    if (locationEnd <= 0)
        return;
    const qsizetype openAt = s.lastIndexOf(open, e);
    if (openAt < 0)
        return;
    const qsizetype start = openAt + 1;
    // Fewer than two characters between the marks do not count as a location, so "Office (2)"
    // stays whole; for "Office (Floor 2)" the count is 14 - 8 + 1 = 7.
    if (locationEnd - start + 1 < 2)
        return;
    if (location) {
        const QString trimmed = s.mid(start, locationEnd - start + 1).trimmed();
        if (open == QLatin1Char('@') || trimmed.isEmpty())
            *location = trimmed.isEmpty() ? QStringLiteral("") : trimmed;
        else
            *location = QStringLiteral("[%1]").arg(trimmed);
    }
    // A bracket at position 0 leaves no device name before it, so "(Floor 2)" keeps the whole text
    // as name though the location is set.
    if (name && start >= 2)
        *name = s.left(openAt).trimmed();
}

QString com_qz_tarvik_serviceNameLocationPart(const QString &serviceName) {
    QString location;
    com_qz_tarvik_splitServiceName(serviceName, nullptr, &location, true);
    return location;
}

} // namespace pravon::TVKBonjourPrinting1284DeviceID
