// The device-management kit's log entry. It hands its messages to the program's log entry
// point (platform/foundation/Log.h), to the logger installed there under the name
// "com_qz_SharedLogger", and logs nothing while no logger is installed under that name. Levels
// follow the syslog numbering (the kit logs at 3, 4, 6 and 7); messages begin with the
// component in square brackets and " - ".
//
// Threads: any thread.
#pragma once

#include "devicekit/runloop/VKFormat.h"
#include "platform/foundation/Log.h"

#include <QString>
#include <memory>

namespace pravon {

inline const QString VKLoggerClassName = Log::SharedLoggerName;

// Formats the message (printf-style with %@, see VKFormat.h) only when a logger is installed.
template <typename... Args>
void VKLog(LogLevel level, const char *format, const Args &...args) {
    if (const std::shared_ptr<ILogger> logger = Log::logger(VKLoggerClassName))
        logger->logWithLevel(static_cast<unsigned>(level), VKFormat(format, args...));
}

template <typename... Args>
void VKLog(int level, const char *format, const Args &...args) {
    VKLog(static_cast<LogLevel>(level), format, args...);
}

} // namespace pravon
