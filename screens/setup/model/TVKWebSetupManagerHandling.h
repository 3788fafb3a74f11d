// How the setup screens hand a web-setup manager over through the program's managers cache: the
// manager a screen goes on with becomes the cache's current one; a manager nobody goes on with
// (its screen could not be made) is shut down again; and the device selection, when it shows,
// shuts the current manager of an earlier walk down. Every function does nothing without a cache.
// Main thread only; owns nothing.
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
    static void makeCurrent(TVKModelContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager);
    // Shuts the manager down; it is no longer current.
    static void abandon(TVKModelContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager);
    // Shuts the current manager down and clears it (nothing when no cache was made yet).
    static void shutDownCurrent(TVKModelContext &context);
};

} // namespace pravon
