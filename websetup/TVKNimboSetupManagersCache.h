// The cache of web-setup managers.
// Stand-in: the web-setup managers come with the web setup subsystem; the cache holds none yet,
// so it may always terminate and its shutdown is done on the next turn of the event loop.
// Main thread only.
#pragma once

#include "websetup/ITVKNimboSetupManagersCache.h"

#include <QObject>

namespace pravon {

class TVKNimboSetupManagersCache : public QObject, public ITVKNimboSetupManagersCache {
    Q_OBJECT
public:
    explicit TVKNimboSetupManagersCache(QObject *parent = nullptr);
    bool canTerminate() const override { return true; }
    void shutDownManagers(std::function<void()> done) override;
};

} // namespace pravon
