// The lock that orders whole installation runs of Pakrun processes: an exclusive flock on a lock
// file. The file lies where only the installing user (or root) can create it: /run for root,
// else the user's runtime folder (or private temporary folder); it is made with mode 0600,
// never through a symbolic link, and never deleted. Waiting for the lock has a limit, so a
// process that holds it for ever cannot block installations for ever, and the waiter may give up
// earlier (when the one it installs for has gone).
//
// Threads: one thread. Owns: the lock file's descriptor while the lock is held.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

namespace pravon {

class TVKFileLock {
public:
    static inline const QString LockFileName = QStringLiteral("com.qz.software.96EB4066-D8CA-4343-ACC7-4D3CCFF4FB01");
    static constexpr std::chrono::milliseconds DefaultWaitLimit = std::chrono::minutes(30);

    // The lock file of this process's user (see above).
    static QString defaultLockFilePath();
    // The lock file for root (`privileged`) or for the user whose runtime folder this process has.
    static QString lockFilePath(bool privileged);

    // An empty path makes a lock that can never be held (lock() answers Unavailable).
    explicit TVKFileLock(QString filePath, std::chrono::milliseconds waitLimit = DefaultWaitLimit);
    ~TVKFileLock();
    TVKFileLock(const TVKFileLock &) = delete;
    TVKFileLock &operator=(const TVKFileLock &) = delete;

    enum class Outcome {
        Locked,       // held now (or already)
        TimedOut,     // another process held it for the whole wait
        Unavailable,  // the file cannot be opened; nothing is held
        Abandoned,    // the waiter gave up (keepWaiting answered false)
    };
    // Waits at most the wait limit for the lock; while it waits, `keepWaiting` (when given) is
    // asked about every 50 ms and ends the wait when it answers false.
    Outcome lock(const std::function<bool()> &keepWaiting = {});
    void unlock();
    bool isLocked() const { return lockFileDescriptor_ != -1; }
    QString filePath() const { return filePath_; }

private:
    QString filePath_;
    std::chrono::milliseconds waitLimit_;
    int lockFileDescriptor_ = -1;
};

} // namespace pravon
