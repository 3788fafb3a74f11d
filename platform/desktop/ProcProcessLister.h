// The running processes of an executable from /proc: each process's "exe" link, which names the
// program file it runs (a script shows as its interpreter), and its "cmdline" for the arguments. Processes of other users whose link
// cannot be read are not seen. Stateless; any thread.
#pragma once

#include "platform/desktop/IProcessLister.h"

namespace pravon {

class ProcProcessLister : public IProcessLister {
public:
    explicit ProcProcessLister(QString procFolder = QStringLiteral("/proc"))
        : procFolder_(std::move(procFolder)) {}
    using IProcessLister::processesRunning;
    std::vector<qint64> processesRunning(const QString &executablePath,
                                         const QStringList &leadingArguments) override;
    bool isRunning(qint64 pid) override;

private:
    QString procFolder_;
};

} // namespace pravon
