/*
 * Takes log lines from any thread and writes them in order on a serial queue. logMessage() obtains
 * that queue from queue(), which opens the outputs on the first line, then adds the indentation
 * and submits writeLine(). Settings and setup state are guarded by mutex_, and what the writes use
 * by writeMutex_, so a slow write does not block submitting threads. Setup is tried once: after a
 * failure or close() later lines are dropped. The level and file path must therefore be set before
 * the first line.
 */
#include "analytics/kit/TLKSystemLogger.h"

#include "analytics/kit/TLKSyslogSocketSink.h"
#include "base/logging/TVKLog.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/LogSecrets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

namespace {

const char *levelName(int level) {
    static const char *const names[] = {"Emergency", "Alert",  "Critical", "Error",
                                        "Warning",   "Notice", "Info",     "Debug"};
    // A level outside 0 to 7 is shown as "Emergency", so the array is never read out of bounds.
    return level >= 0 && level < 8 ? names[level] : "Emergency";
}

// A write may take only part of the bytes, so it goes on from where the last one stopped. A call
// interrupted by a signal is repeated; any other error, or a write of nothing, drops the rest.
void writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

std::shared_ptr<TLKSystemLogger> TLKSystemLogger::create(std::shared_ptr<ITLKSystemLogSink> sink) {
    return std::shared_ptr<TLKSystemLogger>(new TLKSystemLogger(std::move(sink)));
}

std::shared_ptr<TLKSystemLogger> TLKSystemLogger::sharedLogger() {
    // Never destroyed: kit objects released during exit may still log.
    static const auto *shared =
        new std::shared_ptr<TLKSystemLogger>(create(std::make_shared<TLKSyslogSocketSink>()));
    return *shared;
}

TLKSystemLogger::TLKSystemLogger(std::shared_ptr<ITLKSystemLogSink> sink) : sink_(std::move(sink)) {}

TLKSystemLogger::~TLKSystemLogger() {
    close();
}

// Lower system levels are more severe. Kit level 0 and unknown values map to 0, which as a filter
// admits just level 0 lines.
int TLKSystemLogger::systemLogLevelFromLogLevel(std::uint64_t logLevel) {
    switch (logLevel) {
    case 1:
        return 3;
    case 2:
        return 4;
    case 3:
        return 6;
    case 4:
        return 7;
    default:
        return 0;
    }
}

bool TLKSystemLogger::shouldLogToStdErr() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives the tracing process's id here, 0 when there is none. "TracerPid:" is 10
        // characters long, so mid(10) leaves the tab and the number.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

void TLKSystemLogger::logVerbose(const QString &message) {
    logMessage(VKFormat("%@", message), 4);
}
void TLKSystemLogger::logInfo(const QString &message) {
    logMessage(VKFormat("%@", message), 3);
}
void TLKSystemLogger::logWarning(const QString &message) {
    logMessage(VKFormat("%@", message), 2);
}
void TLKSystemLogger::logError(const QString &message) {
    logMessage(VKFormat("%@", message), 1);
}

std::shared_ptr<DispatchQueue> TLKSystemLogger::queue() {
    std::lock_guard lock(mutex_);
    if (open_ || skipSetup_)
        return queue_;
    // Set before anything can fail, so a failed setup is not repeated for each line. The mutex is
    // recursive, and a call that comes back in on this thread during setup gets the still null
    // queue_ rather than starting a second setup.
    skipSetup_ = true;
    auto queue = DispatchQueue::makeSerial(QStringLiteral("TLKSystemLog"));
    filterLevel_ = systemLogLevelFromLogLevel(logLevel_);
    const QString path = filePath_;
    if (!queue)
        return nullptr;
    const QString ident = VKFormat("Tallykit.%p", static_cast<const void *>(this)).left(47);
    if (!sink_ || !sink_->open(ident)) {
        TVKLog(LogLevel::Error, "%@", QStringLiteral("Could not establish connection to system log server"));
        return nullptr;
    }
    QVector<int> outputs;
    int fileDescriptor = -1;
    if (!path.isEmpty()) {
        // The file may hold what the kit logs about the user's activity: owner-only.
        // An existing file is made owner-only too; a symbolic link in its place is refused.
        int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                        0600);
        // The mode passed to open() applies only when the file is created, so an existing file
        // needs this call. If it fails, the file is given up rather than written with wider
        // permissions.
        if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) {
            TVKLog(LogLevel::Error, "Could not enable writing to log file {error: %d, file: %@}", errno, path);
        } else {
            fileDescriptor = fd;
            outputs.append(fd);
        }
    }
    if (shouldLogToStdErr())
        outputs.append(STDERR_FILENO);
    {
        // The write state is filled in as one step, under the lock that writeLine() takes. mutex_
        // is already held here; taking the two in the opposite order elsewhere could deadlock.
        std::lock_guard writeLock(writeMutex_);
        ident_ = ident;
        writeFilterLevel_ = filterLevel_;
        fileDescriptor_ = fileDescriptor;
        outputs_ = std::move(outputs);
        writing_ = true;
    }
    queue_ = std::move(queue);
    open_ = true;
    return queue_;
}

void TLKSystemLogger::logMessage(const QString &text, std::uint64_t logLevel) {
    if (text.isNull())
        return;
    const std::shared_ptr<DispatchQueue> writeQueue = queue();
    if (!writeQueue)
        return;
    QString line;
    {
        // The indentation is read on the calling thread, at submission. Read later on the queue,
        // it could already belong to another line.
        std::lock_guard lock(indentationMutex_);
        line = indentation_ + text;
    }
    const int level = systemLogLevelFromLogLevel(logLevel);
    // A waiting line does not keep the logger alive; if the logger is gone when its turn comes,
    // the line is dropped.
    std::weak_ptr<TLKSystemLogger> weak = weak_from_this();
    writeQueue->async([weak, line, level] {
        if (auto self = weak.lock())
            self->writeLine(level, line);
    });
}

void TLKSystemLogger::writeLine(int level, const QString &line) {
    // Only the write lock: a slow write must never hold up threads that submit lines.
    std::lock_guard lock(writeMutex_);
    if (!writing_)
        return;
    // The kit's own log is the program's second sink: it shows no registered secret either.
    const QString text = LogSecrets::redacted(line);
    // The filter applies to the sink alone; the file and standard error get the line whatever its
    // level. With filter level 4, an error (3) passes and an info line (6) does not.
    if (level <= writeFilterLevel_)
        sink_->write(level, text);
    if (outputs_.isEmpty())
        return;
    const QByteArray form =
        VKFormat("%@ %@[%lld] <%s>: %@\n",
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), ident_,
                 static_cast<long long>(::getpid()), levelName(level), text)
            .toUtf8();
    for (int fd : outputs_)
        writeAll(fd, form);
}

void TLKSystemLogger::increaseLogIndent() {
    std::lock_guard lock(indentationMutex_);
    indentation_.append(QStringLiteral("  "));
}

void TLKSystemLogger::decreaseLogIndent() {
    std::lock_guard lock(indentationMutex_);
    // A decrease without a matching increase leaves the empty indentation as it is.
    if (indentation_.size() > 1)
        indentation_.chop(2);
}

QString TLKSystemLogger::indentation() const {
    std::lock_guard lock(indentationMutex_);
    return indentation_;
}

// An empty block run with sync() on a serial queue returns once the lines submitted before it are
// done. On that queue itself the wait would deadlock, so it is skipped. Flushing does not open the
// connection.
void TLKSystemLogger::flush() {
    std::shared_ptr<DispatchQueue> writeQueue;
    {
        std::lock_guard lock(mutex_);
        writeQueue = queue_;
    }
    if (writeQueue && !writeQueue->isCurrent())
        writeQueue->sync([] {});
}

bool TLKSystemLogger::takesLevel(std::uint64_t logLevel) const {
    const int level = systemLogLevelFromLogLevel(logLevel);
    std::lock_guard lock(mutex_);
    // Once open, the values fixed at setup decide, since later setting changes do not reach the
    // connection.
    if (open_) {
        std::lock_guard writeLock(writeMutex_);
        return writing_ && (level <= writeFilterLevel_ || !outputs_.isEmpty());
    }
    if (skipSetup_)
        return false; // closed, or the connection failed: lines are dropped
    // Read from /proc once per process, to keep this check cheap for frequent callers; queue()
    // reads it afresh at setup.
    static const bool traced = shouldLogToStdErr();
    return level <= systemLogLevelFromLogLevel(logLevel_) || !filePath_.isEmpty() || traced;
}

std::uint64_t TLKSystemLogger::logLevel() const {
    std::lock_guard lock(mutex_);
    return logLevel_;
}

void TLKSystemLogger::setLogLevel(std::uint64_t logLevel) {
    std::lock_guard lock(mutex_);
    logLevel_ = logLevel;
}

QString TLKSystemLogger::filePath() const {
    std::lock_guard lock(mutex_);
    return filePath_;
}

void TLKSystemLogger::setFilePath(const QString &filePath) {
    std::lock_guard lock(mutex_);
    filePath_ = filePath;
}

// Taking writeMutex_ waits for a line being written, so no descriptor is closed under it. Lines
// still queued then find writing_ false and are dropped; call flush() first to keep them. A second
// call finds nothing left to close.
void TLKSystemLogger::close() {
    std::lock_guard lock(mutex_);
    skipSetup_ = true;
    queue_.reset();
    std::lock_guard writeLock(writeMutex_);
    if (open_ && sink_)
        sink_->close();
    open_ = false;
    writing_ = false;
    if (fileDescriptor_ >= 0)
        ::close(fileDescriptor_);
    fileDescriptor_ = -1;
    outputs_.clear();
}

} // namespace pravon
