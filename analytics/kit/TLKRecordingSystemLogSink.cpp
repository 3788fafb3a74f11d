/*
 * Keeps in memory what a system log would be given, so that it can be read back; each access takes
 * the same mutex.
 */
#include "analytics/kit/TLKRecordingSystemLogSink.h"

namespace pravon {

bool TLKRecordingSystemLogSink::open(const QString &ident) {
    std::lock_guard lock(mutex_);
    // Counted before the refusal test, so refused attempts count too; they leave the ident
    // unchanged.
    ++openCount_;
    if (!opens_)
        return false;
    ident_ = ident;
    return true;
}

void TLKRecordingSystemLogSink::write(int level, const QString &text) {
    std::lock_guard lock(mutex_);
    // Lines are recorded whether or not the sink is open.
    lines_.append({level, text});
}

void TLKRecordingSystemLogSink::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

QVector<TLKRecordingSystemLogSink::Line> TLKRecordingSystemLogSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

QString TLKRecordingSystemLogSink::ident() const {
    std::lock_guard lock(mutex_);
    return ident_;
}

int TLKRecordingSystemLogSink::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

bool TLKRecordingSystemLogSink::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

} // namespace pravon
