// The running processes whose executable is a given file (and whose command line starts with
// given arguments), and whether a process is still running. The real backend reads /proc
// (ProcProcessLister); tests use SimulatedProcessLister. Any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

namespace pravon {

class IProcessLister {
public:
    virtual ~IProcessLister() = default;
    // The ids of the processes running `executablePath` (compared as canonical paths) whose
    // arguments after the program begin with `leadingArguments` (a script's path after its
    // interpreter), lowest first.
    virtual std::vector<qint64> processesRunning(const QString &executablePath,
                                                 const QStringList &leadingArguments) = 0;
    std::vector<qint64> processesRunning(const QString &executablePath) {
        return processesRunning(executablePath, {});
    }
    // Whether the process runs (an ended process not yet reaped does not).
    virtual bool isRunning(qint64 pid) = 0;
};

} // namespace pravon
