// One end of the installer channel: a Unix-domain SOCK_SEQPACKET socket (listening or
// connected) that it owns and closes. Datagrams keep their boundaries, so one send is one
// message; a send waits while the peer's queue is full, or until a time-out when one is given.
//
// Threads: a connected socket may send from one thread while another receives; close() must not
// race with either. Owns: its descriptor (close-on-exec).
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace pravon {

class TVKIPCSocket {
public:
    // The socket's own errors (outside the POSIX ones).
    static inline const QString ErrorDomain = QStringLiteral("pravon.IPCSocket");
    enum ErrorCode { PathTooLong = 1, Closed = 2, TimedOut = 3, Oversized = 4 };

    ~TVKIPCSocket();
    TVKIPCSocket(const TVKIPCSocket &) = delete;
    TVKIPCSocket &operator=(const TVKIPCSocket &) = delete;

    // Listens at `path` (which must not exist yet); the socket file gets mode 0600 and is removed
    // when the socket is closed.
    static Result<std::shared_ptr<TVKIPCSocket>> listenAt(const QString &path);
    // Connects to the socket at `path`.
    static Result<std::shared_ptr<TVKIPCSocket>> connectTo(const QString &path);
    // Wraps a descriptor the caller hands over (one end of socketpair(), say).
    static std::shared_ptr<TVKIPCSocket> adopt(int fd);

    // A listening socket's next connection, or nullopt when none is waiting (never blocks).
    Result<std::optional<std::shared_ptr<TVKIPCSocket>>> accept();

    // Sends one datagram; a time-out of 0 waits as long as the peer's queue is full.
    Status send(const QByteArray &datagram, unsigned timeoutMs = 0) const;
    // The process and user of a peer or of a message's sender.
    struct Credentials {
        pid_t pid = 0;
        uid_t uid = 0;
    };

    // Receives one datagram: nullopt when none came within the time-out (0: wait without
    // limit; -1: do not wait); Closed when the peer has gone and nothing it sent is left;
    // Oversized (the datagram is lost) when it is longer than `maxBytes`. A datagram of no bytes
    // is one too (an empty QByteArray), not the end: the first receive turns passCredentials()
    // on, and the kernel attaches the sender's credentials to every datagram and never to the
    // end of the connection, which reads as 0 bytes as well. With `sender`, it is set to those
    // credentials (process 0 for a datagram sent before credentials were passed).
    Result<std::optional<QByteArray>> receive(int timeoutMs, qsizetype maxBytes, Credentials *sender = nullptr);

    // Asks the kernel to attach, to every datagram received from now on, the process and user
    // of the process that really sent it (SO_PASSCRED). Unlike the peer's credentials, which
    // were fixed when the other end listened or connected, these name the sender of each message,
    // whoever holds the other end's descriptor by then.
    Status passCredentials();

    // The peer's process and user (SO_PEERCRED, taken when the connection was made).
    Result<Credentials> peerCredentials() const;

    int descriptor() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    void close();

private:
    explicit TVKIPCSocket(int fd, QString unlinkPath = {});
    int fd_ = -1;
    QString unlinkPath_;
    bool credentialsPassed_ = false;
    // Reused by receive(): one datagram at a time.
    QByteArray receiveBuffer_;
};

using TVKIPCSocketRef = std::shared_ptr<TVKIPCSocket>;

} // namespace pravon
