/*
 * Turns network service states into nested variant maps and renders those maps as short text for a
 * usage event. A static pass filters the services and builds one value per service kept; from then
 * on the methods read the stored map by key, not the service state. A caller asks a value for the
 * hosts it names, has them checked, and hands the results back to get the text, so the results
 * must be keyed by the same host strings. A missing key carries meaning: the address builder
 * leaves out empty values, and the text reports gaps such as a missing mask.
 */
#include "netconfig/state/TVKNetworkServiceSettings.h"

#include "platform/netstate/INetworkServiceSource.h"

namespace pravon {

namespace {

// Numbers and other types fall to the default and count as present, so a stored 0 is not empty. A
// string list is read through toList() just like a variant list.
bool isEmptyEntry(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::QVariantMap:
        return value.toMap().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return value.toList().isEmpty();
    default:
        return false;
    }
}

// Gives a list of variants, the same shape the prefix lengths get below, so readers can use
// toList() on any list in the map.
QVariantList stringList(const QStringList &values) {
    QVariantList list;
    for (const QString &value : values)
        list.append(value);
    return list;
}

// Empty values get no key, because manualConfigMessageForProtocolInfo() tests with contains() and
// would take an empty list for a configured address. A service with none of these values yields an
// empty map, which dumpDataForNetworkProtocol() skips.
QVariantMap ipConfiguration(const NetworkIpConfiguration &ip) {
    QVariantMap map;
    if (!ip.configMethod.isEmpty())
        map.insert(QStringLiteral("ConfigMethod"), ip.configMethod);
    if (!ip.addresses.isEmpty())
        map.insert(QStringLiteral("Addresses"), stringList(ip.addresses));
    if (!ip.subnetMasks.isEmpty())
        map.insert(QStringLiteral("SubnetMasks"), stringList(ip.subnetMasks));
    if (!ip.prefixLengths.isEmpty()) {
        QVariantList lengths;
        for (int length : ip.prefixLengths)
            lengths.append(length);
        map.insert(QStringLiteral("PrefixLength"), lengths);
    }
    // Tests that a router is given, not that it has text; readers treat an empty string like a
    // missing key.
    if (ip.router)
        map.insert(QStringLiteral("Router"), *ip.router);
    return map;
}

// One row ties the name shown in the label to the three map keys of that proxy.
// proxyConfiguration() writes with these keys and referredServers() and proxiesPart() read with
// them, so a change in a row reaches both sides.
struct ProxyKind {
    const char *name;
    const char *enable;
    const char *host;
    const char *port;
};
// In the order the label lists them.
constexpr ProxyKind ProxyKinds[] = {
    {"HTTPS", "HTTPSEnable", "HTTPSProxy", "HTTPSPort"},
    {"HTTP", "HTTPEnable", "HTTPProxy", "HTTPPort"},
    {"FTP", "FTPEnable", "FTPProxy", "FTPPort"},
};

QVariantMap proxyConfiguration(const NetworkProxyConfiguration &proxies) {
    QVariantMap map;
    // The index pairs this array with ProxyKinds, so both must keep the order HTTPS, HTTP, FTP;
    // swapping two entries in one would file a proxy under another protocol's keys. A fourth kind
    // needs an entry in both and a larger loop bound.
    const NetworkProxy *entries[] = {&proxies.https, &proxies.http, &proxies.ftp};
    for (int i = 0; i < 3; ++i) {
        const NetworkProxy &proxy = *entries[i];
        // The enable key is written as 0 for a disabled proxy too, while its host and port are
        // left out. Readers turn the number back with toBool().
        map.insert(QLatin1String(ProxyKinds[i].enable), proxy.enabled ? 1 : 0);
        if (proxy.enabled) {
            map.insert(QLatin1String(ProxyKinds[i].host), proxy.host);
            map.insert(QLatin1String(ProxyKinds[i].port), proxy.port);
        }
    }
    map.insert(QStringLiteral("ExceptionsList"), stringList(proxies.exceptions));
    return map;
}

} // namespace

TVKNetworkServiceSettings::TVKNetworkServiceSettings(QString interfaceName, QVariantMap configuration)
    : interfaceName_(std::move(interfaceName)), configuration_(std::move(configuration)) {}

// A protocol's key follows from the service having that part, not from its content: an empty DNS
// server list still gives a "DNS" entry, so readers must test the list itself.
QVariantMap TVKNetworkServiceSettings::configurationForService(const NetworkServiceState &service) {
    QVariantMap configuration;
    if (service.ipv4)
        configuration.insert(QStringLiteral("IPv4"), ipConfiguration(*service.ipv4));
    if (service.ipv6)
        configuration.insert(QStringLiteral("IPv6"), ipConfiguration(*service.ipv6));
    if (service.dnsServers)
        configuration.insert(QStringLiteral("DNS"),
                             QVariantMap{{QStringLiteral("ServerAddresses"), stringList(*service.dnsServers)}});
    if (service.proxies)
        configuration.insert(QStringLiteral("Proxies"), proxyConfiguration(*service.proxies));
    return configuration;
}

QList<TVKNetworkServiceSettings> TVKNetworkServiceSettings::networkServicesSettingsForServices(
    const QList<NetworkServiceState> &services, const QSet<QString> &localInterfaceNames) {
    QList<TVKNetworkServiceSettings> settings;
    for (const NetworkServiceState &service : services) {
        // Names are compared exactly, and an empty set of local names drops every service.
        if (!service.enabled || service.interfaceName.isEmpty() || !service.ethernetClass ||
            !localInterfaceNames.contains(service.interfaceName))
            continue;
        settings.append(TVKNetworkServiceSettings(service.interfaceName, configurationForService(service)));
    }
    return settings;
}

QSet<QString> TVKNetworkServiceSettings::referredServers() const {
    QSet<QString> servers;
    for (const QVariant &server : configuration_.value(QStringLiteral("DNS")).toMap().value(QStringLiteral("ServerAddresses")).toList())
        if (!server.toString().isEmpty())
            servers.insert(server.toString());
    for (const char *protocol : {"IPv4", "IPv6"}) {
        const QString router =
            configuration_.value(QLatin1String(protocol)).toMap().value(QStringLiteral("Router")).toString();
        if (!router.isEmpty())
            servers.insert(router);
    }
    const QVariantMap proxies = configuration_.value(QStringLiteral("Proxies")).toMap();
    for (const ProxyKind &kind : ProxyKinds) {
        const QString host = proxies.value(QLatin1String(kind.host)).toString();
        // The port plays no part here, so an enabled proxy's host is named even when proxiesPart()
        // will write "Missing" for want of a port.
        if (proxies.value(QLatin1String(kind.enable)).toBool() && !host.isEmpty())
            servers.insert(host);
    }
    return servers;
}

// For en0 with DHCP on IPv4, no IPv6 and one DNS server, the steps append "en0[", ";",
// "IPv4:DHCP", ";DNS+" and "]", giving "en0[;IPv4:DHCP;DNS+]". The semicolon between the protocols
// is unconditional, so a missing IPv6 part still keeps its place.
QString TVKNetworkServiceSettings::stringRepresentationWithHostsReacabilities(const Reachabilities &reachabilities) const {
    QString text = QStringLiteral("%1[").arg(interfaceName_);
    dumpDataForNetworkProtocol(QStringLiteral("IPv6"), reachabilities, text);
    text += QLatin1Char(';');
    dumpDataForNetworkProtocol(QStringLiteral("IPv4"), reachabilities, text);
    // Says that servers are configured; the check's results are not consulted for it.
    if (!configuration_.value(QStringLiteral("DNS")).toMap().value(QStringLiteral("ServerAddresses")).toList().isEmpty())
        text += QStringLiteral(";DNS+");
    text += proxiesPart(reachabilities);
    text += QLatin1Char(']');
    return text;
}

void TVKNetworkServiceSettings::dumpDataForNetworkProtocol(const QString &protocol, const Reachabilities &reachabilities,
                                                           QString &storage) const {
    const QVariant entry = configuration_.value(protocol);
    if (isEmptyEntry(entry))
        return;
    const QVariantMap info = entry.toMap();
    storage += QStringLiteral("%1:").arg(protocol);
    const QString method = info.value(QStringLiteral("ConfigMethod")).toString();
    storage += method;
    // Other methods end the part after their name, as in "IPv4:DHCP". A manual one gets a verdict
    // appended, as in "IPv4:Manual-NoRouter".
    if (method.compare(QLatin1String("Manual"), Qt::CaseInsensitive) == 0)
        storage += manualConfigMessageForProtocolInfo(info, reachabilities);
}

// Looks for the address, then the mask, then the router, and reports the first gap, so a setup
// lacking both mask and router gives "-NoMask". Either form of mask is enough.
QString TVKNetworkServiceSettings::manualConfigMessageForProtocolInfo(const QVariantMap &info,
                                                                      const Reachabilities &reachabilities) {
    if (!info.contains(QStringLiteral("Addresses")))
        return QStringLiteral("-NoAddr");
    if (!info.contains(QStringLiteral("SubnetMasks")) && !info.contains(QStringLiteral("PrefixLength")))
        return QStringLiteral("-NoMask");
    const QString router = info.value(QStringLiteral("Router")).toString();
    if (router.isEmpty())
        return QStringLiteral("-NoRouter");
    // A router absent from the results reads as 0 and counts as not verified. Codes other than 0
    // and 2 give "+" here, whereas reachabilityStringForHost() gives "?" for a code it does not
    // list.
    switch (reachabilities.value(router, 0)) {
    case 0:
        return QStringLiteral("-RouterNotVerified");
    case 2:
        return QStringLiteral("-RouterUnreachable");
    default:
        return QStringLiteral("+");
    }
}

QString TVKNetworkServiceSettings::reachabilityStringForHost(const QString &host, const Reachabilities &reachabilities) {
    if (host.isEmpty() || !reachabilities.contains(host))
        return QStringLiteral("?");
    switch (reachabilities.value(host)) {
    case 1:
        return QStringLiteral("+");
    case 2:
        return QStringLiteral("-");
    default:
        return QStringLiteral("?");
    }
}

// An enabled HTTPS proxy with code 1 and an enabled HTTP proxy without a port, with no "*.local"
// exception, give ";Proxy:HTTPS+ HTTP Missing NoLocalBP". With no proxy enabled the part is empty
// and the exceptions are not looked at.
QString TVKNetworkServiceSettings::proxiesPart(const Reachabilities &reachabilities) const {
    const QVariantMap proxies = configuration_.value(QStringLiteral("Proxies")).toMap();
    QStringList parts;
    for (const ProxyKind &kind : ProxyKinds) {
        if (!proxies.value(QLatin1String(kind.enable)).toBool())
            continue;
        const QString host = proxies.value(QLatin1String(kind.host)).toString();
        const int port = proxies.value(QLatin1String(kind.port)).toInt();
        // toInt() gives 0 for a port that is missing or not a number, so the one comparison covers
        // those cases as well.
        if (!host.isEmpty() && port > 0)
            parts.append(QLatin1String(kind.name) + reachabilityStringForHost(host, reachabilities));
        else
            parts.append(QLatin1String(kind.name) + QStringLiteral(" Missing"));
    }
    if (parts.isEmpty())
        return {};
    QString text = QStringLiteral(";Proxy:") + parts.join(QLatin1Char(' '));
    bool localBypass = false;
    // The whole entry must equal "*.local", letter case included; an entry such as "local" does
    // not count as a bypass.
    for (const QVariant &exception : proxies.value(QStringLiteral("ExceptionsList")).toList())
        localBypass = localBypass || exception.toString() == QLatin1String("*.local");
    if (!localBypass)
        text += QStringLiteral(" NoLocalBP");
    return text;
}

} // namespace pravon
