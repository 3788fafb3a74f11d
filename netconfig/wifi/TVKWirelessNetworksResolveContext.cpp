#include "netconfig/wifi/TVKWirelessNetworksResolveContext.h"

namespace pravon {

TVKWirelessNetworksResolveContext::TVKWirelessNetworksResolveContext(
    TVKCompatibilityChecker compatibilityChecker, std::chrono::duration<double> resolveTimeout)
    : deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(resolveTimeout)),
      compatibilityChecker_(std::move(compatibilityChecker)) {}

void TVKWirelessNetworksResolveContext::setLastResolvedNetworks(
    const QList<TVKWirelessNetworkPtr> &networks) {
    // The very list already held (shared data) changes nothing.
    if (networks.constData() == lastResolvedNetworks_.constData() &&
        networks.size() == lastResolvedNetworks_.size() && !networks.isEmpty())
        return;
    lastResolvedNetworks_ = networks;
    TVKWirelessNetworkPtr found;
    lastResolvedCompatibility_ = compatibilityOfNetworks(networks, &found);
    mostCompatibleNetwork_ = found ? found : (networks.isEmpty() ? nullptr : networks.first());
}

int TVKWirelessNetworksResolveContext::compatibilityOfNetworks(
    const QList<TVKWirelessNetworkPtr> &networks, TVKWirelessNetworkPtr *mostCompatibleNetwork) const {
    *mostCompatibleNetwork = nullptr;
    if (networks.isEmpty())
        return TVKWirelessNetworkCompatibilityBandUnsupported;
    if (!compatibilityChecker_) {
        *mostCompatibleNetwork = networks.first();
        return TVKWirelessNetworkCompatibilityFits;
    }
    int last = TVKWirelessNetworkCompatibilityBandUnsupported;
    for (const auto &network : networks) {
        last = compatibilityChecker_(network);
        if (last == TVKWirelessNetworkCompatibilityFits) {
            *mostCompatibleNetwork = network;
            return last;
        }
    }
    return last;
}

} // namespace pravon
