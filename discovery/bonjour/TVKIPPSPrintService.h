// A secure IPP print service ("_ipps._tcp."): an IPP print service whose attribute query runs
// over the secure client. Threads and ownership: as TVKIPPPrintService.
#pragma once

#include "discovery/bonjour/TVKIPPPrintService.h"

namespace pravon {

class TVKIPPSPrintService : public TVKIPPPrintService {
public:
    static inline const QString ClassName = QStringLiteral("TVKIPPSPrintService");
    static inline const QString ServiceType = QStringLiteral("_ipps._tcp.");
    static QSet<QString> serviceTypes() { return {ServiceType}; }
    static const TVKBonjourServiceClass &serviceClass();
    static std::shared_ptr<TVKIPPSPrintService> decode(KeyedUnarchiver &coder);

    using TVKIPPPrintService::TVKIPPPrintService;

    QString className() const override { return ClassName; }
    bool isEqual(const TVKService &other) const override {
        return dynamic_cast<const TVKIPPSPrintService *>(&other) && isEqualToService(other);
    }
    std::shared_ptr<TVKIPPClient> IPPClientWithHost(const QString &host, qint64 port,
                                                    const QString &queue) const override;
};

} // namespace pravon
