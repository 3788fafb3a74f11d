// Running a print-server command line tool (lpstat, lpadmin, lp ...) for the print queue peer
// tests, against the default server or a given one. Header-only; blocks the calling thread until
// the tool ends (60 seconds at the most).
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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

// Whether a filter or backend of `queue` still runs on this machine, or has ended and waits for
// the print server to reap it: the server starts each with PRINTER=<queue> in its environment,
// and an ended child of the server that it has not reaped yet (whatever its queue) counts too.
// Processes whose files cannot be read do not count.
inline bool cupsJobProcessesRun(const QString &queue) {
    const QByteArray entry = "PRINTER=" + queue.toUtf8();
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        const QString folder = QStringLiteral("/proc/") + pid;
        if (read(folder + QStringLiteral("/environ")).split('\0').contains(entry))
            return true;
        // stat: "pid (comm) state ppid ...", the command name in parentheses.
        const QByteArray stat = read(folder + QStringLiteral("/stat"));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() > 1 && fields[0] == "Z" &&
            read(QStringLiteral("/proc/") + QString::fromLatin1(fields[1]) + QStringLiteral("/comm")).trimmed() ==
                "cupsd")
            return true;
    }
    return false;
}

// Removes a test's queue once none of its jobs runs any more: they are cancelled, and the queue
// goes only when the server lists none of them as not completed, no longer prints on it, and no
// filter or backend of the queue is left (the server has reaped them). The print server of this
// system corrupted its own heap, and crashed, when a queue was deleted while a job's backend still
// ran; it lists a cancelled job as done, and the queue as idle, before its processes have ended.
// Waits two minutes at the most for the jobs (each command it runs may take a minute more); the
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
        if (!jobsLeft && !printing && !cupsJobProcessesRun(queue))
            break;
        QThread::msleep(200);
    }
    runCupsCommand(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue}, server);
}

} // namespace pravon::test
