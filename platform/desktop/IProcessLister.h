// The running processes whose executable is a given file. The real backend reads /proc
// (ProcProcessLister); tests use SimulatedProcessLister. Any thread.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace pravon {

class IProcessLister {
public:
    virtual ~IProcessLister() = default;
    // The ids of the processes running `executablePath` (compared as canonical paths), lowest
    // first.
    virtual std::vector<qint64> processesRunning(const QString &executablePath) = 0;
};

} // namespace pravon
