// The application-wide cache of web-setup managers. It registers itself with the shared
// termination manager as an agent that may always terminate; asked to terminate, it shuts its
// managers down and reports ready when they are done.
// Stand-in: the web-setup managers come with the web setup subsystem; the cache holds none yet,
// so it reports ready at once (on the next turn of the event loop).
#pragma once

#include "navigation/ITVKTerminationAgent.h"

#include <QObject>

namespace pravon {

class TVKNimboSetupManagersCache : public QObject, public ITVKTerminationAgent {
    Q_OBJECT
public:
    explicit TVKNimboSetupManagersCache(TVKAppTerminationManager *manager = nullptr);
    int terminationManagerShouldTerminate(TVKAppTerminationManager *manager) override;
    bool canTerminate() const override { return true; }

private:
    TVKAppTerminationManager *manager_;
};

} // namespace pravon
