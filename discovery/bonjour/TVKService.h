// TVKService: a discovered service of a device, found by Bonjour (TVKBonjourService and its
// subclasses) or by WS-Discovery. The services group and the network printer work with
// services only through this class. Equality and hashing go by the identifier.
//
// Threads: made, resolved and read on the thread of the browsing operation (decoded ones on
// the main thread). Owns: nothing but its own fields; the delegate is not owned (its holder
// clears it).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class TVKIPPDeviceData;
class TVKService;

class TVKServiceDelegate {
public:
    virtual ~TVKServiceDelegate() = default;
    // The service has finished resolving its extra data, with the data found or null.
    virtual void serviceDidResolveIPPData(TVKService &service, const std::shared_ptr<TVKIPPDeviceData> &data) = 0;
};

class TVKService : public std::enable_shared_from_this<TVKService> {
public:
    enum ServiceType : quint64 { Base = 0, WSDiscovery = 1, Bonjour = 2 };
    static constexpr quint64 DefaultPriority = 9223372036854775807ULL;

    virtual ~TVKService() = default;

    virtual quint64 serviceType() const { return Base; }
    // Lower is preferred.
    virtual quint64 priority() const { return DefaultPriority; }
    virtual QString identifier() const = 0;
    virtual QString name() const = 0;
    virtual QString type() const = 0;
    virtual QString humanReadableName() const = 0;
    virtual QString makeAndModelName() const = 0;
    virtual QString modelDescription() const { return modelDescription_; }
    virtual std::optional<QByteArray> deviceUUID() const = 0;
    virtual QString deviceUUIDString() const = 0;
    virtual QString hostName() const = 0;
    virtual QSet<QString> hostIPAddresses() const = 0;
    virtual QSet<QString> hostIPv4Addresses() const = 0;
    virtual QSet<QString> hostIPv6Addresses() const = 0;
    virtual bool isPrintCapable() const = 0;
    virtual bool isScanCapable() const = 0;
    virtual bool isFaxCapable() const = 0;
    virtual bool isAirFaxCapable() const = 0;
    virtual QMap<QString, QString> discoveryInfo() const = 0;
    virtual std::optional<QUrl> deviceURL() const { return deviceURL_; }
    virtual std::optional<QUrl> printSystemURL() const = 0;
    virtual std::optional<QUrl> deviceImageURL() const = 0;
    virtual bool isQZDeviceService() const = 0;
    virtual bool conformsToAirPrint() const { return conformsToAirPrint_; }

    TVKServiceDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKServiceDelegate *delegate) { delegate_ = delegate; }

    // Equal identifiers (both present).
    bool isEqualToService(const TVKService &service) const;
    // The other is of this object's class (or a subclass of it) and the identifiers are equal.
    virtual bool isEqual(const TVKService &other) const;
    size_t hash() const;

    virtual bool belongsToSameDeviceWithService(const TVKService *service) const { return false; }
    virtual std::optional<QUrl> printSystemURLWithScheme(const QString &scheme) const { return std::nullopt; }
    // The print-system URL as URI text, for handing to the print system. A DNS-SD URI has the
    // escaped service instance name as its host ("dnssd://Office%20Printer._ipp._tcp.local./"),
    // which QUrl cannot hold when the name has characters that no host name may have (the URL
    // forms above are then nullopt); this form always carries it. The defaults encode the URLs.
    virtual std::optional<QString> printSystemURIText() const;
    virtual std::optional<QString> printSystemURITextWithScheme(const QString &scheme) const;
    // Whether the service is a queue that another computer shares.
    virtual bool isSharedPrinterService() const { return false; }
    // Resolving ends with serviceDidResolveIPPData to the delegate.
    virtual void startResolving() = 0;
    // The delegate is not told.
    virtual void cancelResolve() = 0;
    virtual void updateWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) {}

protected:
    QString modelDescription_;
    std::optional<QUrl> deviceURL_;
    bool conformsToAirPrint_ = false;

private:
    TVKServiceDelegate *delegate_ = nullptr;
};

} // namespace pravon
