// One numeric IP address (IPv4, or IPv6 with an optional zone), as a plain value: read from
// text, from a socket address or from raw bytes, and written back as text. Threads: any (a
// value; no shared state). Owns nothing beyond its bytes and zone text.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>

struct sockaddr;

namespace pravon {

class IPAddress {
public:
    enum class Family { None, IPv4, IPv6 };

    // Longest text fromText() reads: a full IPv6 address with an IPv4 tail (45 characters), a
    // "%" and the longest zone.
    static constexpr qsizetype MaxZoneLength = 15; // a Linux interface name, or its index
    static constexpr qsizetype MaxTextLength = 45 + 1 + MaxZoneLength;

    // The null address (family None).
    IPAddress() = default;

    // Dotted-quad IPv4 ("192.0.2.1", each part 0..255 in decimal without leading zeros), or IPv6
    // in any of its standard forms ("2001:db8::1", "::ffff:192.0.2.1"), optionally followed by
    // "%" and a zone of 1..MaxZoneLength letters, digits, "-", ".", "_" or "~" ("fe80::1%eth0").
    // No brackets, no white space. Malformed text gives the null address.
    static IPAddress fromText(QStringView text);
    // An AF_INET or AF_INET6 socket address; the null address for any other family or null. Only
    // the address is taken: the port and a sockaddr_in6's scope index are not.
    static IPAddress fromSockaddr(const sockaddr *address);
    // An IPv4 address in host byte order (0xc0000201 is 192.0.2.1).
    static IPAddress fromIPv4(quint32 hostOrder);
    // An IPv6 address from its 16 bytes in network order; the null address for any other size.
    static IPAddress fromIPv6(QByteArrayView bytes);

    Family family() const { return family_; }
    bool isNull() const { return family_ == Family::None; }
    // The IPv4 address in host byte order; 0 unless the family is IPv4.
    quint32 toIPv4() const;
    // The 16 bytes in network order; all zero unless the family is IPv6.
    std::array<quint8, 16> toIPv6() const;
    // The zone of a scoped IPv6 address ("eth0"), empty when none.
    QString zone() const { return zone_; }

    // Dotted quad, or the IPv6 address compressed (the longest run of zero groups as "::",
    // lowercase hex, "::ffff:192.0.2.1" for an IPv4-mapped one) followed by "%zone"; empty for
    // the null address.
    QString toString() const;

    // Whether the first `prefixLength` bits equal those of `network` of the same family
    // (0 <= prefixLength <= 32 or 128). The zone plays no part.
    bool isInSubnet(const IPAddress &network, int prefixLength) const;

    // Same family, bytes and zone.
    friend bool operator==(const IPAddress &, const IPAddress &) = default;

private:
    Family family_ = Family::None;
    std::array<quint8, 16> bytes_{}; // IPv4 uses the first four, network order
    QString zone_;
};

} // namespace pravon
