#include "websetup/TVKNimboSetupManagersCache.h"

#include <QTimer>

namespace pravon {

TVKNimboSetupManagersCache::TVKNimboSetupManagersCache(QObject *parent) : QObject(parent) {}

void TVKNimboSetupManagersCache::shutDownManagers(std::function<void()> done) {
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done)
            done();
    });
}

} // namespace pravon
