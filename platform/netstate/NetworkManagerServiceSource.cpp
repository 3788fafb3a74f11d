/*
 * Builds one service record per active NetworkManager connection by combining several bus reads.
 * networkServices lists the active connections and hands each path to serviceForActiveConnection,
 * which goes on to the device, the saved profile and the applied IP configuration. A failed read
 * leaves its part unfilled rather than failing the whole list, and a record without an interface
 * name is dropped at the end. Free helpers turn D-Bus values into lists, text and method words.
 * The proxies come from the environment captured at construction and need no bus.
 */
#include "platform/netstate/NetworkManagerServiceSource.h"

#include "platform/netstate/IPAddress.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QUrl>
#include <QtEndian>

namespace pravon {

namespace {

const QString IP4ConfigInterface = QStringLiteral("org.freedesktop.NetworkManager.IP4Config");
const QString IP6ConfigInterface = QStringLiteral("org.freedesktop.NetworkManager.IP6Config");
constexpr uint DeviceTypeEthernet = 1;
constexpr uint DeviceTypeWifi = 2;
// A proxy named without a port is used on the port command-line clients assume.
constexpr int DefaultProxyPort = 1080;

// Accepts both forms a D-Bus list can have in a QVariant: a still packed QDBusArgument, which
// toList() cannot open, or an already unpacked list. uintList and bytesList follow the same
// pattern, and a missing value gives an empty list.
QList<QVariantMap> mapList(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QList<QVariantMap>>(value.value<QDBusArgument>());
    QList<QVariantMap> maps;
    for (const QVariant &entry : value.toList())
        maps.append(NetworkManagerClient::variantMap(entry));
    return maps;
}

QList<uint> uintList(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QList<uint>>(value.value<QDBusArgument>());
    QList<uint> list;
    for (const QVariant &entry : value.toList())
        list.append(entry.toUInt());
    return list;
}

QList<QByteArray> bytesList(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QList<QByteArray>>(value.value<QDBusArgument>());
    QList<QByteArray> list;
    for (const QVariant &entry : value.toList())
        list.append(entry.toByteArray());
    return list;
}

// The integer holds the address bytes in network order. Bytes 1, 2, 3, 4 read as 0x04030201 on a
// little-endian machine and become 0x01020304 before the conversion to text.
QString ipv4Text(uint networkOrder) {
    return IPAddress::fromIPv4(qFromBigEndian(networkOrder)).toString();
}

QString maskText(int prefixLength) {
    // Prefix 20 leaves 12 host bits: (1 << 12) - 1 is 0xfff, and its complement 0xfffff000 reads
    // 255.255.240.0. The ends of the range are handled apart, since a shift by 32 or by a negative
    // count is undefined.
    const quint32 mask = prefixLength <= 0 ? 0 : (prefixLength >= 32 ? 0xffffffffu : ~((1u << (32 - prefixLength)) - 1));
    return IPAddress::fromIPv4(mask).toString();
}

// For automatic setup the word depends on the protocol; the other known methods have one word for
// both. An unknown method passes through unchanged.
QString methodWord(const QString &method, bool v6) {
    if (method == QLatin1String("auto"))
        return v6 ? QStringLiteral("Automatic") : QStringLiteral("DHCP");
    if (method == QLatin1String("dhcp"))
        return v6 ? QStringLiteral("Automatic") : QStringLiteral("DHCP");
    if (method == QLatin1String("manual"))
        return QStringLiteral("Manual");
    if (method == QLatin1String("link-local"))
        return QStringLiteral("LinkLocal");
    if (method == QLatin1String("shared"))
        return QStringLiteral("Shared");
    return method;
}

// Keeps the first position of a repeated value, so the order of the calls decides the order of the
// list.
void appendUnique(QStringList &list, const QString &value) {
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

NetworkProxy proxyFromValue(const QString &value) {
    NetworkProxy proxy;
    if (value.trimmed().isEmpty())
        return proxy;
    proxy.enabled = true;
    QString text = value.trimmed();
    // Without a scheme, QUrl would take "proxy" in "proxy:8080" for the scheme and find no host.
    // With the prefix it yields host "proxy" and port 8080.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    // Only the host and port are kept: credentials in the value are never read out.
    const QUrl url(text);
    proxy.host = url.host();
    proxy.port = url.isValid() ? url.port(DefaultProxyPort) : 0;
    return proxy;
}

// The lower-case name wins; a variable that is set but empty counts as unset and falls back to the
// upper-case one.
QString environmentValue(const QProcessEnvironment &environment, const QString &lowerName) {
    const QString lower = environment.value(lowerName);
    return lower.isEmpty() ? environment.value(lowerName.toUpper()) : lower;
}

} // namespace

NetworkManagerServiceSource::NetworkManagerServiceSource()
    : NetworkManagerServiceSource(NetworkManagerClient(), QProcessEnvironment::systemEnvironment()) {}

NetworkManagerServiceSource::NetworkManagerServiceSource(NetworkManagerClient client, QProcessEnvironment environment)
    : client_(std::move(client)), environment_(std::move(environment)) {
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<QList<uint>>();
    qDBusRegisterMetaType<QList<QByteArray>>();
}

std::optional<NetworkProxyConfiguration>
NetworkManagerServiceSource::proxiesFromEnvironment(const QProcessEnvironment &environment) {
    NetworkProxyConfiguration proxies;
    proxies.https = proxyFromValue(environmentValue(environment, QStringLiteral("https_proxy")));
    proxies.http = proxyFromValue(environmentValue(environment, QStringLiteral("http_proxy")));
    proxies.ftp = proxyFromValue(environmentValue(environment, QStringLiteral("ftp_proxy")));
    // no_proxy alone names no proxy, so its exceptions are not reported without one of the three.
    if (!proxies.https.enabled && !proxies.http.enabled && !proxies.ftp.enabled)
        return std::nullopt;
    // For " .local,,.local" the empty part is skipped, the space trimmed and the repeat dropped,
    // which leaves the single entry "*.local".
    for (QString entry : environmentValue(environment, QStringLiteral("no_proxy")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.startsWith(QLatin1Char('.')))
            entry.prepend(QLatin1Char('*')); // ".local" bypasses every name under local
        appendUnique(proxies.exceptions, entry);
    }
    return proxies;
}

QList<NetworkServiceState> NetworkManagerServiceSource::networkServices() const {
    QList<NetworkServiceState> services;
    const Result<QVariant> active = client_.property(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                                                     NetworkManagerClient::ManagerInterface,
                                                     QStringLiteral("ActiveConnections"));
    if (!active)
        return services;
    for (const QString &path : NetworkManagerClient::objectPaths(active.value())) {
        NetworkServiceState service = serviceForActiveConnection(path);
        // Covers the early returns of serviceForActiveConnection, for unreadable properties or a
        // connection without devices, as well as a device that yields no interface name.
        if (!service.interfaceName.isEmpty())
            services.append(std::move(service));
    }
    return services;
}

// Reads the connection's properties once and follows the paths in them. Only the first device
// describes the service, even if the connection has several.
NetworkServiceState NetworkManagerServiceSource::serviceForActiveConnection(const QString &activePath) const {
    NetworkServiceState service;
    const Result<QVariantMap> properties = client_.properties(NetworkManagerClient::Service, activePath,
                                                              NetworkManagerClient::ActiveConnectionInterface);
    if (!properties)
        return service;
    const QStringList devices = NetworkManagerClient::objectPaths(properties.value().value(QStringLiteral("Devices")));
    if (devices.isEmpty())
        return service;
    service.interfaceName = client_.interfaceOfDevice(devices.first());
    const Result<QVariant> type = client_.property(NetworkManagerClient::Service, devices.first(),
                                                   NetworkManagerClient::DeviceInterface, QStringLiteral("DeviceType"));
    service.ethernetClass = type && (type.value().toUInt() == DeviceTypeEthernet || type.value().toUInt() == DeviceTypeWifi);

    const NMSettingsMap settings =
        client_.connectionSettings(NetworkManagerClient::objectPath(properties.value().value(QStringLiteral("Connection"))));
    QStringList dns;
    // IPv4 goes first, so its servers precede the IPv6 ones in the shared dns list.
    for (const bool v6 : {false, true}) {
        const QVariantMap profile = settings.value(v6 ? QStringLiteral("ipv6") : QStringLiteral("ipv4"));
        // A profile without the protocol's section has the default method, automatic.
        const QString method = profile.value(QStringLiteral("method")).toString();
        // A protocol that is switched off is skipped whole: its field in the service keeps the
        // initial value, and its applied configuration is not read.
        if (method == QLatin1String("disabled") || method == QLatin1String("ignore"))
            continue;
        NetworkIpConfiguration ip;
        ip.configMethod = methodWord(method.isEmpty() ? QStringLiteral("auto") : method, v6);
        // Only addresses written in the profile are listed, so one leased by DHCP does not appear.
        // The mask or prefix at an index belongs to the address at the same index.
        for (const QVariantMap &entry : mapList(profile.value(QStringLiteral("address-data")))) {
            const int prefix = entry.value(QStringLiteral("prefix")).toInt();
            ip.addresses.append(entry.value(QStringLiteral("address")).toString());
            if (v6)
                ip.prefixLengths.append(prefix);
            else
                ip.subnetMasks.append(maskText(prefix));
        }
        QString router = profile.value(QStringLiteral("gateway")).toString();
        // The profile's servers are added before the applied ones. IPv4 servers are integers here
        // and IPv6 ones byte arrays, where an entry that is not 16 bytes long is skipped.
        if (!v6)
            for (uint server : uintList(profile.value(QStringLiteral("dns"))))
                appendUnique(dns, ipv4Text(server));
        else
            for (const QByteArray &server : bytesList(profile.value(QStringLiteral("dns"))))
                if (server.size() == 16)
                    appendUnique(dns, IPAddress::fromIPv6(server).toString());

        // The configuration applied now: the router and servers a DHCP or router advertisement gave.
        const QString configPath = NetworkManagerClient::objectPath(
            properties.value().value(v6 ? QStringLiteral("Ip6Config") : QStringLiteral("Ip4Config")));
        // NetworkManager gives the path "/" when there is no object, as when no configuration is
        // applied.
        if (!configPath.isEmpty() && configPath != QLatin1String("/")) {
            const Result<QVariantMap> applied = client_.properties(NetworkManagerClient::Service, configPath,
                                                                   v6 ? IP6ConfigInterface : IP4ConfigInterface);
            if (applied) {
                const QString gateway = applied.value().value(QStringLiteral("Gateway")).toString();
                // A gateway written in the profile wins over the applied one.
                if (router.isEmpty())
                    router = gateway;
                // The applied IPv4 servers come as maps holding text, the IPv6 ones again as raw
                // bytes. Servers already taken from the profile are not added twice.
                if (!v6)
                    for (const QVariantMap &entry : mapList(applied.value().value(QStringLiteral("NameserverData"))))
                        appendUnique(dns, entry.value(QStringLiteral("address")).toString());
                else
                    for (const QByteArray &server : bytesList(applied.value().value(QStringLiteral("Nameservers"))))
                        if (server.size() == 16)
                            appendUnique(dns, IPAddress::fromIPv6(server).toString());
            }
        }
        // For a manual profile even an empty router is assigned; for other methods an empty router
        // leaves the field as it was.
        if (!router.isEmpty() || ip.configMethod == QLatin1String("Manual"))
            ip.router = router;
        (v6 ? service.ipv6 : service.ipv4) = ip;
    }
    if (!dns.isEmpty())
        service.dnsServers = dns;
    service.proxies = proxiesFromEnvironment(environment_);
    return service;
}

std::shared_ptr<INetworkServiceSource> INetworkServiceSource::makeDefault() {
    return std::make_shared<NetworkManagerServiceSource>();
}

} // namespace pravon
