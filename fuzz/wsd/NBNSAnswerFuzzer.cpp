// NetBIOS answer decoding: any datagram, read against a fixed request, either is refused or gives
// dotted-decimal IPv4 addresses, at most one per six bytes of the datagram; the decoder never
// reads past its data.
#include "discovery/netbios/TVKBinaryDecoder.h"
#include "discovery/netbios/TVKNBNSQuery.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QByteArray request = *TVKNBNSQuery::requestForHostName(QStringLiteral("printer1"), 0x1234);
    const QByteArray response(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto addresses = TVKNBNSQuery::addressesFromResponse(response, request)) {
        if (addresses->size() > response.size() / 6)
            std::abort();
        for (const QString &address : *addresses)
            if (address.split(QLatin1Char('.')).size() != 4)
                std::abort();
    }
    TVKBinaryDecoder decoder(response);
    while (!decoder.overflowOccured()) {
        decoder.readUnsignedInteger();
        if (decoder.bytesLeft() < 0)
            std::abort();
    }
    if (decoder.readDataOfLength(0).has_value())
        std::abort();
    return 0;
}
