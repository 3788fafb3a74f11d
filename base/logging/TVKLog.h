// The program's log entry: a printf-style format (with %@ for an argument's string form, see
// VKFormat.h) and its arguments, formatted on the caller's thread and handed to the shared
// logger. Levels follow the syslog numbering (the program logs at 3, 4, 6 and 7); messages begin
// with the component in square brackets and " - ". Any thread.
#pragma once

#include "base/logging/com_qz_SharedLogger.h"
#include "devicekit/runloop/VKFormat.h"

namespace pravon {

template <typename... Args>
void TVKLog(unsigned level, const char *format, const Args &...args) {
    com_qz_SharedLogger::logWithLevel(level, VKFormat(format, args...));
}

template <typename... Args>
void TVKLog(unsigned level, const QString &format, const Args &...args) {
    com_qz_SharedLogger::logWithLevel(level, VKFormat(format, args...));
}

} // namespace pravon
