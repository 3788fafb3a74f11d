// A raw-socket print service ("_pdl-datastream._tcp."): printable; its print-system URL has the
// path "/" and the query "bidi", never a UUID.
// Threads and ownership: as TVKBonjourService.
#pragma once

#include "discovery/bonjour/TVKBonjourService.h"

namespace pravon {

class TVKPDLDataStreamPrintService : public TVKBonjourService {
public:
    static inline const QString ClassName = QStringLiteral("TVKPDLDataStreamPrintService");
    static QSet<QString> serviceTypes() { return {QStringLiteral("_pdl-datastream._tcp.")}; }
    // The catalog entry of the class.
    static const TVKBonjourServiceClass &serviceClass();
    static std::shared_ptr<TVKPDLDataStreamPrintService> decode(KeyedUnarchiver &coder);

    using TVKBonjourService::TVKBonjourService;

    QString className() const override { return ClassName; }
    bool isEqual(const TVKService &other) const override {
        return dynamic_cast<const TVKPDLDataStreamPrintService *>(&other) && isEqualToService(other);
    }
    bool isPrintCapable() const override { return true; }
    bool isScanCapable() const override;
    bool isFaxCapable() const override;
    std::optional<QString> printSystemURITextWithScheme(const QString &scheme) const override;
};

} // namespace pravon
