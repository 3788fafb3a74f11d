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
// attributes) and waits until the server has described it: true once it has. The server answers
// at once and asks the device meanwhile; until it is done the queue is a "Local Raw Printer"
// without filters, and a job sent then is aborted as unprintable. `report`, when given, receives
// what lpadmin printed and the queue's options as last seen. Waits 30 seconds at the most, and
// not at all when lpadmin printed anything (it prints only errors).
inline bool makeDriverlessQueue(const QString &queue, const QString &deviceURI, const QString &server = {},
                                QString *report = nullptr) {
    const QString made = runCupsCommand(QStringLiteral("lpadmin"),
                                        {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                         deviceURI, QStringLiteral("-m"), QStringLiteral("everywhere")},
                                        server);
    QString options;
    bool described = false;
    for (QDeadlineTimer deadline(30000); made.trimmed().isEmpty() && !described && !deadline.hasExpired();) {
        options = runCupsCommand(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue}, server);
        described = options.contains(QStringLiteral("printer-make-and-model=")) &&
                    !options.contains(QStringLiteral("Local Raw Printer"));
        if (!described)
            QThread::msleep(50);
    }
    if (report)
        *report = QStringLiteral("lpadmin: ") + made + QStringLiteral("\nlpoptions: ") + options;
    return described;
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
