// A program logger for tests: installed as the shared logger for the scope of the object, it
// keeps every line with its level. Header-only; any thread.
#pragma once

#include "platform/foundation/Log.h"

#include <QString>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pravon::test {

class RecordingProgramLogger : public ILogger {
public:
    void logWithLevel(unsigned level, const QString &message) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, message});
    }
    std::vector<std::pair<unsigned, QString>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines at the level that contain the text.
    int count(unsigned level, const QString &text) const {
        int n = 0;
        for (const auto &[l, line] : lines())
            n += l == level && line.contains(text);
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<unsigned, QString>> lines_;
};

class ScopedProgramLogger {
public:
    ScopedProgramLogger() { Log::install(logger_); }
    ~ScopedProgramLogger() { Log::uninstall(); }
    ScopedProgramLogger(const ScopedProgramLogger &) = delete;
    ScopedProgramLogger &operator=(const ScopedProgramLogger &) = delete;
    RecordingProgramLogger *operator->() const { return logger_.get(); }

private:
    std::shared_ptr<RecordingProgramLogger> logger_ = std::make_shared<RecordingProgramLogger>();
};

} // namespace pravon::test
