#include "analytics/kit/TLKActivityStoreCheckpointer.h"

#include "platform/dispatch/DispatchQueue.h"

#include <QFile>
#include <mutex>
#include <sqlite3.h>

namespace pravon {

struct TLKActivityStoreCheckpointer::State {
    const QByteArray path;
    std::mutex mutex; // guards db and closed
    sqlite3 *db = nullptr;
    bool closed = false;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false}; // a checkpoint ended since the store's last commit

    explicit State(QByteArray p) : path(std::move(p)) {}

    void checkpoint() {
        {
            std::lock_guard lock(mutex);
            if (!closed) {
                if (!db) {
                    // No symbolic link is followed, and the file is never created here.
                    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                                        nullptr) != SQLITE_OK) {
                        sqlite3_close_v2(db);
                        db = nullptr;
                    } else {
                        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
                    }
                }
                // A failed checkpoint leaves the frames to the next one (or to the store).
                if (db)
                    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
        }
        finished.store(true);
        running.store(false);
    }
};

TLKActivityStoreCheckpointer::TLKActivityStoreCheckpointer(QString storePath)
    : state_(std::make_shared<State>(QFile::encodeName(storePath))),
      queue_(DispatchQueue::makeSerial(QStringLiteral("com.Tallykit.activityStoreCheckpoint"))) {}

TLKActivityStoreCheckpointer::~TLKActivityStoreCheckpointer() {
    close();
}

void TLKActivityStoreCheckpointer::committed(sqlite3 *db, int logFrames) {
    if (logFrames <= 0)
        return;
    // After the queue's checkpoint the log starts anew at the next write, unless frames were
    // committed while it copied: those the store copies itself, a short copy.
    const bool finished = state_->finished.exchange(false);
    if (logFrames >= LogFramesLimit || (finished && logFrames >= CheckpointFrames)) {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return;
    }
    if (logFrames >= CheckpointFrames && !state_->running.exchange(true)) {
        queue_->async([state = state_] { state->checkpoint(); });
    }
}

void TLKActivityStoreCheckpointer::close() {
    std::lock_guard lock(state_->mutex); // a running checkpoint ends first
    state_->closed = true;
    if (state_->db) {
        sqlite3_close_v2(state_->db);
        state_->db = nullptr;
    }
}

} // namespace pravon
