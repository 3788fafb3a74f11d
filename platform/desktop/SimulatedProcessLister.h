// Processes set up by a test: executable path to process ids. Main thread only.
#pragma once

#include "platform/desktop/IProcessLister.h"

#include <QHash>

namespace pravon {

class SimulatedProcessLister : public IProcessLister {
public:
    QHash<QString, std::vector<qint64>> running;
    int calls = 0;
    std::vector<qint64> processesRunning(const QString &executablePath) override {
        ++calls;
        return running.value(executablePath);
    }
};

} // namespace pravon
