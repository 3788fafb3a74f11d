// An IPP print service ("_ipp._tcp."): printable; it resolves its extra data by asking the
// printer for its IPP attributes (10 seconds at most), from which it takes the model, the
// description, the image and the administration page. It also knows the AirPrint requirements
// and whether it is a queue that a computer shares. A service on the host "localhost." is an
// IPP-over-USB service and is never queried.
//
// Threads: made, resolved and read on the browsing thread; the IPP client answers on the run
// loop of the thread that started it. Owns: the IPP client of the query in flight and the IPP
// data of the last answer.
#pragma once

#include "discovery/bonjour/TVKBonjourService.h"
#include "platform/foundation/Duration.h"

namespace pravon {

class TVKIPPClient;

class TVKIPPPrintService : public TVKBonjourService {
public:
    static inline const QString ClassName = QStringLiteral("TVKIPPPrintService");
    static constexpr Seconds IPPQueryTimeout{10.0};
    static inline const QString ServiceType = QStringLiteral("_ipp._tcp.");
    static QSet<QString> serviceTypes() { return {ServiceType}; }
    static const TVKBonjourServiceClass &serviceClass();
    static std::shared_ptr<TVKIPPPrintService> decode(KeyedUnarchiver &coder);
    // All nine answers present: adminURL, note, supportedMIMEMediaTypes, PPDProduct,
    // relativePrinterURI, supportsColor, supportsDuplex, supportedURFCapabilities, deviceUUID.
    static bool serviceContainsRequiredAirPrintTXTRecords(const TVKIPPPrintService &service);

    using TVKBonjourService::TVKBonjourService;
    ~TVKIPPPrintService() override;

    QString className() const override { return ClassName; }
    bool isEqual(const TVKService &other) const override {
        return dynamic_cast<const TVKIPPPrintService *>(&other) && isEqualToService(other);
    }
    bool isPrintCapable() const override { return true; }
    bool isScanCapable() const override;
    bool isFaxCapable() const override;

    void startResolving() override;
    void cancelResolve() override;
    bool isResolved() const override { return bool(IPPData_); }
    // Keeps the first data; null and later data are ignored.
    void updateWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) override;
    bool isQZDeviceService() const override;
    std::optional<QUrl> adminURL() const override;
    std::optional<QUrl> deviceImageURL() const override;
    QString printerMakeAndModel() const;
    QString modelDescription() const override;
    bool conformsToAirPrint() const override { return serviceContainsRequiredAirPrintTXTRecords(*this); }
    // TXT "rp" begins with "printers/".
    bool isSharedPrinterService() const override;

    // The time limit of the IPP query that resolves the service: IPPQueryTimeout unless set; a
    // query already asking keeps the limit it began with.
    Seconds IPPQueryTimeoutInterval() const { return IPPQueryTimeoutInterval_; }
    void setIPPQueryTimeoutInterval(Seconds timeout) { IPPQueryTimeoutInterval_ = timeout; }
    const std::shared_ptr<TVKIPPClient> &IPPClient() const { return IPPClient_; }
    const std::shared_ptr<TVKIPPDeviceData> &IPPData() const { return IPPData_; }
    void setIPPData(std::shared_ptr<TVKIPPDeviceData> data) { IPPData_ = std::move(data); }

    std::shared_ptr<TVKIPPClient> makeIPPClient() const;
    // On systems that prefer it, the client asks the service's preferred address.
    bool useIPAddressForIPPClient() const;
    virtual std::shared_ptr<TVKIPPClient> IPPClientWithHost(const QString &host, qint64 port,
                                                            const QString &queue) const;

    // Adds "IPPClient", always empty (a query in flight is not archived; the IPP data neither).
    void encodeWithCoder(KeyedArchiver &coder) const override;

private:
    std::shared_ptr<TVKIPPClient> IPPClient_;
    std::shared_ptr<TVKIPPDeviceData> IPPData_;
    Seconds IPPQueryTimeoutInterval_ = IPPQueryTimeout;
};

} // namespace pravon
