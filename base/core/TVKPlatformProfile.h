// The "platform profile": the system version whose behaviour the program follows. Every
// version-dependent gate answers from it, so that both sides of a gate stay testable. Stateless
// apart from a process-wide override for tests; any thread. The profile is the standard user
// defaults' value of "PlatformProfile"; without one, the newest behaviour applies.
#pragma once

#include <QString>
#include <optional>

namespace pravon {

struct TVKOperatingSystemVersion {
    qint64 majorVersion = 0;
    qint64 minorVersion = 0;
    qint64 patchVersion = 0;
};

class TVKPlatformProfile {
public:
    // The settings key that holds the profile, as a dotted version ("10.15", "13.4").
    static inline const QString SettingsKey = QStringLiteral("PlatformProfile");
    // The newest behaviour of every gate.
    static inline const QString NewestProfile = QStringLiteral("14.0");

    // The profile in force: the override, else the setting of the standard user defaults, else
    // NewestProfile. A text that is no dotted version counts as absent.
    static TVKOperatingSystemVersion operatingSystemVersion();
    // "13.4" -> {13, 4, 0}; nullopt for text that does not start with a number.
    static std::optional<TVKOperatingSystemVersion> parse(const QString &text);

    // For tests: a profile that wins over the setting; an empty text removes it.
    static void setOverride(const QString &profile);
};

} // namespace pravon
