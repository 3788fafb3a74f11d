/*
 * Gives the shared USB printer service its catalog entry and decoding, both yielding null when
 * there is no snapshot, and tells the fax side by its model name.
 */
#include "discovery/bonjour/TVKRIOUSBPrintService.h"

#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

const TVKBonjourServiceClass &TVKRIOUSBPrintService::serviceClass() {
    static const TVKBonjourServiceClass entry{ClassName, serviceTypes(), [](const std::shared_ptr<NetService> &service) {
        auto info = TVKNetServiceInfo::serviceInfoWithNetService(service);
        return info ? std::make_shared<TVKRIOUSBPrintService>(std::move(info)) : nullptr;
    }};
    return entry;
}

std::shared_ptr<TVKRIOUSBPrintService> TVKRIOUSBPrintService::decode(KeyedUnarchiver &coder) {
    auto info = decodeNetService(coder);
    return info ? std::make_shared<TVKRIOUSBPrintService>(std::move(info)) : nullptr;
}

bool TVKRIOUSBPrintService::isFax() const {
    // The leading space matters: "Model 400 Fax" is a fax, "Model 400Fax" is not.
    return makeAndModelName().toUpper().endsWith(QLatin1String(" FAX"));
}

} // namespace pravon
