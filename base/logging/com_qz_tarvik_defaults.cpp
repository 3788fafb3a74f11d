/*
 * Turns stored settings into the values a logger needs, and writes them back. Reads go through one
 * mapping: the stored level is narrowed to the accepted ones, the stored name is joined to the log
 * folder, and the enabled test combines both. Nothing is cached, so each call reflects the
 * defaults object it is given. Registering and switching logging on share the same level constant
 * and file name function, so both lead to the same configuration.
 */
#include "base/logging/com_qz_tarvik_defaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"

#include <QCoreApplication>
#include <QDir>

namespace pravon::com_qz_tarvik_defaults {

void com_qz_tarvik_registerDefaults(UserDefaults &defaults) { com_qz_shared_logger_registerDefaults(defaults); }

void com_qz_shared_logger_registerDefaults(UserDefaults &defaults) {
    defaults.registerDefaults({{LogLevelKey, QVariant::fromValue<quint64>(DefaultLogLevel)},
                               {LogFileNameKey, com_qz_shared_logger_defaultLogFileName()}});
    // Logging settings fail silently: registered defaults live in memory and apply whether or
    // not the store could be written.
    (void)defaults.synchronize();
}

unsigned com_qz_shared_logger_logLevel(const UserDefaults &defaults) {
    // Compared at 64 bits before the cast, so an oversized number such as 4294967302 falls to 0
    // instead of wrapping to 6. A level of 5 also gives 0; it is not rounded to a neighbour.
    const qint64 level = defaults.integerForKey(LogLevelKey);
    switch (level) {
    case 3:
    case 4:
    case 6:
    case 7:
        return static_cast<unsigned>(level);
    default:
        return 0;
    }
}

QString com_qz_shared_logger_defaultLogFileName() {
    QString name = Bundle::mainBundle().bundleName();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return name + QStringLiteral(".log");
}

QString com_qz_shared_logger_logDirectoryPath() { return UserFolders::logsFolder(); }

QString com_qz_shared_logger_logFilePath(const UserDefaults &defaults) {
    const QString name = defaults.stringForKey(LogFileNameKey);
    // Without this test, joining an empty name would yield the folder itself as the log file.
    if (name.isEmpty())
        return QString();
    return QDir(com_qz_shared_logger_logDirectoryPath()).filePath(name);
}

bool com_qz_shared_logger_isLoggingEnabled(const UserDefaults &defaults) {
    return com_qz_shared_logger_logLevel(defaults) != 0 && !defaults.stringForKey(LogFileNameKey).isEmpty();
}

void com_qz_shared_logger_setLoggingEnabled(bool enabled, UserDefaults &defaults) {
    if (enabled) {
        // Earlier choices are overwritten, not restored: a level of 3 switched off and on again
        // comes back as 6.
        defaults.setValue(LogLevelKey, QVariant::fromValue<quint64>(DefaultLogLevel));
        defaults.setValue(LogFileNameKey, com_qz_shared_logger_defaultLogFileName());
    } else {
        defaults.setValue(LogLevelKey, QVariant::fromValue<quint64>(0));
        defaults.setValue(LogFileNameKey, QStringLiteral(""));
    }
    // Logging settings fail silently: the values are in force in memory whether or not the
    // store could be written.
    (void)defaults.synchronize();
}

QString com_qz_tarvik_usageTrackingClientID(const UserDefaults &defaults) {
    const QVariant value = defaults.objectForKey(UsageTrackingClientIDKey);
    return value.isValid() ? value.toString() : QString();
}

void com_qz_tarvik_setUsageTrackingClientID(const QString &clientID, UserDefaults &defaults) {
    // Only a null string removes the key; an empty but non-null one is stored.
    if (clientID.isNull())
        defaults.removeObject(UsageTrackingClientIDKey);
    else
        defaults.setValue(UsageTrackingClientIDKey, clientID);
}

} // namespace pravon::com_qz_tarvik_defaults
