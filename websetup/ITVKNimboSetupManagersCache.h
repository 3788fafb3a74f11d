// The application-wide cache of web-setup managers, as the screens see it: the one place that
// makes a manager for a device and keeps it until it has shut down. (Which manager belongs to
// the setup now under way is the screens' setup session's.) Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace pravon {

class ITVKPrinter;
class TVKNimboSetupManager;

class ITVKNimboSetupManagersCache {
public:
    virtual ~ITVKNimboSetupManagersCache() = default;
    // A new manager (its scanner-service check started), or null: no web setup for the device,
    // or quitting has begun.
    virtual std::shared_ptr<TVKNimboSetupManager>
    startSetupForPrinter(const std::shared_ptr<ITVKPrinter> &printer) = 0;
    // Shuts a manager the cache made down and drops it once its shutdown is over.
    virtual void shutDownSetupForManager(const std::shared_ptr<TVKNimboSetupManager> &manager) = 0;
    // Shuts every manager down; the block (may be empty) runs once they all are.
    virtual void shutDownAllWithCompletion(std::function<void()> completion) = 0;
};

} // namespace pravon
