// The active network services from NetworkManager's active connections: the device's interface
// and type, the profile's IPv4/IPv6 method, addresses and gateway, the DNS servers and router of
// the applied IP configuration (with the profile's DNS servers), and the proxies of the
// process environment ("https_proxy", "http_proxy", "ftp_proxy", "no_proxy", either case),
// which every service shares. Threads: any; owns a bus client and the environment it reads.
#pragma once

#include "platform/netstate/INetworkServiceSource.h"
#include "platform/wifi/NetworkManagerClient.h"

#include <QProcessEnvironment>

namespace pravon {

class NetworkManagerServiceSource : public INetworkServiceSource {
public:
    NetworkManagerServiceSource();
    NetworkManagerServiceSource(NetworkManagerClient client, QProcessEnvironment environment);

    QList<NetworkServiceState> networkServices() const override;

    // The proxies an environment names; nullopt when it names none.
    static std::optional<NetworkProxyConfiguration> proxiesFromEnvironment(const QProcessEnvironment &environment);

private:
    NetworkServiceState serviceForActiveConnection(const QString &activePath) const;

    NetworkManagerClient client_;
    QProcessEnvironment environment_;
};

} // namespace pravon
