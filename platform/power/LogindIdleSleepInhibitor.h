// Idle-sleep holds from systemd-logind: Inhibit("idle:sleep", who, why, "block") on the manager
// of the system bus answers a file descriptor; the lock lasts while that descriptor is open, so
// a hold keeps it and closes it when destroyed.
//
// The call does not wait for logind: begin() hands out the hold at once and the descriptor joins
// it when logind answers (within CallTimeoutMs); a hold ended before the answer closes the
// descriptor as soon as it comes. A refused call leaves a hold that holds nothing.
//
// Threads: the main thread (the answer comes on its event loop). Owns nothing but its holds'
// descriptors (through them).
#pragma once

#include "platform/power/IIdleSleepInhibitor.h"

namespace pravon {

class LogindIdleSleepInhibitor : public IIdleSleepInhibitor {
public:
    static inline const QString What = QStringLiteral("idle:sleep");
    static inline const QString Mode = QStringLiteral("block");
    static constexpr int CallTimeoutMs = 10000;

    // The process's shared inhibitor on the system bus.
    static IIdleSleepInhibitorRef systemInhibitor();

    std::unique_ptr<Hold> begin(const QString &who, const QString &why) override;
};

} // namespace pravon
