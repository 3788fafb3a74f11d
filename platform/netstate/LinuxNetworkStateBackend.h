// The network state of this Linux machine: links from the interface list (Ethernet-class
// hardware type, not loopback; active when up and running), link changes from an rtnetlink
// socket, and Wi-Fi devices and their changes from NetworkManager's signals on the system bus.
//
// While Wi-Fi is watched, NetworkManager's signals lead to asynchronous reads of the devices (on
// the main thread, which no signal blocks); a read that differs from the one before is a change,
// and the last read answers watchedWifiDevices().
//
// Threads: any. Link events are read on the global dispatch queue; NetworkManager's signals
// and the replies of the reads arrive on the main thread. Owns: the netlink socket, its read source and the signal receiver.
#pragma once

#include "platform/netstate/INetworkStateBackend.h"
#include "platform/wifi/NetworkManagerClient.h"

#include <QObject>
#include <mutex>
#include <optional>

namespace pravon {

class DispatchSource;

class LinuxNetworkStateBackend : public INetworkStateBackend,
                                 public std::enable_shared_from_this<LinuxNetworkStateBackend> {
public:
    LinuxNetworkStateBackend();
    explicit LinuxNetworkStateBackend(NetworkManagerClient client);
    ~LinuxNetworkStateBackend() override;

    QList<NetworkLinkState> links() const override;
    QList<WifiDeviceState> wifiDevices() const override;
    QList<WifiDeviceState> watchedWifiDevices() const override;
    Status startWatching(int sources, std::function<void()> changed) override;
    void stopWatching() override;

private:
    Status watchLinks();
    Status watchWifi();
    void readLinkEvents(int fd);
    void notify();
    void wifiDevicesRead(const QList<WifiDeviceState> &devices);

    NetworkManagerClient client_;
    mutable std::mutex mutex_;
    std::function<void()> changed_;
    std::shared_ptr<DispatchSource> linkSource_;
    std::shared_ptr<int> linkSocket_;
    QObject *receiver_ = nullptr; // lives on the main thread
    std::optional<QList<WifiDeviceState>> watchedWifi_; // the watch's last read
};

} // namespace pravon
