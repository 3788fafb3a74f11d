// The shell's access to the program's log and logging settings, in one place: log lines through
// TVKLog and the logging keys of the standard user defaults. Main thread for the settings; log
// lines from any thread. Owns nothing.
#pragma once

#include "platform/foundation/Log.h"

#include <QString>

namespace pravon {

// A log line at a named level.
void TVKShellLog(LogLevel level, const QString &message);

namespace TVKShellLogging {
// Registers the default settings on the standard user defaults (launch step).
void registerDefaults();
// Logging is on: a level that switches it on and a non-empty file name.
bool isLoggingEnabled();
// On: level 6 and the default file name; off: level 0 and an empty file name.
void setLoggingEnabled(bool enabled);
// The log file's path (empty when logging has no file), the log folder, the default file name.
QString logFilePath();
QString logDirectoryPath();
QString defaultLogFileName();
} // namespace TVKShellLogging

} // namespace pravon
