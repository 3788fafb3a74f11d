#include "installer-tool/TVKFileLock.h"

#include "software/installer/TVKInstallerChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pravon {

QString TVKFileLock::defaultLockFilePath() { return lockFilePath(::geteuid() == 0); }

QString TVKFileLock::lockFilePath(bool privileged) {
    if (privileged)
        return QDir(QStringLiteral("/run")).filePath(LockFileName);
    const Result<QString> folder = TVKInstallerChannel::runtimeFolder();
    return folder ? QDir(folder.value()).filePath(LockFileName) : QString();
}

TVKFileLock::TVKFileLock(QString filePath, std::chrono::milliseconds waitLimit)
    : filePath_(std::move(filePath)), waitLimit_(waitLimit) {}

TVKFileLock::~TVKFileLock() { unlock(); }

TVKFileLock::Outcome TVKFileLock::lock(const std::function<bool()> &keepWaiting) {
    if (isLocked())
        return Outcome::Locked;
    if (filePath_.isEmpty())
        return Outcome::Unavailable;
    const int fd = ::open(QFile::encodeName(filePath_).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Outcome::Unavailable;
    const QDeadlineTimer deadline(waitLimit_);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFileDescriptor_ = fd;
            return Outcome::Locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return Outcome::Unavailable;
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return Outcome::TimedOut;
        }
        if (keepWaiting && !keepWaiting()) {
            ::close(fd);
            return Outcome::Abandoned;
        }
        QThread::msleep(50);
    }
}

void TVKFileLock::unlock() {
    if (!isLocked())
        return;
    ::flock(lockFileDescriptor_, LOCK_UN);
    ::close(lockFileDescriptor_);
    lockFileDescriptor_ = -1;
}

} // namespace pravon
