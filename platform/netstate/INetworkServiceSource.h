// The computer's active network services as a settings description needs them: per service the
// interface, whether it is an Ethernet-class one (Ethernet or Wi-Fi), the IPv4 and IPv6
// configuration method, addresses, masks and router, the DNS servers and the proxies. Real
// source: NetworkManager's active connections and the proxy environment
// (NetworkManagerServiceSource); simulated: SimulatedNetworkServiceSource.
//
// Threads: any; reads block for at most the bus call time-outs.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pravon {

struct NetworkIpConfiguration {
    // "DHCP", "Automatic", "Manual", "LinkLocal" or the system's own word.
    QString configMethod;
    QStringList addresses;
    QStringList subnetMasks;  // IPv4, one per address
    QList<int> prefixLengths; // IPv6, one per address
    std::optional<QString> router;
    bool operator==(const NetworkIpConfiguration &) const = default;
};

struct NetworkProxy {
    bool enabled = false;
    QString host;
    int port = 0;
    bool operator==(const NetworkProxy &) const = default;
};

struct NetworkProxyConfiguration {
    NetworkProxy https;
    NetworkProxy http;
    NetworkProxy ftp;
    QStringList exceptions; // host patterns that bypass the proxies ("*.local")
    bool operator==(const NetworkProxyConfiguration &) const = default;
};

struct NetworkServiceState {
    QString interfaceName;
    bool enabled = true;
    bool ethernetClass = false;
    std::optional<NetworkIpConfiguration> ipv4;
    std::optional<NetworkIpConfiguration> ipv6;
    std::optional<QStringList> dnsServers;
    std::optional<NetworkProxyConfiguration> proxies;
    bool operator==(const NetworkServiceState &) const = default;
};

class INetworkServiceSource {
public:
    virtual ~INetworkServiceSource() = default;
    // The services in the system's order; empty when they cannot be read.
    virtual QList<NetworkServiceState> networkServices() const = 0;

    static std::shared_ptr<INetworkServiceSource> makeDefault();
};

} // namespace pravon
