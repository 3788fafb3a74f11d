/*
 * Reuses the whole resolve path of the plain IPP service and swaps only the client it asks
 * through. The base class's makeIPPClient() picks host, port and queue, then reaches the override
 * here by virtual call.
 */
#include "discovery/bonjour/TVKIPPSPrintService.h"

#include "discovery/ipp/TVKIPPClient.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

// Needs its own entry: the inherited one would create plain IPP services for the plain type.
const TVKBonjourServiceClass &TVKIPPSPrintService::serviceClass() {
    static const TVKBonjourServiceClass entry{ClassName, serviceTypes(), [](const std::shared_ptr<NetService> &service) {
        auto info = TVKNetServiceInfo::serviceInfoWithNetService(service);
        return info ? std::make_shared<TVKIPPSPrintService>(std::move(info)) : nullptr;
    }};
    return entry;
}

std::shared_ptr<TVKIPPSPrintService> TVKIPPSPrintService::decode(KeyedUnarchiver &coder) {
    auto info = decodeNetService(coder);
    return info ? std::make_shared<TVKIPPSPrintService>(std::move(info)) : nullptr;
}

std::shared_ptr<TVKIPPClient> TVKIPPSPrintService::IPPClientWithHost(const QString &host, qint64 port,
                                                                     const QString &queue) const {
    return TVKIPPClient::secureIPPClientWithHostname(host, port, queue);
}

} // namespace pravon
