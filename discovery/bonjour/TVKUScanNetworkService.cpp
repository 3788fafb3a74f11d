/*
 * Builds scanner services from a found network service or from an archive, giving null when no
 * service information comes out of either, and judges print capability by model name.
 */
#include "discovery/bonjour/TVKUScanNetworkService.h"

#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

const TVKBonjourServiceClass &TVKUScanNetworkService::serviceClass() {
    static const TVKBonjourServiceClass entry{ClassName, serviceTypes(), [](const std::shared_ptr<NetService> &service) {
        auto info = TVKNetServiceInfo::serviceInfoWithNetService(service);
        return info ? std::make_shared<TVKUScanNetworkService>(std::move(info)) : nullptr;
    }};
    return entry;
}

std::shared_ptr<TVKUScanNetworkService> TVKUScanNetworkService::decode(KeyedUnarchiver &coder) {
    auto info = decodeNetService(coder);
    return info ? std::make_shared<TVKUScanNetworkService>(std::move(info)) : nullptr;
}

bool TVKUScanNetworkService::isPrintCapable() const {
    // Lower-cased because contains() minds case and both literals are lower case; an empty name
    // contains neither and counts as print-capable.
    const QString model = makeAndModelName().toLower();
    return !model.contains(QLatin1String("skivorn")) && !model.contains(QLatin1String("tarrow belvine"));
}

} // namespace pravon
