// Keeps an activity store's write-ahead log short without making the store's own thread wait
// for the disk: once the log holds CheckpointFrames frames after a commit, a connection of its
// own copies the committed frames into the store file, and syncs both, on a serial queue of its
// own (a passive checkpoint, which never blocks the store's writes). At the store's first commit
// after that, the store copies the few frames committed meanwhile itself, so that its next write
// starts the log anew: the log stays near CheckpointFrames frames, as with SQLite's own
// automatic checkpoint, which this replaces. Should the queue fall behind, the store copies
// everything itself once the log reaches LogFramesLimit frames. Durability is the store's: a
// commit survives a crash of the program before or during any checkpoint.
//
// Threads: committed() on the store's thread (from its connection's commit hook); close() on any
// thread but the checkpoint queue. Owns: its connection and its queue.
#pragma once

#include <QString>
#include <atomic>
#include <memory>

struct sqlite3;

namespace pravon {

class DispatchQueue;

class TLKActivityStoreCheckpointer {
public:
    static constexpr int CheckpointFrames = 1000;
    static constexpr int LogFramesLimit = 4 * CheckpointFrames;

    explicit TLKActivityStoreCheckpointer(QString storePath);
    ~TLKActivityStoreCheckpointer();
    TLKActivityStoreCheckpointer(const TLKActivityStoreCheckpointer &) = delete;
    TLKActivityStoreCheckpointer &operator=(const TLKActivityStoreCheckpointer &) = delete;

    // The store's connection `db` committed; its log now holds `logFrames` frames.
    void committed(sqlite3 *db, int logFrames);
    // Waits for a running checkpoint and closes the connection; nothing is started after it.
    // Must come before the store closes its own connection, so that the last connection to
    // close is the store's (which copies what is left and removes the log).
    void close();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<DispatchQueue> queue_;
};

} // namespace pravon
