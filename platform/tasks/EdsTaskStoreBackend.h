// The task store backend over the session's evolution-data-server: the source registry says
// which task lists the user has, and each store talks to the calendar factory's task lists
// through the client library (EdsTaskLibrary). There is no access right to ask for: the store is
// the user's own, reached over the user's session bus.
//
// The store counts as unavailable when the session bus is not there (no address and no bus
// socket in the runtime folder: nothing is started to make one), when the client library is
// missing, when the registry cannot be reached, or when it lists no enabled task list.
//
// Threads: the main thread (the registry is made on the first call and kept; its signals go to
// the thread's GLib context). Owns the registry.
#pragma once

#include "platform/tasks/ITaskStoreBackend.h"

#include <memory>
#include <mutex>

namespace pravon {

class EdsTaskStoreBackend : public ITaskStoreBackend {
public:
    EdsTaskStoreBackend();
    ~EdsTaskStoreBackend() override;

    bool isAvailable() const override;
    bool isAuthorizationSupported() const override { return false; }
    TaskAuthorizationStatus authorizationStatus() const override {
        return TaskAuthorizationStatus::Authorized;
    }
    ITaskStoreRef makeStore() const override;

    // True when a session bus can be reached without starting one.
    static bool hasSessionBus();

private:
    // The source registry (an ESourceRegistry), made on first use; null when it cannot be had.
    std::shared_ptr<void> registry() const;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<void> registry_;
};

} // namespace pravon
