#include "software/downloads/TVKDownloadDestinationFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

Status TVKDownloadDestinationFile::open(const QString &path) {
    (void)close();
    // Emptied only when it holds something: truncating a file (even an empty one) marks it on
    // some file systems (ext4) as replaced, and closing it then pushes all that was written out to
    // the disk at once, in the closing thread.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return POSIXError::withSystemDescription(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        const int error = errno;
        ::close(fd);
        return POSIXError::withSystemDescription(error);
    }
    fd_ = fd;
    return {};
}

Status TVKDownloadDestinationFile::write(const char *data, qsizetype length) {
    if (fd_ < 0)
        return POSIXError::withSystemDescription(EBADF);
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return POSIXError::withSystemDescription(n < 0 ? errno : EIO);
        data += n;
        length -= n;
    }
    return {};
}

Status TVKDownloadDestinationFile::close() {
    if (fd_ < 0)
        return {};
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return POSIXError::withSystemDescription(errno);
    return {};
}

} // namespace pravon
