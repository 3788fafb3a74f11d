// Who a process is, as far as the installer channel trusts it: its process id, its user, its
// start time (so that a process id reused by a later process does not pass for the first) and
// its executable. Read from /proc; the executable of another user's process cannot be read
// without privileges and is then empty.
// A plain value; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <memory>
#include <sys/types.h>

namespace pravon {

class TVKIPCPeerIdentity {
public:
    pid_t pid = 0;
    uid_t uid = 0;
    // Clock ticks since boot at which the process started (field 22 of /proc/<pid>/stat).
    quint64 startTime = 0;
    // The resolved path of the process's executable; empty when it cannot be read.
    QString executable;

    // The identity of a running process; an error when there is no such process.
    static Result<TVKIPCPeerIdentity> ofProcess(pid_t pid);
    // The identity of the process at the other end of a connected socket (SO_PEERCRED). The
    // start time is read before and after the executable, so both belong to one process.
    static Result<TVKIPCPeerIdentity> ofSocketPeer(int fd);

    // The start time of a running process, or an error when it does not run.
    static Result<quint64> startTimeOf(pid_t pid);
    // True while the process with this id is the same one (same start time) and has not ended.
    bool isStillRunning() const;
    // The executable a process really runs, opened through /proc/<pid>/exe itself (the kernel's
    // reference, not the path that link names), together with the path it was started from.
    // Its bytes are read through contentPath(). Owns the descriptor.
    class Executable {
    public:
        ~Executable();
        Executable(const Executable &) = delete;
        Executable &operator=(const Executable &) = delete;
        // The path the process was started from; the file there is the open file itself.
        QString path;
        // The open file's device and inode, which tell it from any later file at `path`.
        dev_t device = 0;
        ino_t inode = 0;
        // A path through which the open file's bytes are read (this process's descriptor).
        QString contentPath() const;

    private:
        friend class TVKIPCPeerIdentity;
        Executable() = default;
        int fd_ = -1;
    };
    // Opens this process's executable. An error when the process is no longer this one (another
    // start time), its executable has been deleted, or the file at its path is no longer the file
    // it runs (deleted and replaced, renamed over): a signature beside that path would not be the
    // signature of what runs. The executable of another user's process needs privileges.
    Result<std::unique_ptr<Executable>> openExecutable() const;

    // The start time field of a /proc/<pid>/stat text (the command name may hold blanks and
    // parentheses); nullopt when the text is not of that form.
    static std::optional<quint64> parseStartTime(const QByteArray &statText);
};

} // namespace pravon
