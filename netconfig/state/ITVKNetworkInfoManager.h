// What its users ask about this machine's Wi-Fi state: whether a Wi-Fi interface is joined to a
// device's setup network, whether one is on a named network, and a watch of Wi-Fi configuration
// changes (the block runs on the run loop that received the change, 0.5 seconds after the last
// of a burst). TVKNetworkInfoManager is the implementation; tests script others.
//
// Threads: the thread that made it (the main thread).
#pragma once

#include <QSet>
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
    // The names of the networks the Wi-Fi interfaces are joined to, setup networks apart; none
    // where the implementation does not know them.
    virtual QSet<QString> nonQZSetupNetworkNames() const { return {}; }

    // A new, independent manager over the machine's own network state.
    static std::shared_ptr<ITVKNetworkInfoManager> nativeNetworkInfoManager();
};

} // namespace pravon
