// The application-wide cache of web-setup managers, as the screens and the application see it:
// one cache per program, made on first use; the application lets a quit wait until the cache
// has shut its managers down. Main thread only; the cache owns its managers.
#pragma once

#include <functional>

namespace pravon {

class ITVKNimboSetupManagersCache {
public:
    virtual ~ITVKNimboSetupManagersCache() = default;
    // False while a manager's work must not be cut off by a quit.
    virtual bool canTerminate() const = 0;
    // Shuts every manager down; `done` runs on the main thread once they all are, never before
    // this call returns.
    virtual void shutDownManagers(std::function<void()> done) = 0;
};

} // namespace pravon
