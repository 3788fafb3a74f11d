/*
 * Sends log lines to the local syslog daemon over an unconnected-at-start datagram socket. open()
 * must succeed before write() does anything; it closes an earlier socket first, so it can be
 * called again. write() builds one complete syslog line and hands it over without waiting, and
 * close() puts the sink back to its unopened state, where lines are dropped.
 */
#include "analytics/kit/TLKSyslogSocketSink.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pravon {

namespace {
constexpr int UserFacility = 1 << 3;
}

TLKSyslogSocketSink::TLKSyslogSocketSink(QString socketPath) : socketPath_(std::move(socketPath)) {}

TLKSyslogSocketSink::~TLKSyslogSocketSink() {
    close();
}

bool TLKSyslogSocketSink::open(const QString &ident) {
    close();
    const QByteArray path = QFile::encodeName(socketPath_);
    // The path must leave room for a closing zero byte. The address is zero-filled, so copying
    // fewer bytes than sun_path holds keeps the path terminated.
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    ident_ = ident;
    return true;
}

void TLKSyslogSocketSink::write(int level, const QString &text) {
    if (fd_ < 0)
        return;
    // The low three bits hold the level and the facility sits above them: level 3 gives 8 | 3 =
    // 11, sent as "<11>". The mask keeps a larger level from changing the facility.
    const int priority = UserFacility | (level & 7);
    // The C locale keeps the month name in English whatever the user's language, as the syslog
    // form expects.
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMM dd HH:mm:ss"));
    QByteArray body = text.toUtf8();
    if (body.size() > MaxMessageBytes) {
        // Cut before a character, never inside one: back over the continuation bytes.
        qsizetype cut = MaxMessageBytes;
        while (cut > 0 && (static_cast<unsigned char>(body.at(cut)) & 0xC0) == 0x80)
            --cut;
        body.truncate(cut);
    }
    const QByteArray message = "<" + QByteArray::number(priority) + ">" + stamp.toUtf8() + " " +
                               ident_.toUtf8() + "[" + QByteArray::number(qint64(::getpid())) + "]: " + body;
    // A full or missing daemon loses the line; the kit's logging never blocks or fails its caller.
    (void)::send(fd_, message.constData(), size_t(message.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void TLKSyslogSocketSink::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace pravon
