// The network state of this Linux machine: links from the interface list (Ethernet-class
// hardware type, not loopback; active when up and running), link changes from an rtnetlink
// socket, and Wi-Fi devices and their changes from NetworkManager's signals on the system bus.
//
// Threads: any. Link events are read on the global dispatch queue; NetworkManager's signals
// arrive on the main thread. Owns: the netlink socket, its read source and the signal receiver.
#pragma once

#include "platform/netstate/INetworkStateBackend.h"
#include "platform/wifi/NetworkManagerClient.h"

#include <QObject>
#include <mutex>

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
    Status startWatching(int sources, std::function<void()> changed) override;
    void stopWatching() override;

private:
    Status watchLinks();
    Status watchWifi();
    void readLinkEvents(int fd);
    void notify();

    NetworkManagerClient client_;
    std::mutex mutex_;
    std::function<void()> changed_;
    std::shared_ptr<DispatchSource> linkSource_;
    std::shared_ptr<int> linkSocket_;
    QObject *receiver_ = nullptr; // lives on the main thread
};

} // namespace pravon
