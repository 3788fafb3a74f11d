// The program's one log entry point. Every log site of the program and of the
// device-management kit hands its formatted message here; the application installs its logger
// at start-up (the shared logger), and until then (or in a program or test that
// installs none) every message is dropped. Levels follow the syslog numbering.
//
// Threads: any thread. The installed logger is read under a lock for each message and called
// outside it; the logger owns what it does with the message (queues, files).
#pragma once

#include <QString>
#include <memory>

namespace pravon {

enum class LogLevel : unsigned {
    Emergency = 0,
    Alert = 1,
    Critical = 2,
    Error = 3,
    Warning = 4,
    Notice = 5,
    Info = 6,
    Debug = 7,
};

// What the application installs: takes a message already formatted.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void logWithLevel(unsigned level, const QString &message) = 0;
};

class Log {
public:
    // Installs the program's one logger, replacing the logger installed before; a null logger
    // uninstalls.
    static void install(std::shared_ptr<ILogger> logger);
    static void uninstall() { install(nullptr); }
    // The installed logger; null while none is installed.
    static std::shared_ptr<ILogger> logger();
    // Hands the message to the installed logger; nothing without one.
    static void write(LogLevel level, const QString &message);
};

} // namespace pravon
