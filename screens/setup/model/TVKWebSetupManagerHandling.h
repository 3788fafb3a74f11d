// How the setup screens start and end the web-setup manager of a setup: the program's managers
// cache makes a manager for a device; the manager a screen goes on with becomes the setup
// session's (TVKSetupSession::setupManager), where every later screen finds it, and the one it
// replaces there (started by an earlier Continue the user came back from) is shut down; a
// manager nobody goes on with (its screen could not be made) is shut down again; and the device
// selection, when it shows, shuts the session's manager of an earlier walk down. Every function does nothing
// without a cache. Main thread only; owns nothing.
#pragma once

#include <memory>

namespace pravon {

class ITVKPrinter;
class TVKModelContext;
class TVKNimboSetupManager;

class TVKWebSetupManagerHandling {
public:
    // A new manager for the device from the cache (made on first use), or null.
    static std::shared_ptr<TVKNimboSetupManager> start(TVKModelContext &context,
                                                       const std::shared_ptr<ITVKPrinter> &device);
    // The manager becomes the session's; another one the session held is shut down.
    static void makeCurrent(TVKModelContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager);
    // Shuts the manager down; the session no longer holds it.
    static void abandon(TVKModelContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager);
    // Shuts the session's manager down and clears it (nothing when no cache was made yet).
    static void shutDownCurrent(TVKModelContext &context);
};

} // namespace pravon
