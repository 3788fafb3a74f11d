/*
 * Builds LPD print services from live or archived net services and derives their capabilities and
 * print-system URL from the discovery records. A capability that isn't announced counts as absent.
 */
#include "discovery/bonjour/TVKLPDPrintService.h"

#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

const TVKBonjourServiceClass &TVKLPDPrintService::serviceClass() {
    static const TVKBonjourServiceClass entry{ClassName, serviceTypes(), [](const std::shared_ptr<NetService> &service) {
        auto info = TVKNetServiceInfo::serviceInfoWithNetService(service);
        return info ? std::make_shared<TVKLPDPrintService>(std::move(info)) : nullptr;
    }};
    return entry;
}

std::shared_ptr<TVKLPDPrintService> TVKLPDPrintService::decode(KeyedUnarchiver &coder) {
    auto info = decodeNetService(coder);
    return info ? std::make_shared<TVKLPDPrintService>(std::move(info)) : nullptr;
}

bool TVKLPDPrintService::isScanCapable() const {
    return TVKSoftwareComponentInfo::com_qz_tarvik_isScanCapable(discoveryInfo()).value_or(false);
}

bool TVKLPDPrintService::isFaxCapable() const {
    return TVKSoftwareComponentInfo::com_qz_tarvik_isFaxCapable(discoveryInfo()).value_or(false);
}

// Queue "lp" and UUID "1234" give the path "/lp" and the query "uuid=1234". Without a queue the
// path is just "/", and without a UUID a null string is passed in place of the query.
std::optional<QString> TVKLPDPrintService::printSystemURITextWithScheme(const QString &scheme) const {
    const QString uuid = deviceUUIDString();
    const QString queue = TVKSoftwareComponentInfo::com_qz_tarvik_printerQueueName(discoveryInfo());
    return printSystemURIWithPath(scheme, QStringLiteral("/%1").arg(queue),
                                  uuid.isNull() ? QString() : QStringLiteral("uuid=%1").arg(uuid));
}

} // namespace pravon
