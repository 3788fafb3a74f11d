// The simulated task store backend of the tests: answers availability and the access right as
// set, and hands out the one simulated store it was given (or none while unavailable).
//
// Threads: any thread (the settings are guarded). Shares the store with the test.
#pragma once

#include "platform/tasks/ITaskStoreBackend.h"
#include "platform/tasks/SimulatedTaskStore.h"

#include <mutex>

namespace pravon {

class SimulatedTaskStoreBackend : public ITaskStoreBackend {
public:
    struct Setup {
        bool available = true;
        bool authorizationSupported = false;
        TaskAuthorizationStatus authorizationStatus = TaskAuthorizationStatus::Authorized;
    };

    explicit SimulatedTaskStoreBackend(std::shared_ptr<SimulatedTaskStore> store, Setup setup);
    explicit SimulatedTaskStoreBackend(std::shared_ptr<SimulatedTaskStore> store)
        : SimulatedTaskStoreBackend(std::move(store), Setup{}) {}

    bool isAvailable() const override;
    bool isAuthorizationSupported() const override;
    TaskAuthorizationStatus authorizationStatus() const override;
    ITaskStoreRef makeStore() const override;

    void setSetup(const Setup &setup);
    int storesMade() const;
    std::shared_ptr<SimulatedTaskStore> store() const { return store_; }

private:
    std::shared_ptr<SimulatedTaskStore> store_;
    mutable std::mutex mutex_;
    Setup setup_;
    mutable int storesMade_ = 0;
};

} // namespace pravon
