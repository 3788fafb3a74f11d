// What a scripted plug-in was asked to do, one entry a call, in order ("start:<task>",
// "shutDown", ...). Blocks the plug-in hands out may write to it from any thread. Header-only.
#pragma once

#include <QStringList>
#include <memory>
#include <mutex>

namespace pravon::test {

class ScriptJournal {
public:
    void add(const QString &entry) {
        std::lock_guard lock(mutex_);
        entries_ << entry;
    }
    QStringList entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    QStringList entries_;
};

using ScriptJournalPtr = std::shared_ptr<ScriptJournal>;

} // namespace pravon::test
