#include "software/installer/TVKIPCPeerIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

std::optional<quint64> TVKIPCPeerIdentity::parseStartTime(const QByteArray &statText) {
    // "<pid> (<comm>) <state> ..." : the fields after the last ')' begin with field 3.
    const qsizetype close = statText.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = statText.mid(close + 1).simplified().split(' ');
    constexpr int kStartTimeIndex = 22 - 3;
    if (fields.size() <= kStartTimeIndex)
        return std::nullopt;
    bool ok = false;
    const quint64 value = fields.at(kStartTimeIndex).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

Result<quint64> TVKIPCPeerIdentity::startTimeOf(pid_t pid) {
    if (pid <= 0)
        return POSIXError::make(ESRCH, QStringLiteral("no such process"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return POSIXError::make(ESRCH, QStringLiteral("no such process"));
    const QByteArray text = stat.read(4096);
    const std::optional<quint64> start = parseStartTime(text);
    if (!start)
        return POSIXError::make(EIO, QStringLiteral("unreadable process status"));
    // A process that has ended but is not yet reaped is not running.
    const qsizetype close = text.lastIndexOf(')');
    if (close + 2 < text.size() && text.at(close + 2) == 'Z')
        return POSIXError::make(ESRCH, QStringLiteral("process has ended"));
    return *start;
}

Result<TVKIPCPeerIdentity> TVKIPCPeerIdentity::ofProcess(pid_t pid) {
    const Result<quint64> before = startTimeOf(pid);
    if (!before)
        return before.error();
    TVKIPCPeerIdentity identity;
    identity.pid = pid;
    identity.startTime = before.value();
    struct stat st {};
    const QByteArray procDir = QStringLiteral("/proc/%1").arg(pid).toLatin1();
    if (::stat(procDir.constData(), &st) != 0)
        return POSIXError::withSystemDescription(errno);
    identity.uid = st.st_uid;
    identity.executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const Result<quint64> after = startTimeOf(pid);
    if (!after || after.value() != identity.startTime)
        return POSIXError::make(ESRCH, QStringLiteral("process has changed"));
    return identity;
}

Result<TVKIPCPeerIdentity> TVKIPCPeerIdentity::ofSocketPeer(int fd) {
    ucred cred {};
    socklen_t length = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return POSIXError::withSystemDescription(errno);
    Result<TVKIPCPeerIdentity> identity = ofProcess(cred.pid);
    if (!identity)
        return identity.error();
    // The user the kernel recorded for the connection is the one that counts.
    identity.value().uid = cred.uid;
    return identity;
}

TVKIPCPeerIdentity::Executable::~Executable() {
    if (fd_ >= 0)
        ::close(fd_);
}

QString TVKIPCPeerIdentity::Executable::contentPath() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

Result<std::unique_ptr<TVKIPCPeerIdentity::Executable>> TVKIPCPeerIdentity::openExecutable() const {
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLatin1();
    std::unique_ptr<Executable> executable(new Executable);
    executable->fd_ = ::open(link.constData(), O_RDONLY | O_CLOEXEC);
    if (executable->fd_ < 0)
        return POSIXError::withSystemDescription(errno);
    // The file opened belongs to this process only when the process id still names it.
    if (!isStillRunning())
        return POSIXError::make(ESRCH, QStringLiteral("process has changed"));
    struct stat opened {};
    if (::fstat(executable->fd_, &opened) != 0)
        return POSIXError::withSystemDescription(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_nlink == 0)
        return POSIXError::make(ENOENT, QStringLiteral("the process's executable has been deleted"));
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
    if (length <= 0 || target[0] != '/')
        return POSIXError::make(ENOENT, QStringLiteral("the process's executable has no path"));
    const QByteArray path(target, length);
    // The path text of a deleted file ends with " (deleted)"; a file made under that very name
    // is some other file, which the comparison below tells apart too.
    struct stat named {};
    if (::stat(path.constData(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return POSIXError::make(ENOENT, QStringLiteral("the file at %1 is not the process's executable")
                                            .arg(QFile::decodeName(path)));
    executable->path = QFile::decodeName(path);
    executable->device = opened.st_dev;
    executable->inode = opened.st_ino;
    return executable;
}

bool TVKIPCPeerIdentity::isStillRunning() const {
    const Result<quint64> now = startTimeOf(pid);
    return now && now.value() == startTime;
}

} // namespace pravon
