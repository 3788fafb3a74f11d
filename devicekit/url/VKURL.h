// Building URLs from their parts with the host and path escaped; telling IPv4, IPv6 and IPv6
// link-local hosts apart; the print-server forms of link-local hosts; finding the host inside a
// URI text. Stateless apart from the shared parse expression (made once, thread-safe); any
// thread.
//
// Interface zones: a link-local host carries the Linux name of its interface after "%"
// ("fe80::1%eth0"). The print-server form "[v1.<address>+<interface>]" applies to Ethernet-class
// and Wi-Fi interfaces: those whose link type is Ethernet (wired, Wi-Fi, virtual Ethernet), or,
// for a name this system does not have, names beginning with "en", "eth" or "wl".
#pragma once

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace pravon {

struct VKTextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const VKTextRange &) const = default;
};

class VKURL {
public:
    // Longest URI text hostFromURI looks at.
    static constexpr qsizetype MaxURITextLength = 64 * 1024;

    // "scheme://host[:port]path[?query]" with the host prepared (prepareAndEscapeHost), the
    // path prepared (prepareAndEscapePath) and the query escaped; an empty scheme is "http", a
    // negative port is left out. Nullopt for an empty host or text that forms no valid URL.
    static std::optional<QUrl> URLWithScheme(const QString &scheme, const QString &host, qint64 port,
                                             const QString &path, const QString &query);
    static std::optional<QUrl> URLWithScheme(const QString &scheme, const QString &host, const QString &path,
                                             const QString &query);
    static std::optional<QUrl> URLWithScheme(const QString &scheme, const QString &host, const QString &path);

    // An IPv6 address gets "%" written "%25" and brackets (unless it has one already); an IPv4
    // address stays; any other host is escaped with escapeURLHost.
    static QString prepareAndEscapeHost(const QString &host);
    // A null path gives "", an empty one stays; otherwise a leading "/" is added when missing
    // and the path escaped.
    static QString prepareAndEscapePath(const QString &path);
    // Percent-encoding (UTF-8) of everything outside the characters allowed in a URL host that
    // is a registered name (unreserved, sub-delimiters, ":"): "[" and "]" are escaped. Empty
    // stays empty.
    static QString escapeURLHost(const QString &text);
    // Percent-decoding; nullopt when an escape is malformed or the bytes are no UTF-8.
    static std::optional<QString> unescapeURLHost(const QString &text);
    // Percent-encoding for URL paths (also allows "@" and "/"); a null text gives a null text.
    static QString escapeURLPath(const QString &text);
    // Percent-encoding for URL queries (also allows "@", "/" and "?"); empty stays empty.
    static QString escapeURLQuery(const QString &text);
    // The escape tables of systems without encoding by character set.
    static QMap<QString, QString> charactersForAddingHostPercentEscapesManually();
    static QMap<QString, QString> charactersForAddingPathPercentEscapesManually();

    // Host tests; empty text answers false or nullopt.
    static bool isIPv4AddressHost(const QString &host);
    // Brackets and zone ("%..." on) removed, an IPv6 address.
    static bool isIPv6AddressHost(const QString &host);
    // Brackets and zone removed, an IPv6 address in fe80::/10.
    static bool isIPv6LinkLocalAddressHost(const QString &host);
    // A link-local address without any "%".
    static bool isIPv6LinkLocalAddressHostWithUnspecifiedInterface(const QString &host);
    // The address without brackets and zone, when it is an IPv6 address.
    static std::optional<QString> canonicalIPV6AddressForHost(const QString &host);
    // Non-empty, and either both begins with "[" and ends with "]" or does neither.
    static bool isCorrectHostHame(const QString &host);

    // Whether an interface zone names an Ethernet-class or Wi-Fi interface (see above).
    static bool isEthernetClassInterface(const QString &interfaceName);

    // A link-local host whose zone names an Ethernet-class interface becomes "v1.<addr>+<if>"
    // ("[v1.<addr>+<if>]" in URL form) and isModified is set; any other host comes back
    // unchanged with isModified cleared.
    static QString printQueueHostFromDeviceHost(const QString &host, bool URLForm, bool *isModified);
    // "scheme://[v1.<addr>+<if>]path" for such a host; URLWithScheme for every other host.
    static std::optional<QUrl> printQueueURLWithScheme(const QString &scheme, const QString &host,
                                                       const QString &path);
    // "v1.<addr>+": the prefix that a print-queue host of this address has on any interface.
    static QString printQueuePatternForIPV6LinkLocalHost(const QString &host);
    // "<addr>%<if>" for every running, non-loopback Ethernet-class interface with an IPv6
    // address (once per interface, in the system's order), then the address itself. Nullopt
    // for an empty text; an empty list when the interface list cannot be read.
    static std::optional<QStringList> availableOptionsForIPv6LinkLocalAddress(const QString &address);

    // The shared expression whose capture group 2 is the host of a URI text.
    static const QRegularExpression &URLParseExpression();
    // The host of a URI text, without brackets and percent-decoded, and the range of the host
    // (brackets included) in the text; nullopt (range untouched) when there is none.
    static std::optional<QString> hostFromURI(const QString &uri, VKTextRange *hostRange);
};

} // namespace pravon
