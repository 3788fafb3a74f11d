// Keeps the computer from idle sleep while a long task runs (an installation, say): begin()
// takes a hold, which lasts until the hold is destroyed. The system may still sleep when the
// user asks it to; only idle sleep is held off.
//
// Threads: the main thread. Owns nothing of its holds once handed out.
#pragma once

#include <QString>
#include <memory>

namespace pravon {

class IIdleSleepInhibitor {
public:
    // Ends the hold when destroyed.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    virtual ~IIdleSleepInhibitor() = default;
    // `who` names the program, `why` the task. Null when no hold can be had (no system bus); a
    // hold whose lock the system refused holds nothing. The task runs anyway, the computer may
    // then sleep. Never waits for the system's answer.
    virtual std::unique_ptr<Hold> begin(const QString &who, const QString &why) = 0;
};

using IIdleSleepInhibitorRef = std::shared_ptr<IIdleSleepInhibitor>;

} // namespace pravon
