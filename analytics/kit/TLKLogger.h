// The analytics kit's shared logger: one process-wide installed logger (none at first), with the
// shared system logger as the fallback, and the tagged line form every kit log site uses:
// "<TAG> [Class(0x...)]:line message", always sent at kit level 4 (the tag never chooses the
// level). Threads: any; the installed logger is guarded by a lock. Owns: the installed logger.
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
    // Sends a tagged line to the shared logger at kit level 4.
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
