// The computer's network state as the dynamic store publishes it: the links of the
// Ethernet-class interfaces (Ethernet and Wi-Fi, loopback excluded) with whether each is active,
// the Wi-Fi devices with their power and joined network, and a watch that reports changes of
// either. Real backend: rtnetlink and NetworkManager (LinuxNetworkStateBackend); simulated:
// SimulatedNetworkStateBackend. Chosen at construction.
//
// Threads: reads from any thread (they block briefly). The change callback runs on any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/wifi/WifiTypes.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace pravon {

struct NetworkLinkState {
    QString name;
    bool active = false; // administratively up and the carrier present
    bool operator==(const NetworkLinkState &) const = default;
};

class INetworkStateBackend {
public:
    enum Source { Links = 1, Wifi = 2 };

    virtual ~INetworkStateBackend() = default;
    virtual QList<NetworkLinkState> links() const = 0;
    // Empty when there is no Wi-Fi service or device.
    virtual QList<WifiDeviceState> wifiDevices() const = 0;
    // The Wi-Fi devices as the running watch last saw them, read without blocking where the
    // backend's watch keeps them; otherwise (and before the watch's first look) wifiDevices().
    virtual QList<WifiDeviceState> watchedWifiDevices() const { return wifiDevices(); }
    // Calls `changed` after each change of the sources asked for (a bit set of Source); one
    // watch at a time. Fails when a source cannot be watched; nothing is watched then.
    virtual Status startWatching(int sources, std::function<void()> changed) = 0;
    virtual void stopWatching() = 0;

    static std::shared_ptr<INetworkStateBackend> makeDefault();
};

} // namespace pravon
