// What the configured-printer search asks about this machine's network: whether a Wi-Fi
// interface is joined to a device's setup network, whether one is on a named network, and a
// watch of Wi-Fi configuration changes (the block runs on the run loop that started the watch,
// 0.5 seconds after the last of a burst of changes).
//
// Stand-in: the machine's network state and Wi-Fi layer are not in the tree yet; the native
// manager answers that no Wi-Fi interface is on a setup network or on any named network, and
// its watch never fires, so the search relies on its 30-second restarts.
//
// Threads: the thread that made it (the main thread).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKNetworkInfoManager {
public:
    virtual ~ITVKNetworkInfoManager() = default;
    virtual bool isConnectedToQZSetup() const = 0;
    // Names compared ignoring case; never for a null name.
    virtual bool isConnectedToWirelessNetwork(const std::optional<QString> &networkName) const = 0;
    // Ignored while a block is set.
    virtual void startMonitoringConfigurationChangesWithNotificationBlock(std::function<void()> block) = 0;
    virtual void stopMonitoringConfigurationChanges() = 0;

    // A new manager over the machine's own network state.
    static std::shared_ptr<ITVKNetworkInfoManager> nativeNetworkInfoManager();
};

} // namespace pravon
