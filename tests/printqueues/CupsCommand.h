// Running a print-server command line tool (lpstat, lpadmin, lp ...) for the print queue peer
// tests, against the default server or a given one. Header-only; blocks the calling thread until
// the tool ends (60 seconds at the most).
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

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

// Makes a driverless queue for `deviceURI` (the print server describes it from the device's own
// attributes) and waits until the server has described it. The server answers at once and asks
// the device meanwhile; until it is done the queue is a "Local Raw Printer" without filters, and a
// job sent then is aborted as unprintable. lpadmin's output followed by the queue's options as
// last seen; waits a minute at the most.
inline QString makeDriverlessQueue(const QString &queue, const QString &deviceURI, const QString &server = {}) {
    const QString made = runCupsCommand(QStringLiteral("lpadmin"),
                                        {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                         deviceURI, QStringLiteral("-m"), QStringLiteral("everywhere")},
                                        server);
    QString options;
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired(); QThread::msleep(50)) {
        options = runCupsCommand(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue}, server);
        if (options.contains(QStringLiteral("printer-make-and-model=")) &&
            !options.contains(QStringLiteral("Local Raw Printer")))
            break;
    }
    return made + options;
}

// Removes a test's queue once none of its jobs runs any more: they are cancelled, and the queue
// goes only when the server lists none of them as not completed and no longer prints on it (the
// job's backend has ended). The print server of this system corrupted its own heap, and crashed,
// when a queue was deleted while a job's backend still ran. Waits two minutes at the most; the
// queue goes either way.
inline void removeCupsQueueWhenIdle(const QString &queue, const QString &server = {}) {
    runCupsCommand(QStringLiteral("cancel"), {QStringLiteral("-a"), queue}, server);
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        const bool jobsLeft =
            !runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}, server).trimmed().isEmpty();
        const bool printing =
            runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue}, server).contains(
                QStringLiteral("now printing"));
        if (!jobsLeft && !printing)
            break;
        QThread::msleep(200);
    }
    runCupsCommand(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue}, server);
}

} // namespace pravon::test
