// Sleep and wake from systemd-logind: the manager's PrepareForSleep(true) signal on the system
// bus is the notice that the system will sleep, PrepareForSleep(false) that it has woken. No
// inhibitor lock is taken, so sleep is never delayed.
//
// Threads: see ISleepWakeSource; each registration is a receiver object on the registering
// thread. Owns nothing but its registrations' receivers (through them).
#pragma once

#include "platform/power/ISleepWakeSource.h"

#include <QString>

namespace pravon {

class LogindSleepWakeSource : public ISleepWakeSource {
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.login1");
    static inline const QString Path = QStringLiteral("/org/freedesktop/login1");
    static inline const QString Interface = QStringLiteral("org.freedesktop.login1.Manager");
    static inline const QString Signal = QStringLiteral("PrepareForSleep");

    // The process's shared source on the system bus.
    static ISleepWakeSourceRef systemSource();

    std::unique_ptr<Registration> registerForSystemPower(Handler handler) override;
};

} // namespace pravon
