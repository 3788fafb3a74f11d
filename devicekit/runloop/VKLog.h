// The device-management kit's log entry. It hands its messages to the program's log entry
// point (platform/foundation/Log.h), to the logger installed there, and logs nothing (formats
// nothing) while none is installed. Levels are named (LogLevel); messages begin with the
// component in square brackets and " - ".
//
// Threads: any thread.
#pragma once

#include "devicekit/runloop/VKFormat.h"
#include "platform/foundation/Log.h"

#include <QString>
#include <memory>

namespace pravon {

// Formats the message (printf-style with %@, see VKFormat.h) only when a logger is installed.
template <typename... Args>
void VKLog(LogLevel level, const char *format, const Args &...args) {
    if (const std::shared_ptr<ILogger> logger = Log::logger())
        logger->logWithLevel(static_cast<unsigned>(level), VKFormat(format, args...));
}

} // namespace pravon
