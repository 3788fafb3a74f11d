// One association check of the Vesk engine: the network the device must join, the completion
// that gets the outcome, the time limit fixed when the check starts, and whether the device has
// listed the network in its own scan. Main thread only (the engine's check cycles); owns its
// completion block.
#pragma once

#include "netconfig/wifi/TVKVeskWirelessNetwork.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <functional>
#include <optional>

namespace pravon {

class TVKVeskWirelessNetworkAssociationContext {
public:
    using CompletionBlock =
        std::function<void(const TVKVeskWirelessNetworkPtr &network, const std::optional<Error> &error)>;
    using Clock = RunLoop::Clock;

    // The limit is now plus `checkTimeout`.
    TVKVeskWirelessNetworkAssociationContext(TVKVeskWirelessNetworkPtr network, Seconds checkTimeout,
                                             CompletionBlock completionBlock);

    const TVKVeskWirelessNetworkPtr &network() const { return network_; }
    const CompletionBlock &completionBlock() const { return completionBlock_; }
    Clock::time_point limitDate() const { return limitDate_; }
    bool isTargetNetworkDiscovered() const { return targetNetworkDiscovered_; }
    void setTargetNetworkDiscovered(bool discovered) { targetNetworkDiscovered_ = discovered; }
    // The limit is still in the future.
    bool shouldContinueChecking() const;
    // A hidden network cannot be expected in the device's scan.
    bool isNetworkVisibilityDiscoveringApplicable() const;
    // Marks the network discovered when the list holds one of the same SSID (letter case aside).
    void updateDiscoveredNetworks(const QList<TVKVeskWirelessNetworkPtr> &networks);

    // Both SSIDs present (non-empty) and equal ignoring letter case (they are hexadecimal strings).
    static bool isSameSSID(const QString &a, const QString &b);

private:
    const TVKVeskWirelessNetworkPtr network_;
    const CompletionBlock completionBlock_;
    const Clock::time_point limitDate_;
    bool targetNetworkDiscovered_ = false;
};

} // namespace pravon
