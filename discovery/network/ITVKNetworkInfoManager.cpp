/*
 * Hands out a network-info manager that answers false to both queries and stores the notification
 * block without calling it.
 */
#include "discovery/network/ITVKNetworkInfoManager.h"

namespace pravon {

namespace {
// Stand-in: see the header.
class TVKUnknownNetworkInfoManager : public ITVKNetworkInfoManager {
public:
    bool isConnectedToQZSetup() const override { return false; }
    bool isConnectedToWirelessNetwork(const std::optional<QString> &) const override { return false; }
    // A second start keeps the first block; a new one is taken only after a stop.
    void startMonitoringConfigurationChangesWithNotificationBlock(std::function<void()> block) override {
        if (!block_)
            block_ = std::move(block);
    }
    // Also frees whatever the block captured.
    void stopMonitoringConfigurationChanges() override { block_ = nullptr; }

private:
    std::function<void()> block_;
};
} // namespace

std::shared_ptr<ITVKNetworkInfoManager> ITVKNetworkInfoManager::nativeNetworkInfoManager() {
    return std::make_shared<TVKUnknownNetworkInfoManager>();
}

} // namespace pravon
