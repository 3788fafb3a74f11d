// A network scanner ("_uscan._tcp."): scan-capable; printable unless its make and model names
// one of the maker's scanner-only product lines.
// Threads and ownership: as TVKBonjourService.
#pragma once

#include "discovery/bonjour/TVKBonjourService.h"

namespace pravon {

class TVKUScanNetworkService : public TVKBonjourService {
public:
    static inline const QString ClassName = QStringLiteral("TVKUScanNetworkService");
    static QSet<QString> serviceTypes() { return {QStringLiteral("_uscan._tcp.")}; }
    // The catalog entry of the class.
    static const TVKBonjourServiceClass &serviceClass();
    static std::shared_ptr<TVKUScanNetworkService> decode(KeyedUnarchiver &coder);

    using TVKBonjourService::TVKBonjourService;

    QString className() const override { return ClassName; }
    bool isEqual(const TVKService &other) const override {
        return dynamic_cast<const TVKUScanNetworkService *>(&other) && isEqualToService(other);
    }
    bool isPrintCapable() const override;
    bool isScanCapable() const override { return true; }
    bool isFaxCapable() const override { return false; }
};

} // namespace pravon
