#include "software/downloads/TVKDownloadDestinationFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pravon {

Status TVKDownloadDestinationFile::open(const QString &path) {
    (void)close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return POSIXError::withSystemDescription(errno);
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
