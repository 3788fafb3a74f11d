// A kit logger for tests: records every line handed to it with its kit level and the
// indentation at that moment; installs itself as the kit's shared logger for its lifetime.
#pragma once

#include "analytics/kit/ITLKLogger.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <memory>
#include <mutex>

namespace pravon::test {

class RecordingKitLogger : public ITLKLogger {
public:
    struct Line {
        QString text;
        std::uint64_t level = 0;
        int indent = 0;
    };

    void logVerbose(const QString &message) override { logMessage(message, 4); }
    void logInfo(const QString &message) override { logMessage(message, 3); }
    void logWarning(const QString &message) override { logMessage(message, 2); }
    void logError(const QString &message) override { logMessage(message, 1); }
    void logMessage(const QString &text, std::uint64_t logLevel) override;
    void increaseLogIndent() override;
    void decreaseLogIndent() override;
    void flush() override {}
    std::uint64_t logLevel() const override { return 0; }
    void setLogLevel(std::uint64_t) override {}
    // Whether it takes lines at all (it does unless told otherwise).
    bool takesLevel(std::uint64_t) const override { return takesLines_.load(); }
    void setTakesLines(bool takes) { takesLines_.store(takes); }

    QVector<Line> lines() const;
    // The texts of the lines that contain the fragment.
    QStringList linesContaining(const QString &fragment) const;
    int indent() const;
    void clear();

private:
    mutable std::mutex mutex_;
    QVector<Line> lines_;
    int indent_ = 0;
    std::atomic<bool> takesLines_{true};
};

// Installs a fresh recording logger as the shared kit logger; uninstalls it when destroyed.
class ScopedRecordingKitLogger {
public:
    ScopedRecordingKitLogger();
    ~ScopedRecordingKitLogger();
    RecordingKitLogger &operator*() const { return *logger_; }
    RecordingKitLogger *operator->() const { return logger_.get(); }

private:
    std::shared_ptr<RecordingKitLogger> logger_;
};

} // namespace pravon::test
