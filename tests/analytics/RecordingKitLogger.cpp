/*
 * Keeps log lines in memory behind a mutex, so that threads can log while a test reads; readers
 * receive copies made under the lock.
 */
#include "tests/analytics/RecordingKitLogger.h"

#include "analytics/kit/TLKLogger.h"

namespace pravon::test {

void RecordingKitLogger::logMessage(const QString &text, std::uint64_t logLevel) {
    // Null text is dropped, while an empty string that is not null is still recorded.
    if (text.isNull())
        return;
    std::lock_guard lock(mutex_);
    lines_.append({text, logLevel, indent_});
}

void RecordingKitLogger::increaseLogIndent() {
    std::lock_guard lock(mutex_);
    ++indent_;
}

void RecordingKitLogger::decreaseLogIndent() {
    std::lock_guard lock(mutex_);
    // An unmatched decrease stops at zero, so the indentation never goes negative.
    if (indent_ > 0)
        --indent_;
}

QVector<RecordingKitLogger::Line> RecordingKitLogger::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

QStringList RecordingKitLogger::linesContaining(const QString &fragment) const {
    std::lock_guard lock(mutex_);
    QStringList found;
    for (const Line &line : lines_)
        if (line.text.contains(fragment))
            found << line.text;
    return found;
}

int RecordingKitLogger::indent() const {
    std::lock_guard lock(mutex_);
    return indent_;
}

void RecordingKitLogger::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

ScopedRecordingKitLogger::ScopedRecordingKitLogger() : logger_(std::make_shared<RecordingKitLogger>()) {
    TLKLogger::setSharedLogger(logger_);
}

ScopedRecordingKitLogger::~ScopedRecordingKitLogger() {
    // Sets null instead of restoring a logger installed earlier, so these scopes must not be
    // nested.
    TLKLogger::setSharedLogger(nullptr);
}

} // namespace pravon::test
