// Where task stores come from: whether the user has a task store at all, whether it asks the
// user for access, and making a store. The real backend is EdsTaskStoreBackend (the session's
// evolution-data-server); tests use SimulatedTaskStoreBackend.
//
// Threads: any thread; the answers are the store's state at the time of the call.
#pragma once

#include "platform/tasks/ITaskStore.h"

#include <functional>
#include <memory>

namespace pravon {

// The values of the access right, numbered as the reminders expect them.
enum class TaskAuthorizationStatus : qint64 {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class ITaskStoreBackend {
public:
    virtual ~ITaskStoreBackend() = default;

    // True when a store can be reached and holds at least one task list.
    virtual bool isAvailable() const = 0;
    // True when the store asks the user for access (requestAccessToTasks means something).
    virtual bool isAuthorizationSupported() const = 0;
    virtual TaskAuthorizationStatus authorizationStatus() const = 0;
    // A new store; null when none can be made. Where there is no access right to ask for, the
    // store has its access from the start.
    virtual ITaskStoreRef makeStore() const = 0;
    // Calls `ready` once the answers above come without waiting on the store: on the main
    // thread, later, where the store is still being reached; at once, inside the call, where
    // they already do.
    virtual void whenReady(std::function<void()> ready) const { ready(); }
};

using ITaskStoreBackendRef = std::shared_ptr<const ITaskStoreBackend>;

} // namespace pravon
