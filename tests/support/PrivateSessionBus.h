// A test's own session bus: starts dbus-daemon and waits until it accepts connections. The bus
// prints its address only once it listens; its socket file exists a moment earlier (between
// its bind and its listen), when a connection is refused, so a test that connected as soon as
// the file was there failed now and then on a loaded machine. Header-only; blocks the calling
// thread.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

namespace pravon::test {

// Starts dbus-daemon in `bus` (not started yet) with `arguments` (its configuration, "--nofork"
// ...); its output and error output, and those of the services it starts, go to the test's. The
// address it printed once it listens (into a file of its own, through descriptor 3), or an empty
// string when it did not start or print one within `timeoutMs`.
inline QString startPrivateSessionBus(QProcess &bus, const QStringList &arguments, int timeoutMs = 60000) {
    QTemporaryFile addressFile;
    if (!addressFile.open())
        return {};
    addressFile.close();
    bus.setProcessChannelMode(QProcess::ForwardedChannels);
    // The shell gives way to the bus (exec): the process is the bus itself.
    bus.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"),
                                                QStringLiteral("exec dbus-daemon \"$@\" --print-address=3 3>\"$0\""),
                                                addressFile.fileName()} +
                                        arguments);
    QDeadlineTimer deadline(timeoutMs);
    if (!bus.waitForStarted(timeoutMs))
        return {};
    QByteArray printed;
    while (!printed.contains('\n') && !deadline.hasExpired() && bus.state() == QProcess::Running) {
        QFile file(addressFile.fileName());
        if (file.open(QIODevice::ReadOnly))
            printed = file.readAll();
        if (!printed.contains('\n'))
            bus.waitForFinished(20);
    }
    const qsizetype end = printed.indexOf('\n');
    return end < 0 ? QString() : QString::fromUtf8(printed.left(end)).trimmed();
}

} // namespace pravon::test
