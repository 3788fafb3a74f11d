// Running a print-server command line tool (lpstat, lpadmin, lp ...) for the print queue peer
// tests, against the default server or a given one. Header-only; blocks the calling thread until
// the tool ends (60 seconds at the most).
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pravon::test {

// Runs `program` with `arguments` (against `server`, "host:port", when given); its standard
// output followed by its standard error.
inline QString runCupsCommand(const QString &program, const QStringList &arguments, const QString &server = {}) {
    QProcess p;
    if (!server.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CUPS_SERVER", server);
        p.setProcessEnvironment(env);
    }
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace pravon::test
