#include "software/installer/TVKIPCSocket.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace pravon {

namespace {

Error socketError(int code, const char *text) { return Error::make(TVKIPCSocket::ErrorDomain, code, QString::fromLatin1(text)); }

Result<sockaddr_un> socketAddress(const QString &path) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path))
        return socketError(TVKIPCSocket::PathTooLong, "socket path empty or too long");
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

qint64 monotonicMs() {
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `events` on fd; false on time-out. A time-out below 0 waits without limit.
Result<bool> waitFor(int fd, short events, qint64 deadline) {
    for (;;) {
        int wait = -1;
        if (deadline >= 0)
            wait = int(std::max<qint64>(0, deadline - monotonicMs()));
        pollfd p {fd, events, 0};
        const int n = ::poll(&p, 1, wait);
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return POSIXError::withSystemDescription(errno);
    }
}

} // namespace

TVKIPCSocket::TVKIPCSocket(int fd, QString unlinkPath) : fd_(fd), unlinkPath_(std::move(unlinkPath)) {}

TVKIPCSocket::~TVKIPCSocket() { close(); }

void TVKIPCSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!unlinkPath_.isEmpty()) {
        ::unlink(QFile::encodeName(unlinkPath_).constData());
        unlinkPath_.clear();
    }
}

std::shared_ptr<TVKIPCSocket> TVKIPCSocket::adopt(int fd) { return std::shared_ptr<TVKIPCSocket>(new TVKIPCSocket(fd)); }

Result<std::shared_ptr<TVKIPCSocket>> TVKIPCSocket::listenAt(const QString &path) {
    const Result<sockaddr_un> address = socketAddress(path);
    if (!address)
        return address.error();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return POSIXError::withSystemDescription(errno);
    // The socket file is made 0600 from the start: nobody else may even connect. Linux gives the
    // file bind() makes the mode of the socket's own inode (less the umask), so that mode is set
    // on the descriptor first; the process-wide umask, which other threads use, stays untouched.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address.value()), sizeof(sockaddr_un)) != 0) {
        const int e = errno;
        ::close(fd);
        return POSIXError::withSystemDescription(e);
    }
    if (::listen(fd, 8) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return POSIXError::withSystemDescription(e);
    }
    return std::shared_ptr<TVKIPCSocket>(new TVKIPCSocket(fd, path));
}

Result<std::shared_ptr<TVKIPCSocket>> TVKIPCSocket::connectTo(const QString &path) {
    const Result<sockaddr_un> address = socketAddress(path);
    if (!address)
        return address.error();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return POSIXError::withSystemDescription(errno);
    int r;
    do
        r = ::connect(fd, reinterpret_cast<const sockaddr *>(&address.value()), sizeof(sockaddr_un));
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int e = errno;
        ::close(fd);
        return POSIXError::withSystemDescription(e);
    }
    return adopt(fd);
}

Result<std::optional<std::shared_ptr<TVKIPCSocket>>> TVKIPCSocket::accept() {
    if (fd_ < 0)
        return socketError(Closed, "socket closed");
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return std::optional<std::shared_ptr<TVKIPCSocket>>(adopt(fd));
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
            return std::optional<std::shared_ptr<TVKIPCSocket>>();
        return POSIXError::withSystemDescription(errno);
    }
}

Status TVKIPCSocket::send(const QByteArray &datagram, unsigned timeoutMs) const {
    if (fd_ < 0)
        return socketError(Closed, "socket closed");
    const qint64 deadline = timeoutMs == 0 ? -1 : monotonicMs() + timeoutMs;
    for (;;) {
        const ssize_t n = ::send(fd_, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return {};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return POSIXError::withSystemDescription(errno);
        const Result<bool> ready = waitFor(fd_, POLLOUT, deadline);
        if (!ready)
            return ready.error();
        if (!ready.value())
            return socketError(TimedOut, "send timed out");
    }
}

Status TVKIPCSocket::passCredentials() {
    if (fd_ < 0)
        return socketError(Closed, "socket closed");
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0)
        return POSIXError::withSystemDescription(errno);
    credentialsPassed_ = true;
    return {};
}

Result<std::optional<QByteArray>> TVKIPCSocket::receive(int timeoutMs, qsizetype maxBytes, Credentials *sender) {
    if (fd_ < 0)
        return socketError(Closed, "socket closed");
    // A sequenced-packet socket reads 0 bytes both for a datagram of no bytes and for the end of
    // the connection; only a datagram comes with credentials (Linux gives them with every datagram
    // read while the option is on, those queued before it was set too, which name process 0).
    if (!credentialsPassed_) {
        if (const Status passed = passCredentials(); !passed)
            return passed.error();
    }
    const qint64 deadline = timeoutMs == 0 ? -1 : timeoutMs < 0 ? monotonicMs() : monotonicMs() + timeoutMs;
    if (receiveBuffer_.size() < maxBytes + 1)
        receiveBuffer_.resize(maxBytes + 1);
    for (;;) {
        iovec vector {receiveBuffer_.data(), size_t(maxBytes + 1)};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] {};
        msghdr header {};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        const ssize_t n = ::recvmsg(fd_, &header, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (n >= 0) {
            std::optional<Credentials> credentials;
            for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                    c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                    ucred cred {};
                    std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
                    credentials = Credentials {cred.pid, cred.uid};
                }
            }
            if (n == 0 && !credentials)
                return socketError(Closed, "peer closed the channel");
            if (sender)
                *sender = credentials.value_or(Credentials {0, uid_t(-1)});
            if (n > maxBytes)
                return socketError(Oversized, "message longer than allowed");
            return std::optional<QByteArray>(QByteArray(receiveBuffer_.constData(), qsizetype(n)));
        }
        if (errno == EINTR)
            continue;
        // A peer that closes while messages it never read wait in its queue leaves a pending
        // reset, which the kernel reports once, before the messages that peer had sent still
        // waiting here: those are read (and the close after them) on the next turn.
        if (errno == ECONNRESET)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return POSIXError::withSystemDescription(errno);
        const Result<bool> ready = waitFor(fd_, POLLIN, deadline);
        if (!ready)
            return ready.error();
        if (!ready.value())
            return std::optional<QByteArray>();
    }
}

Result<TVKIPCSocket::Credentials> TVKIPCSocket::peerCredentials() const {
    ucred cred {};
    socklen_t length = sizeof(cred);
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return POSIXError::withSystemDescription(errno);
    return Credentials {cred.pid, cred.uid};
}

} // namespace pravon
