// The program's settings for logging and usage tracking on the user defaults: registering the
// defaults at launch, the mapped log level, the log file's name, folder and path, switching
// logging on and off, and the usage tracker's client identifier. Every function works on the
// given user defaults (the standard ones when none is given); any thread.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QString>

namespace pravon::com_qz_tarvik_defaults {

inline const QString LogLevelKey = QStringLiteral("LogLevel");
inline const QString LogFileNameKey = QStringLiteral("LogFileName");
inline const QString UsageTrackingClientIDKey = QStringLiteral("usageTrackingClientID");
// The level registered by default, and the one that switching logging on writes.
constexpr unsigned DefaultLogLevel = 6;

// Registers the program's defaults (the logger's).
void com_qz_tarvik_registerDefaults(UserDefaults &defaults = UserDefaults::standard());
// Registers LogLevel = 6 and LogFileName = the default file name, then synchronises.
void com_qz_shared_logger_registerDefaults(UserDefaults &defaults = UserDefaults::standard());
// LogLevel when it is 3, 4, 6 or 7; 0 (logging off) for every other value.
unsigned com_qz_shared_logger_logLevel(const UserDefaults &defaults = UserDefaults::standard());
// The main bundle's name with the extension "log".
QString com_qz_shared_logger_defaultLogFileName();
// The user's log folder (absolute, links resolved).
QString com_qz_shared_logger_logDirectoryPath();
// The log folder plus LogFileName; a null string when the name is empty or absent.
QString com_qz_shared_logger_logFilePath(const UserDefaults &defaults = UserDefaults::standard());
// A level that switches logging on and a non-empty LogFileName.
bool com_qz_shared_logger_isLoggingEnabled(const UserDefaults &defaults = UserDefaults::standard());
// On: LogLevel 6 and the default file name; off: LogLevel 0 and an empty file name. Then
// synchronises.
void com_qz_shared_logger_setLoggingEnabled(bool enabled, UserDefaults &defaults = UserDefaults::standard());
// The stored client identifier, or a null string.
QString com_qz_tarvik_usageTrackingClientID(const UserDefaults &defaults = UserDefaults::standard());
// Stores a non-null identifier; a null one removes the key.
void com_qz_tarvik_setUsageTrackingClientID(const QString &clientID, UserDefaults &defaults = UserDefaults::standard());

} // namespace pravon::com_qz_tarvik_defaults
