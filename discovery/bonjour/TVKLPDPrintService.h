// An LPD print service ("_printer._tcp."): printable; its print-system URL has the path "/"
// followed by the TXT "rp".
// Threads and ownership: as TVKBonjourService.
#pragma once

#include "discovery/bonjour/TVKBonjourService.h"

namespace pravon {

class TVKLPDPrintService : public TVKBonjourService {
public:
    static inline const QString ClassName = QStringLiteral("TVKLPDPrintService");
    static QSet<QString> serviceTypes() { return {QStringLiteral("_printer._tcp.")}; }
    // The catalog entry of the class.
    static const TVKBonjourServiceClass &serviceClass();
    static std::shared_ptr<TVKLPDPrintService> decode(KeyedUnarchiver &coder);

    using TVKBonjourService::TVKBonjourService;

    QString className() const override { return ClassName; }
    bool isEqual(const TVKService &other) const override {
        return dynamic_cast<const TVKLPDPrintService *>(&other) && isEqualToService(other);
    }
    bool isPrintCapable() const override { return true; }
    bool isScanCapable() const override;
    bool isFaxCapable() const override;
    std::optional<QString> printSystemURITextWithScheme(const QString &scheme) const override;
};

} // namespace pravon
