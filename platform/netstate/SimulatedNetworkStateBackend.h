// Network state in memory for tests: links and Wi-Fi devices that a test sets, a change it
// reports when it likes, and a watch that can be made to fail. Threads: any (one lock); the
// change callback runs on the thread that calls reportChange(). Owns: the simulated state.
#pragma once

#include "platform/netstate/INetworkStateBackend.h"

#include <mutex>

namespace pravon {

class SimulatedNetworkStateBackend : public INetworkStateBackend {
public:
    QList<NetworkLinkState> links() const override;
    QList<WifiDeviceState> wifiDevices() const override;
    Status startWatching(int sources, std::function<void()> changed) override;
    void stopWatching() override;

    void setLinks(QList<NetworkLinkState> links);
    void setWifiDevices(QList<WifiDeviceState> devices);
    void setWatchFails(bool fails);
    // Calls the watch's callback (when watching).
    void reportChange();
    bool isWatching() const;
    int watchedSources() const;

private:
    mutable std::mutex mutex_;
    QList<NetworkLinkState> links_;
    QList<WifiDeviceState> wifi_;
    bool watchFails_ = false;
    int sources_ = 0;
    std::function<void()> changed_;
};

} // namespace pravon
