// Who a process is, as far as the installer channel trusts it: its process id, its user, its
// start time (so that a process id reused by a later process does not pass for the first) and
// its executable. Read from /proc; the executable of another user's process cannot be read
// without privileges and is then empty.
// A plain value; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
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
    // The start time field of a /proc/<pid>/stat text (the command name may hold blanks and
    // parentheses); nullopt when the text is not of that form.
    static std::optional<quint64> parseStartTime(const QByteArray &statText);
};

} // namespace pravon
