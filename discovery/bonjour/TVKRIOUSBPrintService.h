// A USB printer that a computer shares over the network ("_riousbprint._tcp."): printable,
// never scan-capable; its fax side (make and model ending in " FAX") is a fax service, which the
// Bonjour browser drops.
// Threads and ownership: as TVKBonjourService.
#pragma once

#include "discovery/bonjour/TVKBonjourService.h"

namespace pravon {

class TVKRIOUSBPrintService : public TVKBonjourService {
public:
    static inline const QString ClassName = QStringLiteral("TVKRIOUSBPrintService");
    static QSet<QString> serviceTypes() { return {QStringLiteral("_riousbprint._tcp.")}; }
    // The catalog entry of the class.
    static const TVKBonjourServiceClass &serviceClass();
    static std::shared_ptr<TVKRIOUSBPrintService> decode(KeyedUnarchiver &coder);

    using TVKBonjourService::TVKBonjourService;

    QString className() const override { return ClassName; }
    bool isEqual(const TVKService &other) const override {
        return dynamic_cast<const TVKRIOUSBPrintService *>(&other) && isEqualToService(other);
    }
    bool isPrintCapable() const override { return true; }
    bool isScanCapable() const override { return false; }
    bool isFaxCapable() const override { return isFax(); }
    bool isSharedPrinterService() const override { return false; }
    // The make and model, in upper case, ends with " FAX".
    bool isFax() const;
};

} // namespace pravon
