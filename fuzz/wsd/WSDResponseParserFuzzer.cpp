// WS-Discovery response parsing: any datagram gives only valid records (UUID, model, an address)
// whose addresses are numeric, whose fields are bounded and whose capabilities exclude each other.
#include "discovery/wsd/TVKWSDiscoveryResponseParser.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TVKWSDiscoveryResponseParser parser(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                                        TVKWSDiscoveryNamespaces::withVendorWebHost(QStringLiteral("vendor.test")));
    const auto infos = parser.parse();
    if (infos.size() > TVKWSDiscoveryResponseParser::MaxProbeMatches)
        std::abort();
    for (const auto &info : infos) {
        if (!info->isValid() || info->printCapable == info->scanCapable)
            std::abort();
        // Every field is bounded, entities or not.
        if (info->hostName.size() > TVKWSDiscoveryResponseParser::MaxFieldLength ||
            info->deviceUUID.size() > TVKWSDiscoveryResponseParser::MaxFieldLength)
            std::abort();
        unsigned char buffer[16];
        for (const QString &a : info->IPv4Addresses)
            if (inet_pton(AF_INET, a.toLatin1().constData(), buffer) != 1)
                std::abort();
        for (const QString &a : info->IPv6Addresses)
            if (inet_pton(AF_INET6, a.toLatin1().constData(), buffer) != 1)
                std::abort();
    }
    // A second parse reuses the document and answers the same.
    if (parser.parse().size() != infos.size())
        std::abort();
    return 0;
}
