// Processes set up by a test: executable path to process ids. Main thread only.
#pragma once

#include "platform/desktop/IProcessLister.h"

#include <QHash>
#include <algorithm>

namespace pravon {

class SimulatedProcessLister : public IProcessLister {
public:
    QHash<QString, std::vector<qint64>> running;
    int calls = 0;
    using IProcessLister::processesRunning;
    std::vector<qint64> processesRunning(const QString &executablePath, const QStringList &) override {
        ++calls;
        return running.value(executablePath);
    }
    bool isRunning(qint64 pid) override {
        for (const std::vector<qint64> &pids : running)
            if (std::find(pids.begin(), pids.end(), pid) != pids.end())
                return true;
        return false;
    }
};

} // namespace pravon
