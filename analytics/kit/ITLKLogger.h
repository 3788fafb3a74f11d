// The analytics kit's replaceable logger: what every kit class logs through (TLKLogger). Kit
// levels: 0 none, 1 error, 2 warning, 3 info, 4 verbose. Implementations must be callable from
// any thread.
#pragma once

#include <QString>
#include <cstdint>

namespace pravon {

class ITLKLogger {
public:
    virtual ~ITLKLogger() = default;

    virtual void logVerbose(const QString &message) = 0;
    virtual void logInfo(const QString &message) = 0;
    virtual void logWarning(const QString &message) = 0;
    virtual void logError(const QString &message) = 0;
    // Writes an already formatted line at a kit level; a null text writes nothing.
    virtual void logMessage(const QString &text, std::uint64_t logLevel) = 0;
    virtual void increaseLogIndent() = 0;
    virtual void decreaseLogIndent() = 0;
    // Returns once every line submitted before the call has been written.
    virtual void flush() = 0;
    virtual std::uint64_t logLevel() const = 0;
    // Whether a line at this kit level would be written anywhere; the kit formats no line a
    // logger does not take. Loggers that cannot tell answer true.
    virtual bool takesLevel(std::uint64_t logLevel) const { return true; }
    virtual void setLogLevel(std::uint64_t logLevel) = 0;
    // An extra log file; loggers without one answer a null string and ignore the setter.
    virtual QString filePath() const { return {}; }
    virtual void setFilePath(const QString &) {}
};

} // namespace pravon
