// The kit's default logger: writes each line, prefixed with the current indentation, to the
// system log through its sink, in order, on its own serial queue "TLKSystemLog"; callers never
// wait for the system log. The connection is opened once, on the first line: its ident is
// "Tallykit.0x<address>", the system log stores only lines at or below the system-log level of
// the kit level read then, and the optional log file (owner-only 0600, new or existing; a
// symbolic link in its place is refused; appended) and standard error
// under a tracer receive every line in the text form "time ident[pid] <Level>: text".
// Threads: any. Owns: its sink, queue, outputs and indentation. Make it with create().
#pragma once

#include "analytics/kit/ITLKLogger.h"
#include "analytics/kit/ITLKSystemLogSink.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <mutex>

namespace pravon {

class DispatchQueue;

class TLKSystemLogger : public ITLKLogger, public std::enable_shared_from_this<TLKSystemLogger> {
public:
    static std::shared_ptr<TLKSystemLogger> create(std::shared_ptr<ITLKSystemLogSink> sink);
    // The process's shared instance, writing to the real system log; made on first use.
    static std::shared_ptr<TLKSystemLogger> sharedLogger();
    // The system-log level a kit level is written at: 1→3, 2→4, 3→6, 4→7, anything else → 0.
    static int systemLogLevelFromLogLevel(std::uint64_t logLevel);
    // Whether this process is being traced (a debugger is attached).
    static bool shouldLogToStdErr();

    ~TLKSystemLogger() override;

    void logVerbose(const QString &message) override;
    void logInfo(const QString &message) override;
    void logWarning(const QString &message) override;
    void logError(const QString &message) override;
    void logMessage(const QString &text, std::uint64_t logLevel) override;
    void increaseLogIndent() override;
    void decreaseLogIndent() override;
    void flush() override;
    // Both are read once, when the connection opens; later changes do not reach it.
    std::uint64_t logLevel() const override;
    // True while the system log's filter admits the level or a file or standard error receives
    // every line (before the connection opens: by the settings it will read).
    bool takesLevel(std::uint64_t logLevel) const override;
    void setLogLevel(std::uint64_t logLevel) override;
    QString filePath() const override;
    void setFilePath(const QString &filePath) override;

    // Ends logging for good: later lines are dropped and the connection never reopens.
    void close();
    QString indentation() const;

private:
    explicit TLKSystemLogger(std::shared_ptr<ITLKSystemLogSink> sink);
    // Opens the connection when needed; answers the queue (null when there is none).
    std::shared_ptr<DispatchQueue> queue();
    void writeLine(int level, const QString &text);

    // Settings and the connection's state; never held while a line is written.
    mutable std::recursive_mutex mutex_;
    std::shared_ptr<ITLKSystemLogSink> sink_;
    std::shared_ptr<DispatchQueue> queue_;
    bool open_ = false;
    bool skipSetup_ = false;
    std::uint64_t logLevel_ = 0;
    QString filePath_;
    int filterLevel_ = 0;

    // What the queue's writes use, set when the connection opens and torn down by close();
    // taken after mutex_ where both are held.
    mutable std::mutex writeMutex_;
    bool writing_ = false;
    int writeFilterLevel_ = 0;
    QString ident_;
    QVector<int> outputs_; // descriptors that receive every line; the file is ours to close
    int fileDescriptor_ = -1;

    mutable std::mutex indentationMutex_;
    QString indentation_;
};

} // namespace pravon
