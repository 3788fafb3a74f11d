// Incomplete: the logger with its rotating file comes with the logging issue. Until it lands,
// log lines go nowhere and the logging settings are read and written here directly under the
// logger's user-defaults keys ("LogLevel", "LogFileName"), with the logger's rules (only levels
// 3, 4, 6 and 7 switch logging on; the default file name is the bundle name with ".log"), so
// that the preferences window works and the logger picks the settings up when it arrives.
#include "TVKShellLogging.h"

#include "Bundle.h"
#include "UserDefaults.h"
#include "UserFolders.h"

#include <QCoreApplication>

namespace pravon {

namespace {
const QString LogLevelKey = QStringLiteral("LogLevel");
const QString LogFileNameKey = QStringLiteral("LogFileName");
constexpr unsigned EnabledLevel = 6;

unsigned mappedLogLevel() {
    const qint64 level = UserDefaults::standard().integerForKey(LogLevelKey);
    return (level == 3 || level == 4 || level == 6 || level == 7) ? unsigned(level) : 0u;
}
} // namespace

void TVKShellLog(unsigned, const QString &) {}

namespace TVKShellLogging {

QString defaultLogFileName() {
    QString name = Bundle::mainBundle().bundleName();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return name + QStringLiteral(".log");
}

void registerDefaults() {
    UserDefaults::standard().registerDefaults({{LogLevelKey, EnabledLevel}, {LogFileNameKey, defaultLogFileName()}});
    UserDefaults::standard().synchronize();
}

bool isLoggingEnabled() {
    return mappedLogLevel() != 0 && !UserDefaults::standard().stringForKey(LogFileNameKey).isEmpty();
}

void setLoggingEnabled(bool enabled) {
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(LogLevelKey, enabled ? EnabledLevel : 0u);
    defaults.setValue(LogFileNameKey, enabled ? defaultLogFileName() : QString(QLatin1String("")));
    defaults.synchronize();
}

QString logDirectoryPath() { return UserFolders::logsFolder(); }

QString logFilePath() {
    const QString name = UserDefaults::standard().stringForKey(LogFileNameKey);
    return name.isEmpty() ? QString() : logDirectoryPath() + QLatin1Char('/') + name;
}

} // namespace TVKShellLogging

} // namespace pravon
