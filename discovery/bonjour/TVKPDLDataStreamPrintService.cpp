/*
 * Gives the raw-socket service its catalog entry, its decoding and the answers that differ from
 * the base class. Live and decoded services are both built around a snapshot, and a null snapshot
 * yields no service. The scan and fax answers come from the TXT record at each call.
 */
#include "discovery/bonjour/TVKPDLDataStreamPrintService.h"

#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

const TVKBonjourServiceClass &TVKPDLDataStreamPrintService::serviceClass() {
    // Built at the first call and shared from then on; C++ guards this initialisation against
    // concurrent first calls.
    static const TVKBonjourServiceClass entry{ClassName, serviceTypes(), [](const std::shared_ptr<NetService> &service) {
        auto info = TVKNetServiceInfo::serviceInfoWithNetService(service);
        return info ? std::make_shared<TVKPDLDataStreamPrintService>(std::move(info)) : nullptr;
    }};
    return entry;
}

std::shared_ptr<TVKPDLDataStreamPrintService> TVKPDLDataStreamPrintService::decode(KeyedUnarchiver &coder) {
    auto info = decodeNetService(coder);
    return info ? std::make_shared<TVKPDLDataStreamPrintService>(std::move(info)) : nullptr;
}

bool TVKPDLDataStreamPrintService::isScanCapable() const {
    // An absent "Scan" key counts as not capable.
    return TVKSoftwareComponentInfo::com_qz_tarvik_isScanCapable(discoveryInfo()).value_or(false);
}

bool TVKPDLDataStreamPrintService::isFaxCapable() const {
    return TVKSoftwareComponentInfo::com_qz_tarvik_isFaxCapable(discoveryInfo()).value_or(false);
}

std::optional<QString> TVKPDLDataStreamPrintService::printSystemURITextWithScheme(const QString &scheme) const {
    return printSystemURIWithPath(scheme, QStringLiteral("/"), QStringLiteral("bidi"));
}

} // namespace pravon
