// A scripted discovered service for the group and printer tests: its kind, type, device and
// maker flag are given; resolving is recorded and ended by the test.
#pragma once

#include "discovery/bonjour/TVKService.h"
#include "discovery/ipp/TVKIPPDeviceData.h"

#include <QStringList>

namespace pravon::test {

// Stands in for a discovered service whose answers a test sets directly through public fields,
// while name, type, device, kind and maker flag are fixed at construction. Starting or cancelling
// the resolving only writes to the log; nothing ends by itself, so a test calls finishResolving to
// make the delegate hear of a result. Two fakes belong to the same device when their device
// strings are equal, whatever their names, types and addresses.
class FakeService : public TVKService {
public:
    FakeService(QString name, QString type, QString device, quint64 kind = Bonjour, bool maker = true)
        : name_(std::move(name)), type_(std::move(type)), device_(std::move(device)), kind_(kind), maker_(maker) {}

    // Shared log of resolving events: "start <name>", "cancel <name>".
    QStringList *log = nullptr;
    // The lower value is preferred when a printer chooses its proper service: 10 wins over 50.
    quint64 priorityValue = 50;
    QString makeAndModel;
    QSet<QString> addresses;   // IPv4
    QSet<QString> v6Addresses; // IPv6
    QString uuid;
    bool printCapable = true;
    bool scanCapable = false;
    // Serves as device URL and print-system URL alike, and is the base for
    // printSystemURLWithScheme.
    std::optional<QUrl> url;
    std::optional<QUrl> imageURL;
    std::shared_ptr<TVKIPPDeviceData> received;

    // Ends the resolving with or without data.
    void finishResolving(bool withData) {
        // Without a delegate this does nothing. Success is an empty data object, failure a null
        // pointer; the delegate is called before finishResolving returns.
        if (auto *d = delegate())
            d->serviceDidResolveIPPData(*this, withData ? std::make_shared<TVKIPPDeviceData>() : nullptr);
    }

    quint64 serviceType() const override { return kind_; }
    quint64 priority() const override { return priorityValue; }
    // The type brings its own closing dot: "A" and "_ipp._tcp." give "A._ipp._tcp.local.".
    QString identifier() const override { return name_ + "." + type_ + "local."; }
    QString name() const override { return name_; }
    QString type() const override { return type_; }
    QString humanReadableName() const override { return makeAndModel; }
    QString makeAndModelName() const override { return makeAndModel; }
    std::optional<QByteArray> deviceUUID() const override { return std::nullopt; }
    QString deviceUUIDString() const override { return uuid; }
    QString hostName() const override { return {}; }
    QSet<QString> hostIPAddresses() const override { return addresses + v6Addresses; }
    QSet<QString> hostIPv4Addresses() const override { return addresses; }
    QSet<QString> hostIPv6Addresses() const override { return v6Addresses; }
    bool isPrintCapable() const override { return printCapable; }
    bool isScanCapable() const override { return scanCapable; }
    bool isFaxCapable() const override { return false; }
    bool isAirFaxCapable() const override { return false; }
    QMap<QString, QString> discoveryInfo() const override { return {}; }
    std::optional<QUrl> deviceURL() const override { return url; }
    std::optional<QUrl> printSystemURL() const override { return url; }
    std::optional<QUrl> deviceImageURL() const override { return imageURL; }
    bool isQZDeviceService() const override { return maker_; }
    // The print-system URI when it is no valid QUrl (DNS-SD service names).
    std::optional<QString> uriText;
    std::optional<QString> printSystemURIText() const override {
        return uriText ? uriText : TVKService::printSystemURIText();
    }
    std::optional<QUrl> printSystemURLWithScheme(const QString &scheme) const override {
        if (!url)
            return std::nullopt;
        QUrl u = *url;
        // Changes a copy, so url keeps its scheme. An empty scheme means ipp.
        u.setScheme(scheme.isEmpty() ? QStringLiteral("ipp") : scheme);
        return u;
    }
    bool belongsToSameDeviceWithService(const TVKService *service) const override {
        // A null pointer or a service of another class gives null here and so counts as another
        // device.
        const auto *other = dynamic_cast<const FakeService *>(service);
        return other && other->device_ == device_;
    }
    void startResolving() override {
        // The log is borrowed: it has to outlive the service, and without one the call leaves no
        // trace.
        if (log)
            log->append("start " + name_ + " " + type_);
    }
    void cancelResolve() override {
        if (log)
            log->append("cancel " + name_ + " " + type_);
    }
    void updateWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) override {
        // The first data that is not null stays; later calls do not replace it.
        if (!received)
            received = data;
    }

private:
    QString name_, type_, device_;
    quint64 kind_;
    bool maker_;
};

} // namespace pravon::test
