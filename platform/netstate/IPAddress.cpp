/*
 * Converts IP addresses between text, socket structures, integers and raw bytes, with a family tag
 * that tells how much of the 16-byte array counts. The bytes are in network order whatever the
 * source, so swapping is needed only where an IPv4 address enters or leaves as a host-order
 * integer. Input that cannot be read gives the null address instead of an error, so callers test
 * isNull(). Bytes that a family does not use stay zero, which lets equality compare the whole
 * array.
 */
#include "platform/netstate/IPAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pravon {

namespace {

// A zone is an interface name or index: the characters a URL may carry unescaped.
bool isZoneCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'_' || c == u'~';
}

} // namespace

IPAddress IPAddress::fromText(QStringView text) {
    if (text.isEmpty() || text.size() > MaxTextLength)
        return {};
    // Splits at the first "%"; a second one falls into the zone, where it is not an allowed
    // character. "fe80::1%" is refused too, because a "%" must be followed by a zone.
    const qsizetype percent = text.indexOf(u'%');
    const QStringView numeric = percent < 0 ? text : text.left(percent);
    const QStringView zone = percent < 0 ? QStringView() : text.mid(percent + 1);
    if (percent >= 0) {
        if (zone.isEmpty() || zone.size() > MaxZoneLength)
            return {};
        for (const QChar c : zone)
            if (!isZoneCharacter(c.unicode()))
                return {};
    }
    // The address part as ASCII for inet_pton, which reads it strictly: four decimal parts of
    // 0..255 without leading zeros; up to eight groups of 1..4 hex digits, at most one "::"
    // standing for one or more zero groups, an optional dotted-quad tail in the last 32 bits.
    char ascii[MaxTextLength + 1] = {};
    for (qsizetype i = 0; i < numeric.size(); ++i) {
        const char16_t c = numeric[i].unicode();
        // A zero character would end the string early for inet_pton and hide whatever follows it.
        // Characters above ASCII must go before the cast, which keeps the low byte only: U+0131
        // would turn into 0x31, the digit "1".
        if (c == 0 || c > 0x7e)
            return {};
        ascii[i] = static_cast<char>(c);
    }
    IPAddress address;
    if (numeric.contains(u':')) {
        in6_addr value{};
        if (::inet_pton(AF_INET6, ascii, &value) != 1)
            return {};
        address.family_ = Family::IPv6;
        std::memcpy(address.bytes_.data(), value.s6_addr, 16);
        address.zone_ = zone.toString();
    } else {
        in_addr value{};
        if (percent >= 0 || ::inet_pton(AF_INET, ascii, &value) != 1)
            return {};
        address.family_ = Family::IPv4;
        std::memcpy(address.bytes_.data(), &value.s_addr, 4);
    }
    return address;
}

IPAddress IPAddress::fromSockaddr(const sockaddr *address) {
    IPAddress result;
    if (!address)
        return result;
    if (address->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        result.family_ = Family::IPv4;
        // The socket structure already holds network order, so the bytes are copied without
        // swapping.
        std::memcpy(result.bytes_.data(), &in->sin_addr.s_addr, 4);
    } else if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        result.family_ = Family::IPv6;
        std::memcpy(result.bytes_.data(), in6->sin6_addr.s6_addr, 16);
    }
    return result;
}

IPAddress IPAddress::fromIPv4(quint32 hostOrder) {
    IPAddress result;
    result.family_ = Family::IPv4;
    const quint32 networkOrder = htonl(hostOrder);
    std::memcpy(result.bytes_.data(), &networkOrder, 4);
    return result;
}

IPAddress IPAddress::fromIPv6(QByteArrayView bytes) {
    IPAddress result;
    if (bytes.size() != 16)
        return result;
    result.family_ = Family::IPv6;
    std::memcpy(result.bytes_.data(), bytes.data(), 16);
    return result;
}

quint32 IPAddress::toIPv4() const {
    if (family_ != Family::IPv4)
        return 0;
    quint32 networkOrder = 0;
    std::memcpy(&networkOrder, bytes_.data(), 4);
    return ntohl(networkOrder);
}

// An IPv4 address gives sixteen zero bytes here, not its IPv4-mapped form.
std::array<quint8, 16> IPAddress::toIPv6() const {
    return family_ == Family::IPv6 ? bytes_ : std::array<quint8, 16>{};
}

QString IPAddress::toString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family_ == Family::IPv4) {
        ::inet_ntop(AF_INET, bytes_.data(), text, sizeof text);
        return QString::fromLatin1(text);
    }
    if (family_ != Family::IPv6)
        return {};
    // "::a.b.c.d" only when the dotted quad's first two bytes are not both zero: "::0.0.0.5" is
    // written "::5" (the form inet_ntop would give for it is the dotted one).
    static constexpr quint8 zeros[14] = {};
    QString result;
    // Handles addresses whose first 14 bytes are zero by printing the last two as one hex number:
    // 0x12 and 0x34 give 0x1234, so "::1234". The null-valued "::" and the loopback "::1" are left
    // to inet_ntop.
    if (std::memcmp(bytes_.data(), zeros, 14) == 0 && (bytes_[14] != 0 || bytes_[15] > 1))
        result = QStringLiteral("::%1").arg((bytes_[14] << 8) | bytes_[15], 0, 16);
    else
        result = QString::fromLatin1(::inet_ntop(AF_INET6, bytes_.data(), text, sizeof text));
    if (!zone_.isEmpty())
        result += QLatin1Char('%') + zone_;
    return result;
}

bool IPAddress::isInSubnet(const IPAddress &network, int prefixLength) const {
    if (isNull() || family_ != network.family_)
        return false;
    const int bits = family_ == Family::IPv4 ? 32 : 128;
    if (prefixLength < 0 || prefixLength > bits)
        return false;
    const int whole = prefixLength / 8;
    if (std::memcmp(bytes_.data(), network.bytes_.data(), static_cast<size_t>(whole)) != 0)
        return false;
    const int rest = prefixLength % 8;
    // Must return before the masked comparison: at /128 the index would be 16, one past the end of
    // the array.
    if (rest == 0)
        return true;
    // The cast drops the bits shifted above the byte. With 4 bits left, 0xff0 becomes 0xf0, and
    // both 31 and 16 mask to 16, so the addresses match; 32 would stay 32 and fail.
    const auto mask = static_cast<quint8>(0xff << (8 - rest));
    return (bytes_[whole] & mask) == (network.bytes_[whole] & mask);
}

} // namespace pravon
