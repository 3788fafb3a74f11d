// The program's view of this machine's Wi-Fi state, read from the dynamic store's Wi-Fi
// interface keys at each call (nothing is cached): the interfaces with their power and joined
// network, the joined networks' names (setup networks apart), whether a device's setup network
// is reachable through a local interface, and a watch of the Wi-Fi keys whose block runs 0.5 s
// after the last change of a burst. Also the class tests of the device's network names.
//
// Threads: the thread that made it (the main thread); the store's changes and the delayed
// block come on that thread's run loop. Owns: its store (whose delegate it is while watching),
// its interface provider, the block and the pending delayed call.
#pragma once

#include "netconfig/state/ITVKNetworkInfoManager.h"
#include "netconfig/state/TVKDynamicStore.h"
#include "netconfig/state/TVKInterfaceProvider.h"
#include "netconfig/state/TVKWiFiInterface.h"

#include <QList>
#include <QSet>
#include <chrono>

namespace pravon {

class RunLoopTimer;

class TVKNetworkInfoManager : public ITVKNetworkInfoManager, public TVKDynamicStoreDelegate {
public:
    static inline const QString AirPortKeysPattern = QStringLiteral("State:/Network/Interface/.*/AirPort");
    static inline const QString AirPortKeyFormat = QStringLiteral("State:/Network/Interface/%1/AirPort");
    // The device's address on its own setup network.
    static inline const QString SetupNetworkDeviceAddress = QStringLiteral("192.168.223.1");
    static constexpr std::chrono::milliseconds NotificationDelay{500};

    // Over a new native store and interface provider.
    static std::shared_ptr<TVKNetworkInfoManager> nativeManager();
    // Null when either is null.
    static std::shared_ptr<TVKNetworkInfoManager> managerWithDynamicStore(std::shared_ptr<TVKDynamicStore> store,
                                                                          std::shared_ptr<TVKInterfaceProvider> provider);
    TVKNetworkInfoManager(std::shared_ptr<TVKDynamicStore> store, std::shared_ptr<TVKInterfaceProvider> provider);
    ~TVKNetworkInfoManager() override;

    static bool isQZSetupNetwork(const std::optional<QString> &name);
    static bool isQZPrintNetwork(const std::optional<QString> &name);
    static bool isQZDirectNetwork(const std::optional<QString> &name);

    void startMonitoringConfigurationChangesWithNotificationBlock(std::function<void()> block) override;
    void stopMonitoringConfigurationChanges() override;
    bool isMonitoring() const { return bool(notificationBlock_); }

    bool isConnectedToWirelessNetwork(const std::optional<QString> &networkName) const override;
    bool isConnectedToQZSetup() const override;
    QSet<QString> nonQZSetupNetworkNames() const override;
    QSet<QString> QZSetupNetworkNames() const;
    QSet<QString> WiFiNetworkNames() const;
    bool isWiFiTurnedOn() const;
    QList<TVKWiFiInterface> interfaces() const;
    // Whether a Wi-Fi interface joined to a setup network holds an IPv4 address in the setup
    // network's /24.
    bool isReachable() const;

    void dynamicStoreDidChange(TVKDynamicStore &store) override;

private:
    QSet<QString> WiFiInterfaceNames() const;
    QVariantMap valueOfInterface(const QString &name) const;
    std::optional<QString> networkNameOfInterface(const QString &name) const;
    void cancelPendingNotification();

    std::shared_ptr<TVKDynamicStore> dynamicStore_;
    std::shared_ptr<TVKInterfaceProvider> interfaceProvider_;
    std::function<void()> notificationBlock_;
    std::shared_ptr<RunLoopTimer> pendingNotification_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pravon
