#include "app/shell/TVKSetupManagersTerminationAgent.h"

#include "navigation/TVKAppTerminationManager.h"
#include "websetup/ITVKNimboSetupManagersCache.h"

#include <QPointer>

namespace pravon {

TVKSetupManagersTerminationAgent::TVKSetupManagersTerminationAgent(ITVKNimboSetupManagersCache &cache,
                                                                   TVKAppTerminationManager &manager)
    : cache_(cache) {
    manager.addTerminationAgent(this);
}

int TVKSetupManagersTerminationAgent::terminationManagerShouldTerminate(TVKAppTerminationManager *manager) {
    QPointer<TVKSetupManagersTerminationAgent> self = this;
    cache_.shutDownManagers([self, manager] {
        if (!self)
            return;
        manager->terminationAgentNotifyReadyToTerminate(self.data());
        manager->removeTerminationAgent(self.data());
    });
    return TerminateLater;
}

bool TVKSetupManagersTerminationAgent::canTerminate() const { return cache_.canTerminate(); }

} // namespace pravon
