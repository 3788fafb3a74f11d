/*
 * Answers every query from a Setup that can be replaced at run time; one mutex guards it and the
 * counter, so a change shows from the next call on.
 */
#include "platform/tasks/SimulatedTaskStoreBackend.h"

namespace pravon {

SimulatedTaskStoreBackend::SimulatedTaskStoreBackend(std::shared_ptr<SimulatedTaskStore> store, Setup setup)
    : store_(std::move(store)), setup_(setup) {}

bool SimulatedTaskStoreBackend::isAvailable() const {
    const std::lock_guard lock(mutex_);
    // A null store answers unavailable even when the setup says available.
    return setup_.available && store_;
}

bool SimulatedTaskStoreBackend::isAuthorizationSupported() const {
    const std::lock_guard lock(mutex_);
    return setup_.authorizationSupported;
}

TaskAuthorizationStatus SimulatedTaskStoreBackend::authorizationStatus() const {
    const std::lock_guard lock(mutex_);
    return setup_.authorizationStatus;
}

ITaskStoreRef SimulatedTaskStoreBackend::makeStore() const {
    const std::lock_guard lock(mutex_);
    if (!setup_.available)
        return nullptr;
    // Counts calls made while available, not objects: callers all share the one store.
    ++storesMade_;
    return store_;
}

void SimulatedTaskStoreBackend::setSetup(const Setup &setup) {
    const std::lock_guard lock(mutex_);
    setup_ = setup;
}

int SimulatedTaskStoreBackend::storesMade() const {
    const std::lock_guard lock(mutex_);
    return storesMade_;
}

} // namespace pravon
