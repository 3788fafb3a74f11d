// The state of one resolving run of a configuration processor: the networks of the chosen name
// found so far, their best compatibility, the network to configure and the deadline.
// Used on the main thread; owns its checker.
#pragma once

#include "netconfig/wifi/TVKWirelessNetworkCompatibility.h"

#include <QList>
#include <chrono>

namespace pravon {

class TVKWirelessNetworksResolveContext {
public:
    using Clock = std::chrono::steady_clock;

    // Deadline = now + `resolveTimeout`; compatibility 2 until networks are set.
    TVKWirelessNetworksResolveContext(TVKCompatibilityChecker compatibilityChecker,
                                      std::chrono::duration<double> resolveTimeout);

    // Despite its name, the deadline.
    Clock::time_point resolveStartDate() const { return deadline_; }
    const QList<TVKWirelessNetworkPtr> &lastResolvedNetworks() const { return lastResolvedNetworks_; }
    int lastResolvedCompatibility() const { return lastResolvedCompatibility_; }
    const TVKWirelessNetworkPtr &mostCompatibleNetwork() const { return mostCompatibleNetwork_; }
    const TVKCompatibilityChecker &compatibilityChecker() const { return compatibilityChecker_; }
    bool isExpired() const { return isExpiredAt(Clock::now()); }
    bool isExpiredAt(Clock::time_point now) const { return now > deadline_; }

    // Stores the networks and judges them, unless the list is the one already held (same data).
    void setLastResolvedNetworks(const QList<TVKWirelessNetworkPtr> &networks);
    // The first fitting network with 1, else the last checker answer with none; 2 for none.
    int compatibilityOfNetworks(const QList<TVKWirelessNetworkPtr> &networks,
                                TVKWirelessNetworkPtr *mostCompatibleNetwork) const;

private:
    const Clock::time_point deadline_;
    QList<TVKWirelessNetworkPtr> lastResolvedNetworks_;
    int lastResolvedCompatibility_ = TVKWirelessNetworkCompatibilityBandUnsupported;
    TVKWirelessNetworkPtr mostCompatibleNetwork_;
    const TVKCompatibilityChecker compatibilityChecker_;
};

} // namespace pravon
