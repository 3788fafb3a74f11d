// The analytics kit's shared logger: one process-wide installed logger (none at first), with the
// shared system logger as the fallback, and the tagged line form every kit log site uses:
// "<TAG> [Class(0x...)]:line message", always sent at kit level 4 (the tag never chooses the
// level). Kit log sites run through TLK_LOG, which skips the formatting of lines that the shared
// logger would not write. Threads: any; the installed logger is guarded by a lock. Owns: the installed logger.
#pragma once

#include "analytics/kit/ITLKLogger.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace pravon {

class TLKLogger {
public:
    enum class Tag { Debug, Info, Warning, Error };

    // The installed logger, or the shared system logger when none is installed (not stored).
    static std::shared_ptr<ITLKLogger> sharedLogger();
    // Installs a logger; nullptr brings back the fallback.
    static void setSharedLogger(std::shared_ptr<ITLKLogger> logger);

    // The text of a tagged line.
    static QString taggedLine(Tag tag, const QString &className, const void *receiver, std::int64_t line,
                              const QString &message);
    // Whether the shared logger takes kit lines (level 4) at all.
    static bool isLogging();
    // Sends a tagged line to the shared logger at kit level 4 (formatted only when it is taken).
    static void log(Tag tag, const QString &className, const void *receiver, std::int64_t line,
                    const QString &message);

    // Brackets a kit method: increases the shared logger's indentation now and decreases it when
    // the scope ends, on every path.
    class IndentScope {
    public:
        IndentScope();
        ~IndentScope();
        IndentScope(const IndentScope &) = delete;
        IndentScope &operator=(const IndentScope &) = delete;

    private:
        std::shared_ptr<ITLKLogger> logger_;
    };
};

} // namespace pravon

// Runs a kit log statement only while the shared logger takes kit lines, so that the text of a
// line nobody takes is never formatted: TLK_LOG(logStoreLine(tag, this, __LINE__, VKFormat(...)));
#define TLK_LOG(...)                                                                                               \
    do {                                                                                                           \
        if (::pravon::TLKLogger::isLogging()) {                                                                    \
            __VA_ARGS__;                                                                                           \
        }                                                                                                          \
    } while (0)
