// The real system-log sink: a datagram connection of its own to the local syslog socket
// (/dev/log, which the journal also serves), messages in the local syslog form
// "<PRI>Mmm dd hh:mm:ss ident[pid]: text" with the user facility. It never calls openlog(), so
// the process-wide syslog settings stay as they are. Threads: the owning logger's write queue.
// Owns: the socket.
#pragma once

#include "analytics/kit/ITLKSystemLogSink.h"

#include <QString>

namespace pravon {

class TLKSyslogSocketSink : public ITLKSystemLogSink {
public:
    // Longer texts are cut to this many bytes, so that one line fits one datagram.
    static constexpr int MaxMessageBytes = 8192;

    explicit TLKSyslogSocketSink(QString socketPath = QStringLiteral("/dev/log"));
    ~TLKSyslogSocketSink() override;

    bool open(const QString &ident) override;
    void write(int level, const QString &text) override;
    void close() override;

private:
    QString socketPath_;
    QString ident_;
    int fd_ = -1;
};

} // namespace pravon
