#include "devicekit/usb/VKUSBTrace.h"

#include "platform/foundation/UserFolders.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace pravon {

namespace {

struct TraceState {
    std::mutex mutex;
    QString path;
    int fd = -1;
    bool triedOpen = false;
    qint64 size = 0;
};

TraceState &state() {
    static TraceState s;
    return s;
}

QString defaultPath() {
    return UserFolders::logsFolder() + QLatin1Char('/') + VKUSBTrace::FileName;
}

void closeLocked(TraceState &s) {
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

void openLocked(TraceState &s) {
    s.triedOpen = true;
    if (s.path.isEmpty())
        s.path = defaultPath();
    const QByteArray native = QFile::encodeName(s.path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return;
    }
    s.fd = fd;
    s.size = st.st_size;
}

void rotateLocked(TraceState &s) {
    closeLocked(s);
    const QByteArray native = QFile::encodeName(s.path);
    const QByteArray old = QFile::encodeName(s.path + QStringLiteral(".1"));
    ::rename(native.constData(), old.constData());
    openLocked(s);
}

} // namespace

QString VKUSBTrace::path() {
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    return s.path.isEmpty() ? defaultPath() : s.path;
}

void VKUSBTrace::setPath(const QString &path) {
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    closeLocked(s);
    s.path = path;
    s.triedOpen = false;
}

void VKUSBTrace::record(QByteArrayView bytes) {
    record(bytes, {});
}

void VKUSBTrace::record(QByteArrayView line, QByteArrayView bytes) {
    const qsizetype total = line.size() + bytes.size();
    if (total == 0)
        return;
    // At most the bound in one file: a record larger than the bound keeps its tail.
    if (total > kMaximumBytes) {
        QByteArray joined;
        joined.reserve(total);
        joined.append(line).append(bytes);
        const QByteArrayView tail = QByteArrayView(joined).last(kMaximumBytes);
        record(tail, {});
        return;
    }
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.fd < 0 && !s.triedOpen)
        openLocked(s);
    if (s.fd < 0)
        return;
    if (s.size > 0 && s.size + total > kMaximumBytes)
        rotateLocked(s);
    if (s.fd < 0)
        return;
    iovec parts[2] = {{const_cast<char *>(line.data()), size_t(line.size())},
                      {const_cast<char *>(bytes.data()), size_t(bytes.size())}};
    iovec *part = parts;
    int count = 2;
    while (count > 0) {
        if (part->iov_len == 0) {
            ++part;
            --count;
            continue;
        }
        const ssize_t n = ::writev(s.fd, part, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        s.size += n;
        // Step past what was written (a short write leaves the rest for the next call).
        size_t left = size_t(n);
        while (count > 0 && left >= part->iov_len) {
            left -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char *>(part->iov_base) + left;
            part->iov_len -= left;
        }
    }
}

void VKUSBTrace::recordMessage(const QString &message) {
    record(message.toUtf8());
}

} // namespace pravon
