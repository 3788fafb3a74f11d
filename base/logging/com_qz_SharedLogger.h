// The program's log: one text file in the user's log folder, with a level filter taken from
// the user defaults (changes apply at once), a size rotation when the file is opened, and, when
// the process runs under a debugger, a copy of every written line on standard error.
//
// Threads: log calls from any thread; the message is formatted on the caller's thread, while
// the level test, the time stamp and every file operation run on the serial dispatch queue
// "logging", so lines appear in submission order and callers never wait. Configuration changes
// are queued (asynchronous); logFlush() and the close at termination wait for the queue.
// Owns the queue and the open log file. The application installs it at start-up in the
// program's log entry point (platform/foundation/Log.h), where
// TVKLog and the device-management kit's VKLog reach it.
#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QString>
#include <cstdio>
#include <memory>
#include <mutex>

namespace pravon {

class com_qz_SharedLogger : public std::enable_shared_from_this<com_qz_SharedLogger> {
public:
    // A file larger than this is rotated when it is opened.
    static constexpr qint64 MaxLogFileSize = 1048576;
    // What a rotated file keeps of its predecessor's end.
    static constexpr qint64 KeptLogTailSize = 524288;
    static constexpr qint64 CopyChunkSize = 65536;
    // The line that begins a rotated file.
    static inline const QByteArray RotationMarker = QByteArrayLiteral("**********\n");
    static inline const QString ApplicationWillTerminateNotification =
        QStringLiteral("NSApplicationWillTerminateNotification");

    // The shared logger, made on first use from the standard user defaults and the default
    // notification centre.
    static std::shared_ptr<com_qz_SharedLogger> defaultLogger();
    // A logger of its own (tests): configured from `defaults`, observing `center`. `stdErr`
    // receives a copy of every written line; null means standard error when the process is
    // traced by a debugger, else none.
    static std::shared_ptr<com_qz_SharedLogger> make(UserDefaults &defaults, NotificationCenter &center,
                                                     std::FILE *stdErr = nullptr);
    ~com_qz_SharedLogger();

    // The shared logger's logWithLevel() and logFlush().
    static void logWithLevel(unsigned level, const QString &message);
    static void logFlush();
    // True when both are null, or both are non-null and equal.
    static bool stringIsEqualToString(const QString &a, const QString &b);
    // Whether the process is traced ("TracerPid" of /proc/self/status is not 0).
    static bool loggerShouldLogToStdErr();
    // The tracer's process id from the text of a process status file (0 when none or unreadable).
    static qint64 tracerPidFromStatus(const QByteArray &status);
    // One log line: "%d-%d-%d %02d:%02d:%02d GMT %.1f <%s>: %s\n" of the local time's parts (the
    // time's fields with two digits each, so that a log's lines line up and read as clock times), the
    // zone's offset from GMT in hours, the level's name and the message, with every secret
    // registered in LogSecrets replaced.
    static QByteArray formatLine(unsigned level, const QString &message, const QDateTime &localTime);
    // "Emergency" ... "Debug" for 0 to 7; "Unknown" otherwise.
    static QString levelName(unsigned level);
    // Installs the shared logger as the log entry point's logger (once, at
    // start-up); the logger itself is made on the first message.
    static void install();

    void logWithLevelInstance(unsigned level, const QString &message);
    // Returns once every line submitted before it has been written and flushed.
    void logFlushInstance();
    void configureWithUserDefaults(const UserDefaults &defaults);
    void userDefaultsDidChange(const Notification &notification);
    void applicationWillTerminate(const Notification &notification);

    // On the queue only.
    void changeLogLevel(unsigned level);
    void changeLogFilePath(const QString &path, bool truncateFile);
    static void truncateFileAtPath(const QString &path);
    static bool writeBuffer(const char *bytes, qint64 length, int fd);

private:
    com_qz_SharedLogger() = default;
    void start(UserDefaults &defaults, NotificationCenter &center, std::FILE *stdErr, bool detectDebugger);

    std::shared_ptr<DispatchQueue> loggingQueue_;
    std::FILE *stdERR_ = nullptr;

    // On the queue only.
    unsigned appliedLogLevel_ = 0;
    std::FILE *logFile_ = nullptr;

    // On the thread that posts defaults changes.
    std::mutex currentLock_;
    unsigned currentLogLevel_ = 0;
    QString currentLogFilePath_;

    NotificationCenter *center_ = nullptr;
    NotificationCenter::ObserverToken defaultsObserver_;
    NotificationCenter::ObserverToken terminateObserver_;
};

} // namespace pravon
