// The service of a device that answered a WS-Discovery probe: its ProbeMatch presented through
// the members of every discovered service, the local interfaces (with sender addresses) through
// which it answered, the address this machine reaches it at, and the resolving of its IPP
// printer attributes on port 631 at "/ipp/print", plain IPP first and then IPP over TLS, 10
// seconds each. Archivable (the response info only).
//
// Threads: made on the browsing thread, which adds the interfaces it answers through and may
// hand it IPP data, while the main thread reads it; the interface list, the IPP data and the
// pending IPP clients are kept under a lock and handed out as copies (no lock is held while a
// delegate or an IPP client is called). The IPP completions come back on the run loop of the
// thread that started resolving. The response info is not changed after construction. Owns: its
// response info, interface list, pending IPP clients and IPP data.
#pragma once

#include "discovery/bonjour/TVKService.h"
#include "discovery/wsd/TVKWSDiscoveryInterfaceInfo.h"
#include "discovery/wsd/TVKWSDiscoveryResponseInfo.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Duration.h"

#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class KeyedUnarchiver;
class TVKIPPClient;
class TVKIPPDeviceData;

class TVKWSDiscoveryService : public TVKService, public ICoding {
public:
    static inline const QString ClassName = QStringLiteral("TVKWSDiscoveryService");
    static inline const QString ServiceTypeName = QStringLiteral("_wsd.");
    static constexpr quint64 Priority = 500;
    static constexpr qint64 IPPPort = 631;
    static inline const QString IPPQueue = QStringLiteral("/ipp/print");
    static constexpr Seconds IPPTimeout{10.0};

    // Makes the IPP clients; tests may replace it (host, port, queue, secure).
    using IPPClientFactory =
        std::function<std::shared_ptr<TVKIPPClient>(const QString &host, qint64 port, const QString &queue, bool secure)>;

    explicit TVKWSDiscoveryService(std::shared_ptr<TVKWSDiscoveryResponseInfo> responseInfo);
    ~TVKWSDiscoveryService() override;

    const std::shared_ptr<TVKWSDiscoveryResponseInfo> &responseInfo() const { return responseInfo_; }
    QList<TVKWSDiscoveryInterfaceInfo> interfaceInfoList() const;
    QList<std::shared_ptr<TVKIPPClient>> IPPClientsArray() const;
    std::shared_ptr<TVKIPPDeviceData> IPPData() const;
    void setIPPData(std::shared_ptr<TVKIPPDeviceData> data);

    // Appends the info unless an equal one (same name and family) is listed.
    void updateWithServiceInterfaceInfo(const std::optional<TVKWSDiscoveryInterfaceInfo> &info);
    // Whether one of the non-empty interface names of the list is in `names`.
    bool isDiscoveredViaOneFromInterfaces(const QSet<QString> &names) const;
    // The address to reach the device at, from the interfaces it answered through.
    std::optional<QString> mostProperAddressForInterfaceInfo(const QList<TVKWSDiscoveryInterfaceInfo> &list) const;
    void resolveNextIPPClient();
    void setIPPClientFactory(IPPClientFactory factory) { IPPClientFactory_ = std::move(factory); }

    // TVKService
    quint64 serviceType() const override { return WSDiscovery; }
    quint64 priority() const override { return Priority; }
    QString identifier() const override;
    QString name() const override { return responseInfo_->modelName; }
    QString type() const override { return ServiceTypeName; }
    QString humanReadableName() const override;
    QString makeAndModelName() const override;
    QString modelDescription() const override;
    std::optional<QByteArray> deviceUUID() const override { return responseInfo_->deviceUUID.toUtf8(); }
    QString deviceUUIDString() const override { return responseInfo_->deviceUUID; }
    QString hostName() const override { return responseInfo_->hostName; }
    QSet<QString> hostIPAddresses() const override { return responseInfo_->IPv4Addresses | responseInfo_->IPv6Addresses; }
    QSet<QString> hostIPv4Addresses() const override { return responseInfo_->IPv4Addresses; }
    QSet<QString> hostIPv6Addresses() const override { return responseInfo_->IPv6Addresses; }
    bool isPrintCapable() const override { return responseInfo_->printCapable; }
    bool isScanCapable() const override { return responseInfo_->scanCapable; }
    bool isFaxCapable() const override { return false; }
    bool isAirFaxCapable() const override { return false; }
    QMap<QString, QString> discoveryInfo() const override { return {}; }
    std::optional<QUrl> deviceURL() const override;
    std::optional<QUrl> printSystemURL() const override { return printSystemURLWithScheme(QStringLiteral("ipp")); }
    std::optional<QUrl> printSystemURLWithScheme(const QString &scheme) const override;
    std::optional<QUrl> deviceImageURL() const override;
    bool isQZDeviceService() const override { return isPrintCapable() || isScanCapable(); }
    bool belongsToSameDeviceWithService(const TVKService *service) const override;
    bool isResolved() const { return IPPData() != nullptr; }
    void startResolving() override;
    void cancelResolve() override;
    void updateWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) override;
    QString description() const;

    // ICoding: "responseInfo" only.
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKWSDiscoveryService> decode(KeyedUnarchiver &coder);
    static void registerCodingClasses();

private:
    std::optional<QString> chosenAddress() const;
    std::optional<QString> anyAddress(const QSet<QString> &set) const;
    QString IPPPath() const;

    std::shared_ptr<TVKWSDiscoveryResponseInfo> responseInfo_;
    mutable std::mutex mutex_; // guards the three members below
    QList<TVKWSDiscoveryInterfaceInfo> interfaceInfoList_;
    QList<std::shared_ptr<TVKIPPClient>> IPPClientsArray_;
    std::shared_ptr<TVKIPPDeviceData> IPPData_;
    IPPClientFactory IPPClientFactory_;
};

} // namespace pravon
