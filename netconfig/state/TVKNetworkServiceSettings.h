// One active network service's settings as the network-settings event describes them: the
// interface name and, per protocol type ("IPv4", "IPv6", "DNS", "Proxies"), that protocol's
// configuration with the keys "ConfigMethod", "Addresses", "SubnetMasks", "PrefixLength",
// "Router", "ServerAddresses", "HTTPSEnable"/"HTTPSProxy"/"HTTPSPort" (and HTTP, FTP) and
// "ExceptionsList". Writes its part of the event label. An immutable value; any thread.
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace pravon {

struct NetworkServiceState;

class TVKNetworkServiceSettings {
public:
    using Reachabilities = QMap<QString, int>;

    TVKNetworkServiceSettings(QString interfaceName, QVariantMap configuration);

    // Of the services, those enabled, of an Ethernet-class interface (Ethernet or Wi-Fi) that is
    // present among `localInterfaceNames`, in their order.
    static QList<TVKNetworkServiceSettings> networkServicesSettingsForServices(
        const QList<NetworkServiceState> &services, const QSet<QString> &localInterfaceNames);
    // The configuration dictionary of one service: protocol type -> configuration, only the
    // protocols the service has.
    static QVariantMap configurationForService(const NetworkServiceState &service);

    QString interfaceName() const { return interfaceName_; }
    QVariantMap configuration() const { return configuration_; }

    // The DNS servers, the IPv4 and IPv6 routers and the enabled proxies' hosts named.
    QSet<QString> referredServers() const;
    // "<interface>[<IPv6 part>;<IPv4 part>;DNS+;Proxy:...]" with the reachability codes of the
    // hosts (0 unknown, 1 reachable, 2 not reachable).
    QString stringRepresentationWithHostsReacabilities(const Reachabilities &reachabilities) const;

private:
    void dumpDataForNetworkProtocol(const QString &protocol, const Reachabilities &reachabilities,
                                    QString &storage) const;
    static QString manualConfigMessageForProtocolInfo(const QVariantMap &info, const Reachabilities &reachabilities);
    static QString reachabilityStringForHost(const QString &host, const Reachabilities &reachabilities);
    QString proxiesPart(const Reachabilities &reachabilities) const;

    QString interfaceName_;
    QVariantMap configuration_;
};

} // namespace pravon
