/*
 * Holds the progress of one association check: a deadline that does not move, and a discovered
 * flag fed by the device's scans.
 */
#include "netconfig/vesk/TVKVeskWirelessNetworkAssociationContext.h"

namespace pravon {

// With a zero or negative timeout the limit has already been reached, so the first
// shouldContinueChecking() answers false.
TVKVeskWirelessNetworkAssociationContext::TVKVeskWirelessNetworkAssociationContext(
    TVKVeskWirelessNetworkPtr network, Seconds checkTimeout, CompletionBlock completionBlock)
    : network_(std::move(network)), completionBlock_(std::move(completionBlock)),
      limitDate_(Clock::now() + std::chrono::duration_cast<Clock::duration>(checkTimeout)) {}

bool TVKVeskWirelessNetworkAssociationContext::shouldContinueChecking() const {
    return Clock::now() < limitDate_;
}

bool TVKVeskWirelessNetworkAssociationContext::isNetworkVisibilityDiscoveringApplicable() const {
    return network_ && network_->isDiscoverable();
}

// Switches the flag on but never off: a later scan that misses the network keeps the earlier
// discovery.
void TVKVeskWirelessNetworkAssociationContext::updateDiscoveredNetworks(
    const QList<TVKVeskWirelessNetworkPtr> &networks) {
    if (!network_)
        return;
    for (const auto &candidate : networks) {
        if (candidate && isSameSSID(candidate->SSID(), network_->SSID())) {
            targetNetworkDiscovered_ = true;
            return;
        }
    }
}

// Two empty SSIDs do not match, so an entry without one is not taken for the target. "4a6F" and
// "4A6f" are the same.
bool TVKVeskWirelessNetworkAssociationContext::isSameSSID(const QString &a, const QString &b) {
    return !a.isEmpty() && !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace pravon
