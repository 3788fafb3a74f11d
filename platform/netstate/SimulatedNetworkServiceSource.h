// Network services in memory for tests: the list a test sets. Threads: any (one lock).
#pragma once

#include "platform/netstate/INetworkServiceSource.h"

#include <mutex>

namespace pravon {

class SimulatedNetworkServiceSource : public INetworkServiceSource {
public:
    QList<NetworkServiceState> networkServices() const override {
        std::lock_guard lock(mutex_);
        return services_;
    }
    void setNetworkServices(QList<NetworkServiceState> services) {
        std::lock_guard lock(mutex_);
        services_ = std::move(services);
    }

private:
    mutable std::mutex mutex_;
    QList<NetworkServiceState> services_;
};

} // namespace pravon
