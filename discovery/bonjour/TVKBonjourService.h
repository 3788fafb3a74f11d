// TVKBonjourService: the base of the Bonjour service classes. It reads its identity,
// addresses and capabilities from the service's snapshot and TXT record, and keeps the catalog
// that maps Bonjour service types to the classes that serve them (the browser asks it which
// types to browse and which class makes an object for a resolved service).
//
// Threads: a service object on the browsing thread (decoded ones on the main thread); the
// catalog is filled by TVKBonjourServices::registerClasses() before use and only read after.
// Owns: its snapshot and the discovery info taken from it when the object was made.
#pragma once

#include "discovery/bonjour/TVKNetServiceInfo.h"
#include "discovery/bonjour/TVKService.h"
#include "platform/dnssd/NetService.h"
#include "platform/foundation/Coding.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

namespace pravon {

class TVKBonjourService;
class KeyedUnarchiver;

// A registered service class: its archived name, its Bonjour types and how it is made.
struct TVKBonjourServiceClass {
    QString className;
    QSet<QString> serviceTypes;
    std::function<std::shared_ptr<TVKBonjourService>(const std::shared_ptr<NetService> &)> makeWithNetService;
};

class TVKBonjourService : public TVKService, public ICoding {
public:
    static constexpr quint64 DefaultBonjourPriority = 50;

    // The catalog: registering adds a class (null is ignored; a class registered again stays once).
    static void registerPrintServiceClass(const TVKBonjourServiceClass *serviceClass);
    static QList<const TVKBonjourServiceClass *> serviceClassesCatalog();
    // The distinct union of the registered classes' types.
    static QSet<QString> discoveryServiceTypes();
    static QList<const TVKBonjourServiceClass *> serviceClassesForNetService(const NetService &service);
    // Null for a service without name; otherwise the first object a matching class makes.
    static std::shared_ptr<TVKBonjourService> printServiceForNetService(const std::shared_ptr<NetService> &service);
    // The maker's names: "Quazel-Zedmont" or "QZ", compared whole and ignoring case.
    static bool requiredPredicateForName(const QString &name);
    // Every archived class name of the Bonjour services (for decoding callers).
    static QSet<QString> codingClassNames();

    explicit TVKBonjourService(std::shared_ptr<TVKNetServiceInfo> netService);

    const std::shared_ptr<TVKNetServiceInfo> &netService() const { return netService_; }

    quint64 serviceType() const override { return Bonjour; }
    quint64 priority() const override;
    QString identifier() const override { return netService_->identifier(); }
    QString name() const override { return netService_->name(); }
    QString type() const override { return netService_->type(); }
    QString hostName() const override { return netService_->hostName(); }
    QSet<QString> hostIPAddresses() const override { return netService_->hostIPAddresses(); }
    QSet<QString> hostIPv4Addresses() const override;
    QSet<QString> hostIPv6Addresses() const override;
    QString humanReadableName() const override;
    QString makeAndModelName() const override;
    QString modelDescription() const override { return makeAndModelName(); }
    bool belongsToSameDeviceWithService(const TVKService *service) const override;
    // The URL forms are nullopt when the service name has characters QUrl refuses in a host
    // (blanks, for one); the URI text forms carry every name (see TVKService).
    std::optional<QUrl> deviceURL() const override { return printSystemURLWithScheme(QStringLiteral("dnssd")); }
    std::optional<QUrl> printSystemURL() const override { return printSystemURLWithScheme(QStringLiteral("dnssd")); }
    std::optional<QUrl> printSystemURLWithScheme(const QString &scheme) const override;
    std::optional<QString> printSystemURIText() const override {
        return printSystemURITextWithScheme(QStringLiteral("dnssd"));
    }
    // The base form: scheme (null meaning "dnssd"), the escaped identifier as host, path "/" and
    // "uuid=<uuid>" when the TXT record has one; nullopt without identifier.
    std::optional<QString> printSystemURITextWithScheme(const QString &scheme) const override;
    std::optional<QUrl> deviceImageURL() const override { return std::nullopt; }
    std::optional<QByteArray> deviceUUID() const override;
    QString deviceUUIDString() const override;
    QString deviceUSBSerialNumber() const;
    bool isQZDeviceService() const override;
    bool conformsToAirPrint() const override { return false; }
    bool isAirFaxCapable() const override;
    QMap<QString, QString> discoveryInfo() const override { return discoveryInfo_; }

    virtual std::optional<QUrl> adminURL() const;
    QString note() const;
    QString PPDProduct() const;
    QString relativePrinterURI() const;
    QString paperMax() const;
    QString maximumTLSVersion() const;
    std::optional<QStringList> supportedKindsOfPrinting() const;
    std::optional<QStringList> supportedMIMEMediaTypes() const;
    std::optional<QStringList> supportedURFCapabilities() const;
    std::optional<bool> supportsColor() const;
    std::optional<bool> supportsDuplex() const;

    // Tells the delegate at once, with no data.
    void startResolving() override;
    void cancelResolve() override {}
    virtual bool isResolved() const { return true; }
    // "<class> = {name, discovery-info}".
    QString description() const;

    // Keyed coding: "netService" holds the snapshot.
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // The snapshot of an archived service; null (and the decoding failed) when absent.
    static std::shared_ptr<TVKNetServiceInfo> decodeNetService(KeyedUnarchiver &coder);

protected:
    // The URI text of the base form with the given path and query (no query when empty).
    std::optional<QString> printSystemURIWithPath(const QString &scheme, const QString &path,
                                                  const QString &query) const;

private:
    std::shared_ptr<TVKNetServiceInfo> netService_;
    TVKDiscoveryInfo discoveryInfo_;
};

} // namespace pravon
