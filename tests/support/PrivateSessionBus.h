// A test's own session bus: starts dbus-daemon and waits until it accepts connections. The bus
// prints its address only once it listens; its socket file exists a moment earlier (between
// its bind and its listen), when a connection is refused, so a test that connected as soon as
// the file was there failed now and then on a loaded machine. Header-only; blocks the calling
// thread.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace pravon::test {

// Starts dbus-daemon in `bus` (not started yet) with `arguments` (its configuration, "--nofork"
// ...); its error output goes to the test's. The address it printed once it listens, or an empty
// string when it did not start or print one within `timeoutMs`.
inline QString startPrivateSessionBus(QProcess &bus, QStringList arguments, int timeoutMs = 60000) {
    bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    arguments << QStringLiteral("--print-address=1");
    bus.start(QStringLiteral("dbus-daemon"), arguments);
    QDeadlineTimer deadline(timeoutMs);
    if (!bus.waitForStarted(timeoutMs))
        return {};
    QByteArray printed;
    while (!printed.contains('\n') && !deadline.hasExpired() && bus.state() == QProcess::Running) {
        bus.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)));
        printed += bus.readAllStandardOutput();
    }
    printed += bus.readAllStandardOutput();
    const qsizetype end = printed.indexOf('\n');
    return end < 0 ? QString() : QString::fromUtf8(printed.left(end)).trimmed();
}

} // namespace pravon::test
