// The task store backend over the session's evolution-data-server: the source registry says
// which task lists the user has, and each store talks to the calendar factory's task lists
// through the client library (EdsTaskLibrary). There is no access right to ask for: the store is
// the user's own, reached over the user's session bus.
//
// The store counts as unavailable when the session bus is not there (no address and no bus
// socket in the runtime folder: nothing is started to make one), when the client library is
// missing, when the registry cannot be reached, or when it lists no enabled task list.
//
// Opening the registry waits on the data server (up to the bus's time-out of some 25 s when the
// server hangs at its start, longer where the session bus gives a service more time to start),
// so it is opened on a thread of its own, once per backend, and its outcome, a failure included,
// is kept for the backend's life. Until it is known the backend answers as unavailable without
// waiting; whenReady() tells when it is known, or once the opening has taken longer than its
// time limit: the backend then answers as unavailable (TimedOut) until the late opening ends,
// which makes it available when it succeeded.
//
// Threads: any thread; whenReady()'s callbacks run on the main thread (the registry's signals go
// to the main GLib context, which the main thread's event loop runs). Owns the registry.
#pragma once

#include "platform/tasks/ITaskStoreBackend.h"

#include <chrono>
#include <memory>

namespace pravon {

class EdsTaskStoreBackend : public ITaskStoreBackend {
public:
    enum class RegistryState { NotOpened, Opening, TimedOut, Opened, Failed };
    // How long whenReady() waits for the registry before it answers without one.
    static constexpr std::chrono::milliseconds DefaultOpeningTimeLimit{15000};
    // The opening's outcome, shared with the thread that opens the registry.
    struct Opening;

    explicit EdsTaskStoreBackend(std::chrono::milliseconds openingTimeLimit = DefaultOpeningTimeLimit);
    ~EdsTaskStoreBackend() override;

    bool isAvailable() const override;
    bool isAuthorizationSupported() const override { return false; }
    TaskAuthorizationStatus authorizationStatus() const override {
        return TaskAuthorizationStatus::Authorized;
    }
    ITaskStoreRef makeStore() const override;
    void whenReady(std::function<void()> ready) const override;

    RegistryState registryState() const;

    // True when a session bus can be reached without starting one.
    static bool hasSessionBus();

private:
    // The source registry (an ESourceRegistry) once opened; null while it is being opened or
    // when it cannot be had. Starts the opening on first use; never waits.
    std::shared_ptr<void> registry() const;

    std::shared_ptr<Opening> opening_;
};

} // namespace pravon
