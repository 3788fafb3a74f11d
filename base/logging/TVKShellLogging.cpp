// The shell's logging goes to the shared logger; its settings live under the logger's
// user-defaults keys and rules (com_qz_tarvik_defaults).
#include "base/logging/TVKShellLogging.h"

#include "base/logging/com_qz_SharedLogger.h"
#include "base/logging/com_qz_tarvik_defaults.h"
#include "platform/foundation/Log.h"

namespace pravon {

void TVKShellLog(LogLevel level, const QString &message) {
    Log::write(level, message);
}

namespace TVKShellLogging {

QString defaultLogFileName() {
    return com_qz_tarvik_defaults::com_qz_shared_logger_defaultLogFileName();
}

void registerDefaults() {
    com_qz_tarvik_defaults::com_qz_tarvik_registerDefaults();
}

bool isLoggingEnabled() {
    return com_qz_tarvik_defaults::com_qz_shared_logger_isLoggingEnabled();
}

void setLoggingEnabled(bool enabled) {
    com_qz_tarvik_defaults::com_qz_shared_logger_setLoggingEnabled(enabled);
}

QString logDirectoryPath() {
    return com_qz_tarvik_defaults::com_qz_shared_logger_logDirectoryPath();
}

QString logFilePath() {
    return com_qz_tarvik_defaults::com_qz_shared_logger_logFilePath();
}

} // namespace TVKShellLogging

} // namespace pravon
