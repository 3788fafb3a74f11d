// The IPP-over-USB service of one USB device as a resolved DNS-SD service describes it: name
// and type, the TXT "UUID" (lower-cased), the TXT "Scan" and "Fax" flags ("T" in any case is
// true, any other value false, none without the key), whether the service's eSCL twin answered,
// and the loopback URI made of the service's port and its TXT "rp" (the resource path, "ipp/print"
// without it): "ipp://localhost:<port>/<rp>", the URI the print server's own IPP backend reaches
// the device at (the IPP-over-USB daemon serves it on loopback, under the host name "localhost").
// Archivable (keyed: "serviceName", "serviceType", "deviceUUIDString", "scanCapable",
// "loopbackURI" when known); the eSCL and fax flags are not archived.
//
// Threads: immutable once made; any thread.
#pragma once

#include "discovery/usb/ITVKIPPUSBServiceInfo.h"
#include "platform/dnssd/DNSSDTXTRecord.h"
#include "platform/foundation/Coding.h"

#include <memory>

namespace pravon {

class KeyedUnarchiver;
class NetService;

class TVKIPPUSBServiceInfo : public ITVKIPPUSBServiceInfo, public ICoding {
public:
    static inline const QString ClassName = QStringLiteral("TVKIPPUSBServiceInfo");

    TVKIPPUSBServiceInfo(const NetService &service, std::optional<bool> ESCLSupported);
    TVKIPPUSBServiceInfo(QString serviceName, QString serviceType, QString deviceUUIDString,
                         std::optional<bool> scanCapable, std::optional<bool> airFaxCapable,
                         std::optional<bool> ESCLSupported, QString loopbackURI = QString());
    // The loopback URI of a port and resource path; empty for a port outside 1-65535.
    static QString loopbackURIFor(int port, const QString &resourcePath);

    // The TXT value of a key, compared without regard to case; none when absent or not text.
    static std::optional<QString> TXTValue(const NetService &service, const QString &key);
    // "T" in any case is true, any other value false; none without the key.
    static std::optional<bool> TXTFlag(const NetService &service, const QString &key);

    QString serviceName() const override { return serviceName_; }
    QString serviceType() const override { return serviceType_; }
    QString deviceUUIDString() const override { return deviceUUIDString_; }
    std::optional<bool> isScanCapable() const override { return scanCapable_; }
    std::optional<bool> isAirFaxCapable() const override { return airFaxCapable_; }
    std::optional<bool> isESCLSupported() const override { return ESCLSupported_; }
    QString loopbackURI() const override { return loopbackURI_; }

    // ICoding
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKIPPUSBServiceInfo> decode(KeyedUnarchiver &coder);
    static void registerCodingClasses();

private:
    QString serviceName_;
    QString serviceType_;
    QString deviceUUIDString_;
    std::optional<bool> scanCapable_;
    std::optional<bool> airFaxCapable_;
    std::optional<bool> ESCLSupported_;
    QString loopbackURI_;
};

} // namespace pravon
