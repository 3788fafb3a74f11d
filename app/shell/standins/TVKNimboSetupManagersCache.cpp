#include "app/shell/standins/TVKNimboSetupManagersCache.h"

#include "navigation/TVKAppTerminationManager.h"

#include <QPointer>
#include <QTimer>

namespace pravon {

TVKNimboSetupManagersCache::TVKNimboSetupManagersCache(TVKAppTerminationManager *manager)
    : manager_(manager ? manager : &TVKAppTerminationManager::sharedTerminationManager()) {
    manager_->addTerminationAgent(this);
}

int TVKNimboSetupManagersCache::terminationManagerShouldTerminate(TVKAppTerminationManager *manager) {
    QTimer::singleShot(0, this, [this, manager] {
        manager->terminationAgentNotifyReadyToTerminate(this);
        manager->removeTerminationAgent(this);
    });
    return TerminateLater;
}

} // namespace pravon
