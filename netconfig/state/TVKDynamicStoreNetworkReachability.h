// Link reachability over a dynamic store: whether an Ethernet-class interface (Ethernet or
// Wi-Fi) has an active link, whether a named one has, a text of every link's state for the log,
// and a watch that calls a block with the overall reachability after each link change.
//
// Threads: the thread whose run loop holds the watch; the block runs there. Owns: its store
// (whose delegate it is while watching) and the block.
#pragma once

#include "netconfig/state/TVKDynamicStore.h"

#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class TVKDynamicStoreNetworkReachability : public TVKDynamicStoreDelegate {
public:
    // The link keys of every Ethernet-class interface.
    static inline const QString LinkKeysPattern = QStringLiteral("State:/Network/Interface/[^/]+/Link");
    static inline const QString LinkKeyFormat = QStringLiteral("State:/Network/Interface/%1/Link");

    // Over the machine's own store.
    TVKDynamicStoreNetworkReachability();
    explicit TVKDynamicStoreNetworkReachability(std::shared_ptr<TVKDynamicStore> dynamicStore);
    ~TVKDynamicStoreNetworkReachability() override;
    TVKDynamicStoreNetworkReachability(const TVKDynamicStoreNetworkReachability &) = delete;
    TVKDynamicStoreNetworkReachability &operator=(const TVKDynamicStoreNetworkReachability &) = delete;

    bool isActive() const { return active_; }
    // Whether at least one link is active.
    bool isNetworkReachable() const;
    // Whether the named interface's link is active; false for an empty name (without asking the
    // store) and for an interface without a link key.
    bool isInterfaceReachable(const QString &interfaceName) const;

    // Watches the links on the current run loop.
    bool startMonitoringUsingBlock(std::function<void(bool reachable)> block);
    // Watches the links on `runLoop` and calls `block` with isNetworkReachable() after each
    // change. False while active, without a store, and when the store cannot watch (nothing is
    // watched then, and the object stays inactive).
    bool startMonitoringInRunLoop(const std::shared_ptr<RunLoop> &runLoop, const QString &modes,
                                  std::function<void(bool reachable)> block);
    // Ends the watch and drops the block; nothing while inactive.
    void stop();

    // "Network state: " followed by "\t<name>: ON" or "\t<name>: OFF" for each link, in the
    // store's order.
    QString networkStateDescription() const;

    void dynamicStoreDidChange(TVKDynamicStore &store) override;

private:
    static QString interfaceNameForKey(const QString &key);

    std::shared_ptr<TVKDynamicStore> dynamicStore_;
    std::function<void(bool)> networkReachabilityChangedBlock_;
    bool active_ = false;
};

} // namespace pravon
