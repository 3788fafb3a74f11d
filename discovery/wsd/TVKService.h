// A discovered service of a device, whichever way it was found (Bonjour or WS-Discovery): its
// identity, addresses, capabilities and URLs, and the resolving of its extra data (the device's
// IPP attributes), reported to one delegate. `serviceType` 0 base, 1 WS-Discovery, 2 Bonjour;
// `priority` lower preferred.
//
// Threads: made, resolved and read on one thread (the browsing thread). The delegate is not
// owned; its holder clears it.
//
// Incomplete: the Bonjour side owns this base class (with the Bonjour services); this is its
// interface with the least behind it, so that the WS-Discovery service can be built and tested
// before the Bonjour classes exist.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace pravon {

class TVKIPPDeviceData;
class TVKService;

class TVKServiceDelegate {
public:
    virtual ~TVKServiceDelegate() = default;
    // Resolving has ended, with the data found or null.
    virtual void serviceDidResolveIPPData(TVKService &service, const std::shared_ptr<TVKIPPDeviceData> &data) = 0;
};

class TVKService {
public:
    enum ServiceType : std::uint64_t { Base = 0, WSDiscovery = 1, Bonjour = 2 };

    virtual ~TVKService() = default;

    virtual std::uint64_t serviceType() const { return Base; }
    virtual std::uint64_t priority() const { return std::uint64_t(std::numeric_limits<std::int64_t>::max()); }
    virtual QString identifier() const = 0;
    virtual QString name() const = 0;
    virtual QString type() const = 0;
    virtual QString humanReadableName() const = 0;
    virtual QString makeAndModelName() const = 0;
    virtual QString modelDescription() const { return modelDescription_; }
    virtual QByteArray deviceUUID() const = 0;
    virtual QString deviceUUIDString() const = 0;
    virtual QString hostName() const = 0;
    virtual QSet<QString> hostIPAddresses() const = 0;
    virtual QSet<QString> hostIPv4Addresses() const = 0;
    virtual QSet<QString> hostIPv6Addresses() const = 0;
    virtual bool isPrintCapable() const = 0;
    virtual bool isScanCapable() const = 0;
    virtual bool isFaxCapable() const = 0;
    virtual bool isAirFaxCapable() const = 0;
    virtual std::optional<QMap<QString, QString>> discoveryInfo() const = 0;
    virtual std::optional<QUrl> deviceURL() const { return deviceURL_; }
    virtual std::optional<QUrl> printSystemURL() const = 0;
    virtual std::optional<QUrl> deviceImageURL() const = 0;
    virtual bool isQZDeviceService() const = 0;
    virtual bool conformsToAirPrint() const { return conformsToAirPrint_; }

    // Equal identifiers.
    bool isEqualToService(const TVKService &other) const { return identifier() == other.identifier(); }
    virtual bool belongsToSameDeviceWithService(const TVKService *service) const { return false; }
    virtual std::optional<QUrl> printSystemURLWithScheme(const QString &scheme) const { return std::nullopt; }
    virtual bool isSharedPrinterService() const { return false; }
    virtual bool isResolved() const = 0;
    // Ends with serviceDidResolveIPPData on the delegate.
    virtual void startResolving() = 0;
    // The delegate is not told.
    virtual void cancelResolve() = 0;
    virtual void updateWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) {}
    virtual QString description() const { return QStringLiteral("<TVKService %1>").arg(identifier()); }

    TVKServiceDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKServiceDelegate *delegate) { delegate_ = delegate; }

protected:
    QString modelDescription_;
    std::optional<QUrl> deviceURL_;
    bool conformsToAirPrint_ = false;

private:
    TVKServiceDelegate *delegate_ = nullptr;
};

} // namespace pravon
