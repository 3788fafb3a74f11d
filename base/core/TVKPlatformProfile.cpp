#include "base/core/TVKPlatformProfile.h"

#include "platform/foundation/UserDefaults.h"

#include <QMutex>
#include <QStringList>

namespace pravon {

namespace {
QMutex overrideLock;
QString overrideProfile;

// Digits of one version component; longer numbers are no version.
constexpr qsizetype MaxComponentDigits = 6;
} // namespace

std::optional<TVKOperatingSystemVersion> TVKPlatformProfile::parse(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    qint64 values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &p = parts.at(i);
        if (p.isEmpty() || p.size() > MaxComponentDigits)
            return std::nullopt;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        values[i] = p.toLongLong();
    }
    return TVKOperatingSystemVersion{values[0], values[1], values[2]};
}

TVKOperatingSystemVersion TVKPlatformProfile::operatingSystemVersion() {
    QString profile;
    {
        QMutexLocker locker(&overrideLock);
        profile = overrideProfile;
    }
    if (auto v = parse(profile))
        return *v;
    if (auto v = parse(UserDefaults::standard().stringForKey(SettingsKey)))
        return *v;
    return *parse(NewestProfile);
}

void TVKPlatformProfile::setOverride(const QString &profile) {
    QMutexLocker locker(&overrideLock);
    overrideProfile = profile;
}

} // namespace pravon
