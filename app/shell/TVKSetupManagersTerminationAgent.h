// Lets a quit wait for the web-setup managers cache: the agent registers with the termination
// manager and, asked to terminate, has the cache shut its managers down and reports ready when
// it is done. Main thread only; owns neither the cache nor the manager (it leaves the manager
// when it goes; the cache must outlive it).
#pragma once

#include "navigation/ITVKTerminationAgent.h"

#include <QObject>

namespace pravon {

class ITVKNimboSetupManagersCache;

class TVKSetupManagersTerminationAgent : public QObject, public ITVKTerminationAgent {
    Q_OBJECT
public:
    TVKSetupManagersTerminationAgent(ITVKNimboSetupManagersCache &cache, TVKAppTerminationManager &manager);
    int terminationManagerShouldTerminate(TVKAppTerminationManager *manager) override;
    bool canTerminate() const override;

private:
    ITVKNimboSetupManagersCache &cache_;
};

} // namespace pravon
