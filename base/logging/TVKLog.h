// The program's log entry: a printf-style format (with %@ for an argument's string form, see
// VKFormat.h) and its arguments, formatted on the caller's thread and handed to the program's
// log entry point (platform/foundation/Log.h), where the application installs the shared logger
// at start-up; nothing is formatted or logged before that. Levels are named (LogLevel, the syslog
// numbering: the program logs at Error, Warning, Info and Debug); messages begin with the
// component in square brackets and " - ". Any thread.
#pragma once

#include "devicekit/runloop/VKFormat.h"
#include "platform/foundation/Log.h"

namespace pravon {

template <typename... Args>
void TVKLog(LogLevel level, const char *format, const Args &...args) {
    if (const std::shared_ptr<ILogger> logger = Log::logger())
        logger->logWithLevel(static_cast<unsigned>(level), VKFormat(format, args...));
}

template <typename... Args>
void TVKLog(LogLevel level, const QString &format, const Args &...args) {
    if (const std::shared_ptr<ILogger> logger = Log::logger())
        logger->logWithLevel(static_cast<unsigned>(level), VKFormat(format, args...));
}

} // namespace pravon
