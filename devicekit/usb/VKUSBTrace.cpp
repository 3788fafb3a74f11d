#include "devicekit/usb/VKUSBTrace.h"

#include "platform/foundation/UserFolders.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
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
    if (bytes.isEmpty())
        return;
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.fd < 0 && !s.triedOpen)
        openLocked(s);
    if (s.fd < 0)
        return;
    if (s.size > 0 && s.size + bytes.size() > kMaximumBytes)
        rotateLocked(s);
    if (s.fd < 0)
        return;
    // At most the bound in one file: a record larger than the bound keeps its tail.
    const QByteArrayView kept = bytes.size() > kMaximumBytes ? bytes.last(kMaximumBytes) : bytes;
    const char *p = kept.data();
    qsizetype left = kept.size();
    while (left > 0) {
        const ssize_t n = ::write(s.fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= n;
        s.size += n;
    }
}

void VKUSBTrace::recordMessage(const QString &message) {
    record(message.toUtf8());
}

} // namespace pravon
