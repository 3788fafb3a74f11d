// Name-service answers as a scripted NetBIOS responder sends them, for the tests of the UDP
// socket and of the typed-address search. Header-only; any thread (pure functions).
#pragma once

#include "discovery/netbios/TVKBinaryEncoder.h"
#include "discovery/netbios/TVKDNSCompressing.h"
#include "discovery/netbios/TVKNBNSQuery.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace pravon::test {

// A name-service answer to `request` with the given IPv4 addresses (4 bytes each), under the
// request's identifier and name unless overridden.
inline QByteArray netBIOSAnswerTo(const QByteArray &request, const QList<QByteArray> &addresses,
                                  std::optional<std::uint16_t> identifier = std::nullopt,
                                  const QString &name = QString()) {
    TVKBinaryEncoder e;
    e.encodeUnsignedShort(identifier.value_or(*TVKNBNSQuery::transactionIDOfRequest(request)));
    for (std::uint16_t v : {0x8500, 0, 1, 0, 0})
        e.encodeUnsignedShort(std::uint16_t(v));
    const QString netbiosName =
        name.isEmpty() ? *TVKNBNSQuery::nameOfRequest(request) : *TVKNBNSQuery::netBIOSNameForHostName(name);
    const QByteArray encoded = *TVKDNSCompressing::compressedDataWithName(netbiosName);
    e.encodeUnsignedByte(std::uint8_t(encoded.size()));
    e.encodeData(encoded);
    e.encodeUnsignedByte(0);
    e.encodeUnsignedShort(0x20);
    e.encodeUnsignedShort(1);
    e.encodeUnsignedInteger(0);
    e.encodeUnsignedShort(std::uint16_t(addresses.size() * 6));
    for (const QByteArray &a : addresses) {
        e.encodeUnsignedShort(0);
        e.encodeData(a);
    }
    return e.data();
}

// The 4 bytes of the IPv4 address a.b.c.d.
inline QByteArray ipv4Bytes(int a, int b, int c, int d) {
    const char bytes[4] = {char(a), char(b), char(c), char(d)};
    return QByteArray(bytes, 4);
}

} // namespace pravon::test
