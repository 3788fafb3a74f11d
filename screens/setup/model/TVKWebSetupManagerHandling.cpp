/*
 * Moves web-setup managers between the program's cache and the setup session, keeping no state of
 * its own. A manager from start is not yet recorded in the session, so the caller must follow with
 * makeCurrent to keep it or abandon to end it.
 */
#include "screens/setup/model/TVKWebSetupManagerHandling.h"

#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "websetup/ITVKNimboSetupManagersCache.h"

namespace pravon {

std::shared_ptr<TVKNimboSetupManager> TVKWebSetupManagerHandling::start(TVKModelContext &context,
                                                                        const std::shared_ptr<ITVKPrinter> &device) {
    // The device is tested first so that a null one does not cause a cache to be made.
    ITVKNimboSetupManagersCache *cache = device ? context.setupManagersCache() : nullptr;
    return cache ? cache->startSetupForPrinter(device) : nullptr;
}

void TVKWebSetupManagerHandling::makeCurrent(TVKModelContext &context,
                                             const std::shared_ptr<TVKNimboSetupManager> &manager) {
    ITVKNimboSetupManagersCache *cache = manager ? context.setupManagersCache() : nullptr;
    if (!cache)
        return;
    // The one the session held before (a screen's earlier Continue, the user having come back)
    // would run against the device until the program quits: it goes now.
    const std::shared_ptr<TVKNimboSetupManager> earlier = context.session().setupManager();
    context.session().setSetupManager(manager);
    // Making the same manager current twice must not shut it down. The local pointer keeps the
    // replaced one alive until the cache has ended it.
    if (earlier && earlier != manager)
        cache->shutDownSetupForManager(earlier);
}

void TVKWebSetupManagerHandling::abandon(TVKModelContext &context,
                                         const std::shared_ptr<TVKNimboSetupManager> &manager) {
    ITVKNimboSetupManagersCache *cache = manager ? context.setupManagersCache() : nullptr;
    if (!cache)
        return;
    // The session may already hold a different manager, which has to stay there.
    if (context.session().setupManager() == manager)
        context.session().setSetupManager(nullptr);
    cache->shutDownSetupForManager(manager);
}

void TVKWebSetupManagerHandling::shutDownCurrent(TVKModelContext &context) {
    // Asked first because setupManagersCache would make a cache just to find nothing to end.
    if (!context.hasSetupManagersCache())
        return;
    ITVKNimboSetupManagersCache *cache = context.setupManagersCache();
    if (const std::shared_ptr<TVKNimboSetupManager> current = context.session().setupManager()) {
        cache->shutDownSetupForManager(current);
        context.session().setSetupManager(nullptr);
    }
}

} // namespace pravon
