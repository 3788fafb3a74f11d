/*
 * Checks the command line in two layers. read() collects every problem it finds instead of
 * stopping at the first, and parse() turns that result into either a value or an error. The list
 * includes the program's own name at index 0, so three arguments make four entries.
 */
#include "installer-tool/PakrunArguments.h"

namespace pravon {

QString PakrunArguments::usage() {
    return QStringLiteral("usage: pakrun PARENT-PID SERVICE-SOCKET-PATH SIGNING-ORIGIN");
}

PakrunArguments PakrunArguments::read(const QStringList &arguments) {
    PakrunArguments a;
    // Help counts only as the sole argument, and returns before the count check so that it records
    // no problem.
    if (arguments.size() == 2 && (arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("-h"))) {
        a.helpRequested = true;
        return a;
    }
    if (arguments.size() < 4)
        a.problems << QStringLiteral("expected 3 arguments, got %1").arg(std::max<qsizetype>(0, arguments.size() - 1));
    if (arguments.size() > 4)
        a.problems << QStringLiteral("unexpected extra arguments after the signing origin: %1")
                          .arg(arguments.mid(4).join(QLatin1Char(' ')));
    // Each argument present is checked even when the count is wrong: "pakrun 0" yields both the
    // count problem and the process id problem.
    if (arguments.size() >= 2) {
        bool ok = false;
        const qint64 pid = arguments.at(1).toLongLong(&ok);
        // The upper bound is the largest signed 32-bit number, so 2147483647 is accepted and
        // 2147483648 is not.
        if (ok && pid > 0 && pid <= 0x7fffffff)
            a.parentProcessId = pid;
        else
            a.problems << QStringLiteral("the parent process id \"%1\" is not a positive number").arg(arguments.at(1));
    }
    if (arguments.size() >= 3) {
        a.serviceName = arguments.at(2);
        if (a.serviceName.isEmpty())
            a.problems << QStringLiteral("the service socket path is empty");
    }
    if (arguments.size() >= 4) {
        a.signingOrigin = arguments.at(3);
        if (a.signingOrigin.isEmpty())
            a.problems << QStringLiteral("the signing origin is empty");
    }
    return a;
}

Result<PakrunArguments> PakrunArguments::parse(const QStringList &arguments) {
    PakrunArguments a = read(arguments);
    // A help request is an error here too, but without a PakrunProblem entry; otherwise that entry
    // holds the first problem only.
    if (!a.problems.isEmpty() || a.helpRequested) {
        QVariantMap info {{Error::LocalizedDescriptionKey, QStringLiteral("Incorrect parameters")}};
        if (!a.problems.isEmpty())
            info.insert(QStringLiteral("PakrunProblem"), a.problems.first());
        return Error(QStringLiteral("com.qz.software_installation"), 1, info);
    }
    return a;
}

} // namespace pravon
