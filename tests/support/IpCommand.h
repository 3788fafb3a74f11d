// Running the ip command for the tests that make links, addresses and routes in the isolated
// network's own namespace. Header-only; any thread (it blocks until ip ends).
#pragma once

#include <QProcess>
#include <QStringList>

namespace pravon::test {

// Runs `ip` with `arguments`; true when it ended normally with status 0 within 30 seconds.
inline bool runIp(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace pravon::test
