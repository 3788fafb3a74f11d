/*
 * Builds URLs from unescaped parts, takes the host out of URI text, and classifies hosts and
 * network interfaces. Host tests strip brackets and zone and leave the verdict to inet_pton; the
 * builders use that verdict to choose between bracketing and percent-encoding, then let QUrl check
 * the result strictly. For link-local IPv6 hosts the zone decides more: the print-queue form is
 * used only when it names an Ethernet-class interface, which is asked of the kernel first and
 * guessed from the name otherwise. No state is kept apart from one compiled expression.
 */
#include "devicekit/url/VKURL.h"

#include "platform/foundation/PercentDecoding.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace pravon {

namespace {

// A host that is no IP address is a registered name, where "[" and "]" are no characters of its
// own (they enclose IPv6 addresses only, which prepareAndEscapeHost brackets itself): a Bonjour
// name such as "QZ Model 400 [1A2B3C]" keeps them escaped, or a print server reads the URI's host
// as a broken address literal.
const QByteArray hostAllowed = "!$&'()*+,;=:";
// "?" and "#" are missing, so a path cannot run into the query or fragment. "%" is missing too:
// text that is already escaped gets escaped twice, "%20" becoming "%2520".
const QByteArray pathAllowed = "!$&'()*+,;=:@/";
// "&", "=" and "+" pass unescaped, so a caller must escape them itself inside a key or value.
const QByteArray queryAllowed = "!$&'()*+,;=:@/?";

QString percentEncode(const QString &text, const QByteArray &allowed) {
    // Encodes UTF-8 bytes, so "é" becomes "%C3%A9"; the result is plain ASCII, which Latin-1 holds
    // without loss.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(allowed));
}

// Each end is tested by itself and loses at most one bracket.
QString withoutBrackets(QString host) {
    if (host.startsWith(QLatin1Char('[')))
        host.remove(0, 1);
    if (host.endsWith(QLatin1Char(']')))
        host.chop(1);
    return host;
}

QString withoutZone(const QString &host) {
    const qsizetype percent = host.indexOf(QLatin1Char('%'));
    return percent < 0 ? host : host.left(percent);
}

// The 16 bytes of an IPv6 address text (no brackets, no zone).
bool parseIPv6(const QString &address, in6_addr &out) {
    const QByteArray latin = address.toLatin1();
    // inet_pton stops at a zero byte, so text with anything behind one must be refused here.
    if (latin.size() != address.size() || latin.contains('\0'))
        return false;
    return inet_pton(AF_INET6, latin.constData(), &out) == 1;
}

// The prefix is fe80::/10, ten bits long. Second byte 0xBF masks to 0x80 and belongs to it; 0xC0
// masks to 0xC0 and does not.
bool isLinkLocal(const in6_addr &a) { return a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0x80; }

// The zone of a link-local host when it names an Ethernet-class interface; empty otherwise.
QString ethernetZone(const QString &host) {
    if (!VKURL::isIPv6LinkLocalAddressHost(host))
        return {};
    const QString bare = withoutBrackets(host);
    const qsizetype percent = bare.indexOf(QLatin1Char('%'));
    if (percent < 0)
        return {};
    const QString zone = bare.mid(percent + 1);
    return VKURL::isEthernetClassInterface(zone) ? zone : QString();
}

// A guess by name, as for "enp3s0", "eth0" or "wlan0", for when the link type cannot be read.
bool hasEthernetNamePrefix(const QString &name) {
    return name.startsWith(QLatin1String("en")) || name.startsWith(QLatin1String("eth")) ||
           name.startsWith(QLatin1String("wl"));
}

} // namespace

// A negative port leaves the port out, and an empty scheme becomes "http". Gives nullopt for an
// empty host or when the assembled text is no valid URL.
std::optional<QUrl> VKURL::URLWithScheme(const QString &scheme, const QString &host, qint64 port,
                                         const QString &path, const QString &query) {
    const QString preparedHost = prepareAndEscapeHost(host);
    if (preparedHost.isEmpty())
        return std::nullopt;
    const QString preparedPath = prepareAndEscapePath(path);
    const QString escapedQuery = escapeURLQuery(query);
    const QString usedScheme = scheme.isEmpty() ? QStringLiteral("http") : scheme;
    // One arg() call fills all markers together. Chained calls would take an escape in the
    // inserted text, such as "%25", for a marker.
    QString text = port < 0 ? QStringLiteral("%1://%2%3").arg(usedScheme, preparedHost, preparedPath)
                            : QStringLiteral("%1://%2:%3%4").arg(usedScheme, preparedHost, QString::number(port), preparedPath);
    if (!escapedQuery.isEmpty())
        text = QStringLiteral("%1?%2").arg(text, escapedQuery);
    // Strict mode refuses malformed text, where the tolerant mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> VKURL::URLWithScheme(const QString &scheme, const QString &host, const QString &path,
                                         const QString &query) {
    return URLWithScheme(scheme, host, -1, path, query);
}

std::optional<QUrl> VKURL::URLWithScheme(const QString &scheme, const QString &host, const QString &path) {
    return URLWithScheme(scheme, host, -1, path, QString());
}

// The host must come unescaped: "fe80::1%eth0" becomes "[fe80::1%25eth0]", IPv4 text stays as it
// is, and anything else is encoded as a name.
QString VKURL::prepareAndEscapeHost(const QString &host) {
    if (host.isEmpty())
        return host;
    if (isIPv6AddressHost(host)) {
        QString escaped = host;
        escaped.replace(QLatin1String("%"), QLatin1String("%25"));
        if (!escaped.startsWith(QLatin1Char('[')) && !escaped.endsWith(QLatin1Char(']')))
            escaped = QStringLiteral("[%1]").arg(escaped);
        return escaped;
    }
    if (isIPv4AddressHost(host))
        return host;
    return escapeURLHost(host);
}

QString VKURL::prepareAndEscapePath(const QString &path) {
    if (path.isEmpty())
        return QStringLiteral("");
    // The path must begin with a slash, or it would run on from the host or port: "a b" becomes
    // "/a%20b".
    return escapeURLPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

QString VKURL::escapeURLHost(const QString &text) {
    return text.isEmpty() ? text : percentEncode(text, hostAllowed);
}

std::optional<QString> VKURL::unescapeURLHost(const QString &text) {
    if (text.isEmpty())
        return text;
    return percentDecodedUTF8(text);
}

QString VKURL::escapeURLPath(const QString &text) {
    if (text.isNull())
        return text;
    return percentEncode(text, pathAllowed);
}

QString VKURL::escapeURLQuery(const QString &text) {
    return text.isEmpty() ? text : percentEncode(text, queryAllowed);
}

QMap<QString, QString> VKURL::charactersForAddingHostPercentEscapesManually() {
    return {{QStringLiteral("@"), QStringLiteral("%40")},
            {QStringLiteral("?"), QStringLiteral("%3F")},
            {QStringLiteral(":"), QStringLiteral("%3A")},
            {QStringLiteral("/"), QStringLiteral("%2F")}};
}

QMap<QString, QString> VKURL::charactersForAddingPathPercentEscapesManually() {
    return {{QStringLiteral("@"), QStringLiteral("%40")}};
}

bool VKURL::isIPv4AddressHost(const QString &host) {
    if (host.isEmpty())
        return false;
    const QByteArray latin = host.toLatin1();
    if (latin.size() != host.size() || latin.contains('\0'))
        return false;
    in_addr a{};
    // inet_pton takes four decimal parts only, so short forms such as "10.1" count as names.
    return inet_pton(AF_INET, latin.constData(), &a) == 1;
}

bool VKURL::isIPv6AddressHost(const QString &host) {
    if (host.isEmpty())
        return false;
    in6_addr a{};
    return parseIPv6(withoutZone(withoutBrackets(host)), a);
}

bool VKURL::isIPv6LinkLocalAddressHost(const QString &host) {
    if (host.isEmpty())
        return false;
    in6_addr a{};
    return parseIPv6(withoutZone(withoutBrackets(host)), a) && isLinkLocal(a);
}

bool VKURL::isIPv6LinkLocalAddressHostWithUnspecifiedInterface(const QString &host) {
    // Any "%" counts as a zone, even with nothing after it.
    return !host.contains(QLatin1Char('%')) && isIPv6LinkLocalAddressHost(host);
}

// Strips brackets and zone but does not rewrite the address: "[FE80::1%eth0]" gives "FE80::1",
// still in capitals.
std::optional<QString> VKURL::canonicalIPV6AddressForHost(const QString &host) {
    if (!isIPv6AddressHost(host))
        return std::nullopt;
    return withoutZone(withoutBrackets(host));
}

// Checks only that brackets stand at both ends or at neither: "[::1" fails, while other characters
// are not looked at.
bool VKURL::isCorrectHostHame(const QString &host) {
    if (host.isEmpty())
        return false;
    return host.startsWith(QLatin1Char('[')) == host.endsWith(QLatin1Char(']'));
}

// Turns an interface index into its name, reads the link type of an interface that exists here,
// and falls back on the name's prefix when the type can't be had.
bool VKURL::isEthernetClassInterface(const QString &interfaceName) {
    // IFNAMSIZ counts the closing zero byte, so the longest name is one character shorter.
    if (interfaceName.isEmpty() || interfaceName.size() >= IFNAMSIZ)
        return false;
    QByteArray name = interfaceName.toLatin1();
    if (name.size() != interfaceName.size() || name.contains('\0'))
        return false;
    // A numeric zone is an interface index.
    bool numeric = false;
    const uint index = interfaceName.toUInt(&numeric);
    if (numeric) {
        char buffer[IFNAMSIZ] = {};
        // An index that matches no interface here leaves no name to judge.
        if (!if_indextoname(index, buffer))
            return false;
        name = buffer;
    }
    if (if_nametoindex(name.constData()) != 0) {
        // The link type of the interface in this network namespace.
        const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            ifreq request{};
            // One byte less than the field, which starts zeroed, keeps the name terminated.
            std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
            const bool known = ::ioctl(fd, SIOCGIFHWADDR, &request) == 0;
            ::close(fd);
            if (known)
                return request.ifr_hwaddr.sa_family == ARPHRD_ETHER;
        }
    }
    return hasEthernetNamePrefix(QString::fromLatin1(name));
}

// Rewrites "fe80::1%eth0" as "v1.fe80::1+eth0", in brackets for a URL. Hosts without an
// Ethernet-class zone come back unchanged.
QString VKURL::printQueueHostFromDeviceHost(const QString &host, bool URLForm, bool *isModified) {
    const QString zone = ethernetZone(host);
    if (zone.isEmpty()) {
        if (isModified)
            *isModified = false;
        return host;
    }
    QString bare = withoutBrackets(host);
    // A non-empty zone proves that a "%" is there, so indexOf() cannot give -1.
    bare.replace(bare.indexOf(QLatin1Char('%')), 1, QLatin1Char('+'));
    if (isModified)
        *isModified = true;
    return URLForm ? QStringLiteral("[v1.%1]").arg(bare) : QStringLiteral("v1.%1").arg(bare);
}

std::optional<QUrl> VKURL::printQueueURLWithScheme(const QString &scheme, const QString &host, const QString &path) {
    bool modified = false;
    const QString queueHost = printQueueHostFromDeviceHost(host, true, &modified);
    if (modified) {
        const QUrl url(QStringLiteral("%1://%2%3").arg(scheme, queueHost, prepareAndEscapePath(path)), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    // Reached for ordinary hosts, and also when the rewritten host does not survive strict
    // parsing.
    return URLWithScheme(scheme, host, path.isNull() ? QStringLiteral("") : path);
}

// Gives the start that the rewritten host has on any interface: "fe80::1%eth0" becomes
// "v1.fe80::1+". A zone that is not Ethernet-class stays in the text.
QString VKURL::printQueuePatternForIPV6LinkLocalHost(const QString &host) {
    QString address = withoutBrackets(host);
    if (!ethernetZone(host).isEmpty())
        address = withoutZone(address);
    return QStringLiteral("v1.%1+").arg(address);
}

// Offers the address once per running Ethernet-class interface that has an IPv6 address, then once
// without a zone. The address should come without a zone, since one is appended as it stands.
std::optional<QStringList> VKURL::availableOptionsForIPv6LinkLocalAddress(const QString &address) {
    if (address.isEmpty())
        return std::nullopt;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return QStringList();
    // Link types come with the packet entries of the list.
    QMap<QString, bool> ethernet;
    // A pass of its own, so that the link types are known before any IPv6 entry is judged,
    // whatever the order of the list.
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_PACKET) {
            const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
            ethernet.insert(QString::fromLocal8Bit(entry->ifa_name), link->sll_hatype == ARPHRD_ETHER);
        }
    }
    QStringList options;
    QStringList seen;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET6)
            continue;
        if (!(entry->ifa_flags & IFF_RUNNING) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        const bool isEthernet = ethernet.contains(name) ? ethernet.value(name) : hasEthernetNamePrefix(name);
        // An interface has one entry per address, so one with two IPv6 addresses would be offered
        // twice.
        if (!isEthernet || seen.contains(name))
            continue;
        seen.append(name);
        // The middle "%" is followed by no digit and stays literal: "fe80::1" and "eth0" give
        // "fe80::1%eth0".
        options.append(QStringLiteral("%1%%2").arg(address, name));
    }
    freeifaddrs(list);
    options.append(address);
    return options;
}

// Group 1 is the scheme, 2 the host, 3 the port and 4 the rest: "printer:631/ipp" gives no scheme,
// "printer", "631" and "/ipp". The static is compiled on first use and shared afterwards.
const QRegularExpression &VKURL::URLParseExpression() {
    static const QRegularExpression expression(
        QStringLiteral(R"(^([\w]+:\/)?\/?([^\/\s\:\[\?]+|\[[^\/\s]+\]|\[?[^\/\s]+\]?)\:?(\d+)?(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

std::optional<QString> VKURL::hostFromURI(const QString &uri, VKTextRange *hostRange) {
    if (uri.isEmpty() || uri.size() > MaxURITextLength)
        return std::nullopt;
    const QRegularExpressionMatch match = URLParseExpression().match(uri);
    if (!match.hasMatch() || match.capturedStart(2) < 0)
        return std::nullopt;
    // Brackets come off before decoding, so an escaped "%5D" at the end of a name is kept as part
    // of it.
    const std::optional<QString> host = percentDecodedUTF8(withoutBrackets(match.captured(2)));
    if (!host || host->isEmpty())
        return std::nullopt;
    // The range covers the host as written in `uri`, brackets and escapes included, so it can be
    // longer than the returned text. It is left untouched on failure.
    if (hostRange)
        *hostRange = {match.capturedStart(2), match.capturedLength(2)};
    return host;
}

} // namespace pravon
