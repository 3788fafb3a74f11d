#include "base/logging/com_qz_SharedLogger.h"

#include "base/logging/com_qz_tarvik_defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogSecrets.h"

#include <QFile>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pravon {

namespace {

// What the log entry point holds: the shared logger's class method, so that the logger itself
// is made on the first message.
class SharedLoggerClass : public ILogger {
public:
    void logWithLevel(unsigned level, const QString &message) override {
        com_qz_SharedLogger::logWithLevel(level, message);
    }
};

QByteArray pathBytes(const QString &path) {
    return QFile::encodeName(path);
}

} // namespace

void com_qz_SharedLogger::install() {
    Log::install(std::make_shared<SharedLoggerClass>());
}

std::shared_ptr<com_qz_SharedLogger> com_qz_SharedLogger::defaultLogger() {
    // Never destroyed: log calls may come while the program's statics are being torn down.
    static std::shared_ptr<com_qz_SharedLogger> *shared = [] {
        std::shared_ptr<com_qz_SharedLogger> logger(new com_qz_SharedLogger());
        logger->start(UserDefaults::standard(), NotificationCenter::defaultCenter(), nullptr, true);
        return new std::shared_ptr<com_qz_SharedLogger>(std::move(logger));
    }();
    return *shared;
}

std::shared_ptr<com_qz_SharedLogger>
com_qz_SharedLogger::make(UserDefaults &defaults, NotificationCenter &center, std::FILE *stdErr) {
    std::shared_ptr<com_qz_SharedLogger> logger(new com_qz_SharedLogger());
    logger->start(defaults, center, stdErr, stdErr == nullptr);
    return logger;
}

void com_qz_SharedLogger::start(UserDefaults &defaults, NotificationCenter &center, std::FILE *stdErr,
                                bool detectDebugger) {
    loggingQueue_ = DispatchQueue::makeSerial(QStringLiteral("logging"));
    if (!loggingQueue_)
        return;
    stdERR_ = stdErr;
    if (detectDebugger && loggerShouldLogToStdErr())
        stdERR_ = stderr;
    configureWithUserDefaults(defaults);
    center_ = &center;
    const std::weak_ptr<com_qz_SharedLogger> weak = weak_from_this();
    defaultsObserver_ =
        center.addObserver(UserDefaults::DidChangeNotification, {}, [weak](const Notification &n) {
            if (auto self = weak.lock())
                self->userDefaultsDidChange(n);
        });
    terminateObserver_ =
        center.addObserver(ApplicationWillTerminateNotification, {}, [weak](const Notification &n) {
            if (auto self = weak.lock())
                self->applicationWillTerminate(n);
        });
}

com_qz_SharedLogger::~com_qz_SharedLogger() {
    if (center_) {
        center_->removeObserver(defaultsObserver_);
        center_->removeObserver(terminateObserver_);
    }
    // Queued blocks hold the logger weakly; the file is closed here, after the last of them.
    if (logFile_)
        std::fclose(logFile_);
}

void com_qz_SharedLogger::logWithLevel(unsigned level, const QString &message) {
    defaultLogger()->logWithLevelInstance(level, message);
}

void com_qz_SharedLogger::logFlush() {
    defaultLogger()->logFlushInstance();
}

bool com_qz_SharedLogger::stringIsEqualToString(const QString &a, const QString &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

qint64 com_qz_SharedLogger::tracerPidFromStatus(const QByteArray &status) {
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("TracerPid:"))
            return line.mid(int(sizeof("TracerPid:") - 1)).trimmed().toLongLong();
    }
    return 0;
}

bool com_qz_SharedLogger::loggerShouldLogToStdErr() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    return tracerPidFromStatus(status.readAll()) != 0;
}

QString com_qz_SharedLogger::levelName(unsigned level) {
    static const char *const names[] = {"Emergency", "Alert",  "Critical", "Error",
                                        "Warning",   "Notice", "Info",     "Debug"};
    return level < 8 ? QString::fromLatin1(names[level]) : QStringLiteral("Unknown");
}

QByteArray com_qz_SharedLogger::formatLine(unsigned level, const QString &message,
                                           const QDateTime &localTime) {
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    const double offsetHours = localTime.offsetFromUtc() / 3600.0;
    // Every line of the log file and of standard error is made here: no registered secret gets
    // past this point, whichever log door the message came through.
    const QString shown = LogSecrets::redacted(message);
    // Written by hand rather than with the C library's %.1f, which follows the user's locale.
    return QStringLiteral("%1-%2-%3 %4:%5:%6 GMT %7 <%8>: %9\n")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(QString::number(offsetHours, 'f', 1), levelName(level), shown)
        .toUtf8();
}

void com_qz_SharedLogger::logWithLevelInstance(unsigned level, const QString &message) {
    if (!loggingQueue_)
        return;
    const std::weak_ptr<com_qz_SharedLogger> weak = weak_from_this();
    loggingQueue_->async([weak, level, message] {
        auto self = weak.lock();
        if (!self || level > self->appliedLogLevel_)
            return;
        const QByteArray line = formatLine(level, message, QDateTime::currentDateTime());
        if (self->logFile_) {
            std::fwrite(line.constData(), 1, size_t(line.size()), self->logFile_);
            std::fflush(self->logFile_);
        }
        if (self->stdERR_)
            std::fwrite(line.constData(), 1, size_t(line.size()), self->stdERR_);
    });
}

void com_qz_SharedLogger::logFlushInstance() {
    if (!loggingQueue_)
        return;
    loggingQueue_->sync([this] {
        if (logFile_)
            std::fflush(logFile_);
        if (stdERR_)
            std::fflush(stdERR_);
    });
}

void com_qz_SharedLogger::configureWithUserDefaults(const UserDefaults &defaults) {
    if (!loggingQueue_)
        return;
    const unsigned level = com_qz_tarvik_defaults::com_qz_shared_logger_logLevel(defaults);
    const QString path = com_qz_tarvik_defaults::com_qz_shared_logger_logFilePath(defaults);
    const std::weak_ptr<com_qz_SharedLogger> weak = weak_from_this();
    loggingQueue_->async([weak, level, path] {
        if (auto self = weak.lock()) {
            self->changeLogLevel(level);
            self->changeLogFilePath(path, level != 0);
        }
    });
}

void com_qz_SharedLogger::userDefaultsDidChange(const Notification &notification) {
    const UserDefaults *defaults = notification.object.as<UserDefaults>();
    if (!loggingQueue_ || !defaults)
        return;
    const std::weak_ptr<com_qz_SharedLogger> weak = weak_from_this();
    const unsigned level = com_qz_tarvik_defaults::com_qz_shared_logger_logLevel(*defaults);
    const QString path = com_qz_tarvik_defaults::com_qz_shared_logger_logFilePath(*defaults);
    std::lock_guard<std::mutex> lock(currentLock_);
    if (level != currentLogLevel_) {
        currentLogLevel_ = level;
        loggingQueue_->async([weak, level] {
            if (auto self = weak.lock())
                self->changeLogLevel(level);
        });
    }
    if (!stringIsEqualToString(path, currentLogFilePath_)) {
        currentLogFilePath_ = path;
        loggingQueue_->async([weak, path, level] {
            if (auto self = weak.lock())
                self->changeLogFilePath(path, level != 0);
        });
    }
}

void com_qz_SharedLogger::applicationWillTerminate(const Notification &) {
    if (loggingQueue_) {
        loggingQueue_->sync([this] {
            if (logFile_) {
                std::fclose(logFile_);
                logFile_ = nullptr;
            }
        });
    }
    if (center_) {
        center_->removeObserver(defaultsObserver_);
        center_->removeObserver(terminateObserver_);
        defaultsObserver_ = {};
        terminateObserver_ = {};
    }
}

void com_qz_SharedLogger::changeLogLevel(unsigned level) {
    appliedLogLevel_ = level;
}

void com_qz_SharedLogger::changeLogFilePath(const QString &path, bool truncateFile) {
    if (logFile_) {
        std::fflush(logFile_);
        std::fclose(logFile_);
        logFile_ = nullptr;
    }
    if (path.isEmpty())
        return;
    if (truncateFile)
        truncateFileAtPath(path);
    const int fd = ::open(pathBytes(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    logFile_ = ::fdopen(fd, "a");
    if (!logFile_)
        ::close(fd);
}

bool com_qz_SharedLogger::writeBuffer(const char *bytes, qint64 length, int fd) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= written;
    }
    return true;
}

void com_qz_SharedLogger::truncateFileAtPath(const QString &path) {
    const QByteArray file = pathBytes(path);
    struct stat info {};
    if (::stat(file.constData(), &info) != 0 || info.st_size <= MaxLogFileSize)
        return;
    const QByteArray oldFile = file + ".old";
    if (::rename(file.constData(), oldFile.constData()) != 0)
        return;
    const int out = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0) {
        ::unlink(oldFile.constData());
        return;
    }
    const int in = ::open(oldFile.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ::close(out);
        ::unlink(oldFile.constData());
        return;
    }
    if (writeBuffer(RotationMarker.constData(), RotationMarker.size(), out) &&
        ::lseek(in, -off_t(KeptLogTailSize), SEEK_END) >= 0) {
        std::vector<char> buffer(CopyChunkSize);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !writeBuffer(buffer.data(), n, out))
                break;
        }
    }
    ::close(in);
    ::close(out);
    ::unlink(oldFile.constData());
}

} // namespace pravon
