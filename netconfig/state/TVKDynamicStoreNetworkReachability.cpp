/*
 * Reads link state from the dynamic store on demand and relays its change notices to one block.
 * Nothing is cached: each query asks the store again, so a notice serves only as a trigger, and
 * the value handed to the block is computed when the notice arrives. The active flag ties together
 * the block, the delegate registration and the store's watch, which are set up and torn down as a
 * unit.
 */
#include "netconfig/state/TVKDynamicStoreNetworkReachability.h"

#include "base/logging/TVKLog.h"
#include "netconfig/state/TVKNativeDynamicStore.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

namespace {
// An absent key gives an invalid variant, which turns into an empty map and then false, so a
// missing link counts as inactive.
bool isActiveLink(const QVariant &value) {
    return value.toMap().value(QStringLiteral("Active")).toBool();
}
} // namespace

TVKDynamicStoreNetworkReachability::TVKDynamicStoreNetworkReachability()
    : TVKDynamicStoreNetworkReachability(TVKNativeDynamicStore::make()) {}

TVKDynamicStoreNetworkReachability::TVKDynamicStoreNetworkReachability(std::shared_ptr<TVKDynamicStore> dynamicStore)
    : dynamicStore_(std::move(dynamicStore)) {}

// The store is shared and may outlive this object, so its raw delegate pointer has to be cleared
// here.
TVKDynamicStoreNetworkReachability::~TVKDynamicStoreNetworkReachability() {
    if (active_ && dynamicStore_) {
        dynamicStore_->setDelegate(nullptr);
        dynamicStore_->stopMonitoringChanges();
    }
}

bool TVKDynamicStoreNetworkReachability::isNetworkReachable() const {
    if (!dynamicStore_)
        return false;
    for (const QString &key : dynamicStore_->keysMatchingPattern(LinkKeysPattern))
        if (isActiveLink(dynamicStore_->propertiesForKey(key)))
            return true;
    return false;
}

bool TVKDynamicStoreNetworkReachability::isInterfaceReachable(const QString &interfaceName) const {
    if (interfaceName.isEmpty() || !dynamicStore_)
        return false;
    return isActiveLink(dynamicStore_->propertiesForKey(LinkKeyFormat.arg(interfaceName)));
}

bool TVKDynamicStoreNetworkReachability::startMonitoringUsingBlock(std::function<void(bool)> block) {
    return startMonitoringInRunLoop(RunLoop::current(), QString(), std::move(block));
}

bool TVKDynamicStoreNetworkReachability::startMonitoringInRunLoop(const std::shared_ptr<RunLoop> &runLoop,
                                                                  const QString &modes,
                                                                  std::function<void(bool)> block) {
    if (active_ || !dynamicStore_)
        return false;
    // Block and delegate are in place before the watch starts, so even an immediate change finds
    // them; a failed start takes both back.
    networkReachabilityChangedBlock_ = std::move(block);
    dynamicStore_->setDelegate(this);
    active_ = dynamicStore_->startMonitoringChangesForKey(LinkKeysPattern, runLoop, modes);
    if (!active_) {
        networkReachabilityChangedBlock_ = nullptr;
        dynamicStore_->setDelegate(nullptr);
    }
    return active_;
}

void TVKDynamicStoreNetworkReachability::stop() {
    if (!active_)
        return;
    networkReachabilityChangedBlock_ = nullptr;
    dynamicStore_->setDelegate(nullptr);
    dynamicStore_->stopMonitoringChanges();
    active_ = false;
}

QString TVKDynamicStoreNetworkReachability::interfaceNameForKey(const QString &key) {
    static const QString prefix = QStringLiteral("State:/Network/Interface/");
    static const QString suffix = QStringLiteral("/Link");
    // For "State:/Network/Interface/eth0/Link" this takes 34 - 25 - 5 = 4 characters from position
    // 25, "eth0". The size test keeps out keys where prefix and suffix share a slash, such as
    // "State:/Network/Interface/Link" (29 characters, not above 30); those come back whole.
    if (key.startsWith(prefix) && key.endsWith(suffix) && key.size() > prefix.size() + suffix.size())
        return key.mid(prefix.size(), key.size() - prefix.size() - suffix.size());
    return key;
}

QString TVKDynamicStoreNetworkReachability::networkStateDescription() const {
    QString text = QStringLiteral("Network state: ");
    if (!dynamicStore_)
        return text;
    for (const QString &key : dynamicStore_->keysMatchingPattern(LinkKeysPattern)) {
        text += QStringLiteral("\t%1: %2")
                    .arg(interfaceNameForKey(key), isActiveLink(dynamicStore_->propertiesForKey(key))
                                                       ? QStringLiteral("ON")
                                                       : QStringLiteral("OFF"));
    }
    return text;
}

void TVKDynamicStoreNetworkReachability::dynamicStoreDidChange(TVKDynamicStore &) {
    TVKLog(LogLevel::Debug, "Network state did change: %@", networkStateDescription());
    if (networkReachabilityChangedBlock_) {
        // The block may call stop(), which clears the member; running a copy keeps the callable
        // alive until it returns.
        const std::function<void(bool)> block = networkReachabilityChangedBlock_;
        block(isNetworkReachable());
    }
}

} // namespace pravon
