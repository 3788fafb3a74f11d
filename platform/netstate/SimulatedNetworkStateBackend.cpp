#include "platform/netstate/SimulatedNetworkStateBackend.h"

namespace pravon {

QList<NetworkLinkState> SimulatedNetworkStateBackend::links() const {
    std::lock_guard lock(mutex_);
    return links_;
}

QList<WifiDeviceState> SimulatedNetworkStateBackend::wifiDevices() const {
    std::lock_guard lock(mutex_);
    return wifi_;
}

Status SimulatedNetworkStateBackend::startWatching(int sources, std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    if (watchFails_ || changed_)
        return Error(WifiBackendErrorDomain, int(WifiErrorKind::NoService));
    changed_ = std::move(changed);
    sources_ = sources;
    return Status::success();
}

void SimulatedNetworkStateBackend::stopWatching() {
    std::lock_guard lock(mutex_);
    changed_ = nullptr;
    sources_ = 0;
}

void SimulatedNetworkStateBackend::setLinks(QList<NetworkLinkState> links) {
    std::lock_guard lock(mutex_);
    links_ = std::move(links);
}

void SimulatedNetworkStateBackend::setWifiDevices(QList<WifiDeviceState> devices) {
    std::lock_guard lock(mutex_);
    wifi_ = std::move(devices);
}

void SimulatedNetworkStateBackend::setWatchFails(bool fails) {
    std::lock_guard lock(mutex_);
    watchFails_ = fails;
}

void SimulatedNetworkStateBackend::reportChange() {
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        changed = changed_;
    }
    if (changed)
        changed();
}

bool SimulatedNetworkStateBackend::isWatching() const {
    std::lock_guard lock(mutex_);
    return bool(changed_);
}

int SimulatedNetworkStateBackend::watchedSources() const {
    std::lock_guard lock(mutex_);
    return sources_;
}

} // namespace pravon
