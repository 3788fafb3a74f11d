/*
 * Presents one answered probe as a service and asks the device for its IPP data. Names come from
 * the response info, with IPP data filling gaps once it is there. The address is picked from the
 * interfaces the answers came through, and both the URLs and the IPP clients are built on it.
 * startResolving queues the clients, resolveNextIPPClient runs the head of the queue, and its
 * completion either reports to the delegate or drops that client and goes on. The queue is also
 * the state of the resolve: while it is non-empty a resolve is running, and emptying it makes late
 * completions return unheard.
 */
#include "discovery/wsd/TVKWSDiscoveryService.h"

#include "base/logging/TVKLog.h"
#include "devicekit/url/VKURL.h"
#include "discovery/ipp/TVKIPPClient.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QStringList>
#include <algorithm>

namespace pravon {

namespace {
// A QSet has no fixed iteration order; sorting makes the chosen address and the printed lists
// repeatable between runs.
QStringList sorted(const QSet<QString> &set) {
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

QString firstNonEmpty(std::initializer_list<QString> texts) {
    for (const QString &text : texts)
        if (!text.isEmpty())
            return text;
    return QString();
}

std::shared_ptr<TVKIPPClient> makeClient(const QString &host, qint64 port, const QString &queue, bool secure) {
    return secure ? TVKIPPClient::secureIPPClientWithHostname(host, port, queue)
                  : TVKIPPClient::IPPClientWithHostname(host, port, queue);
}
} // namespace

// A null argument is replaced by an empty response info, so the other methods dereference
// responseInfo_ without checking it.
TVKWSDiscoveryService::TVKWSDiscoveryService(std::shared_ptr<TVKWSDiscoveryResponseInfo> responseInfo)
    : responseInfo_(responseInfo ? std::move(responseInfo) : std::make_shared<TVKWSDiscoveryResponseInfo>()),
      IPPClientFactory_(makeClient) {}

// Cancels the clients still queued. Their completions hold only a weak reference, which can no
// longer be locked here, so none of them reaches the dying object.
TVKWSDiscoveryService::~TVKWSDiscoveryService() {
    cancelResolve();
}

QList<TVKWSDiscoveryInterfaceInfo> TVKWSDiscoveryService::interfaceInfoList() const {
    std::lock_guard lock(mutex_);
    return interfaceInfoList_;
}

QList<std::shared_ptr<TVKIPPClient>> TVKWSDiscoveryService::IPPClientsArray() const {
    std::lock_guard lock(mutex_);
    return IPPClientsArray_;
}

std::shared_ptr<TVKIPPDeviceData> TVKWSDiscoveryService::IPPData() const {
    std::lock_guard lock(mutex_);
    return IPPData_;
}

// Replaces whatever is stored, unlike updateWithIPPData. Storing null makes the next
// startResolving query the device again.
void TVKWSDiscoveryService::setIPPData(std::shared_ptr<TVKIPPDeviceData> data) {
    std::lock_guard lock(mutex_);
    IPPData_ = std::move(data);
}

// The lookup and the append share one lock, so two threads cannot both add the same info. When an
// equal info is already listed the first one stays, along with its sender address.
void TVKWSDiscoveryService::updateWithServiceInterfaceInfo(const std::optional<TVKWSDiscoveryInterfaceInfo> &info) {
    std::lock_guard lock(mutex_);
    if (info && !interfaceInfoList_.contains(*info))
        interfaceInfoList_.append(*info);
}

bool TVKWSDiscoveryService::isDiscoveredViaOneFromInterfaces(const QSet<QString> &names) const {
    const QList<TVKWSDiscoveryInterfaceInfo> list = interfaceInfoList();
    return std::any_of(list.begin(), list.end(), [&](const TVKWSDiscoveryInterfaceInfo &info) {
        return !info.interfaceName().isEmpty() && names.contains(info.interfaceName());
    });
}

std::optional<QString> TVKWSDiscoveryService::anyAddress(const QSet<QString> &set) const {
    if (set.isEmpty())
        return std::nullopt;
    return sorted(set).first();
}

// A sender address counts only if the device also lists it in its response. A link-local match can
// end the search at once, while other matches are remembered and the last one wins. Comparison is
// in lower case, and an address taken from a sender is returned in lower case.
std::optional<QString>
TVKWSDiscoveryService::mostProperAddressForInterfaceInfo(const QList<TVKWSDiscoveryInterfaceInfo> &list) const {
    QSet<QString> known;
    for (const QString &address : hostIPAddresses())
        known.insert(address.toLower());
    std::optional<QString> candidate;
    for (const TVKWSDiscoveryInterfaceInfo &info : list) {
        const QString sender = info.senderAddress().value_or(QString()).toLower();
        if (sender.isEmpty())
            continue;
        // A link-local address needs a zone to be reachable. With "fe80::1" listed, the sender
        // "fe80::1%eth0" is split at index 7: "eth0" is tested as the interface and "fe80::1" is
        // looked up, because the listed form is matched without its zone.
        if (VKURL::isIPv6LinkLocalAddressHost(sender)) {
            // A zone of a wired or Wi-Fi interface (Linux: any Ethernet-class interface).
            const qsizetype zone = sender.indexOf(QLatin1Char('%'));
            if (zone >= 0 && VKURL::isEthernetClassInterface(sender.mid(zone + 1))) {
                if (known.contains(sender.left(zone)))
                    return sender;
            } else if (!candidate && known.contains(sender)) {
                // The sender came without a zone, so the interface that heard it supplies one:
                // "fe80::1" on "wlan0" gives "fe80::1%wlan0".
                return QStringLiteral("%1%%2").arg(sender, info.interfaceName());
            }
            continue;
        }
        if (known.contains(sender))
            candidate = sender;
    }
    if (candidate)
        return candidate;
    // No sender matched, so fall back to what the device lists: IPv4 first, then an IPv6 address
    // that needs no zone.
    if (auto v4 = anyAddress(hostIPv4Addresses()))
        return v4;
    for (const QString &v6 : sorted(hostIPv6Addresses()))
        if (!VKURL::isIPv6LinkLocalAddressHost(v6))
            return v6;
    // Only link-local IPv6 addresses can be left here; with no addresses at all the result is
    // nullopt.
    return anyAddress(hostIPAddresses());
}

std::optional<QString> TVKWSDiscoveryService::chosenAddress() const {
    return mostProperAddressForInterfaceInfo(interfaceInfoList());
}

// Empty until IPP data with a URL is stored, so URLs built earlier carry no queue path.
QString TVKWSDiscoveryService::IPPPath() const {
    const auto data = IPPData();
    if (data && data->IPPURL())
        return data->IPPURL()->path();
    return QString();
}

QString TVKWSDiscoveryService::makeAndModelName() const {
    const auto data = IPPData();
    return firstNonEmpty({responseInfo_->modelName, data ? data->modelName().value_or(QString()) : QString(),
                          data ? data->deviceDescription().value_or(QString()) : QString(),
                          responseInfo_->deviceDescription});
}

QString TVKWSDiscoveryService::modelDescription() const {
    const auto data = IPPData();
    return firstNonEmpty({data ? data->deviceDescription().value_or(QString()) : QString(),
                          responseInfo_->deviceDescription, makeAndModelName()});
}

QString TVKWSDiscoveryService::humanReadableName() const {
    return firstNonEmpty({makeAndModelName(), anyAddress(hostIPv4Addresses()).value_or(QString()),
                          anyAddress(hostIPv6Addresses()).value_or(QString())});
}

// A model "X100" on host "prn1" gives "X100 [prn1]._wsd.". When the response has no model name,
// the name part falls back to IPP data, so the identifier can change once that data arrives.
QString TVKWSDiscoveryService::identifier() const {
    const QString name = humanReadableName();
    if (name.isEmpty())
        return QString();
    const QString detail = firstNonEmpty({hostName(), anyAddress(hostIPv4Addresses()).value_or(QString()),
                                          anyAddress(hostIPv6Addresses()).value_or(QString()), deviceUUIDString()});
    QString result = name;
    if (!detail.isEmpty())
        result += QStringLiteral(" [%1]").arg(detail);
    return result + QStringLiteral(".%1").arg(ServiceTypeName);
}

std::optional<QUrl> TVKWSDiscoveryService::deviceURL() const {
    const std::optional<QString> address = chosenAddress();
    if (!address)
        return std::nullopt;
    return VKURL::URLWithScheme(QStringLiteral("ipp"), *address, IPPPath());
}

// An empty scheme means "ipp". The path comes from the IPP data, so it is passed for that scheme
// alone.
std::optional<QUrl> TVKWSDiscoveryService::printSystemURLWithScheme(const QString &scheme) const {
    const std::optional<QString> address = chosenAddress();
    if (!address)
        return std::nullopt;
    const QString used = scheme.isEmpty() ? QStringLiteral("ipp") : scheme;
    return VKURL::printQueueURLWithScheme(used, *address, used == QLatin1String("ipp") ? IPPPath() : QString());
}

std::optional<QUrl> TVKWSDiscoveryService::deviceImageURL() const {
    const auto data = IPPData();
    return data ? data->imageURL() : std::nullopt;
}

// Between two WS-Discovery services only the UUID decides, even if they share an address. For
// other service types one shared address is enough, and the UUID is compared otherwise.
bool TVKWSDiscoveryService::belongsToSameDeviceWithService(const TVKService *service) const {
    if (!service)
        return false;
    if (service->serviceType() == WSDiscovery)
        return deviceUUIDString() == service->deviceUUIDString();
    if (hostIPAddresses().intersects(service->hostIPAddresses()))
        return true;
    return deviceUUIDString() == service->deviceUUIDString();
}

// May call the delegate before returning: with the stored data if there is some, or with null when
// no address can be chosen.
void TVKWSDiscoveryService::startResolving() {
    if (const auto data = IPPData()) {
        if (TVKServiceDelegate *d = delegate())
            d->serviceDidResolveIPPData(*this, data);
        return;
    }
    TVKLog(LogLevel::Debug, "[TVKWSDiscoveryService] - Start resolve service with identifier: %@", identifier());
    const std::optional<QString> address = chosenAddress();
    if (!address) {
        QStringList infos;
        for (const auto &info : interfaceInfoList())
            infos.append(info.description());
        TVKLog(LogLevel::Error, "[TVKWSDiscoveryService] -  Cannot determine most proper address for interfaces info: %@", infos);
        if (TVKServiceDelegate *d = delegate())
            d->serviceDidResolveIPPData(*this, nullptr);
        return;
    }
    // A resolve is already running and will report by itself.
    if (!IPPClientsArray().isEmpty())
        return;
    QList<std::shared_ptr<TVKIPPClient>> clients;
    for (const bool secure : {false, true}) {
        if (auto client = IPPClientFactory_ ? IPPClientFactory_(*address, IPPPort, IPPQueue, secure) : nullptr)
            clients.append(client);
    }
    {
        // Checked again because the clients were made without the lock. If another thread queued
        // its own meanwhile, this set is dropped without being started.
        std::lock_guard lock(mutex_);
        if (!IPPClientsArray_.isEmpty())
            return;
        IPPClientsArray_ = clients;
    }
    resolveNextIPPClient();
}

// The running client stays at the head of the queue, so that cancelResolve can reach it and its
// completion can recognise itself. If both clients fail, the queue goes from two to one to empty,
// and the call on the empty queue reports null.
void TVKWSDiscoveryService::resolveNextIPPClient() {
    const QList<std::shared_ptr<TVKIPPClient>> pending = IPPClientsArray();
    if (pending.isEmpty()) {
        TVKLog(LogLevel::Debug, "[TVKWSDiscoveryService] - Failed to resolve IPP attrs");
        if (TVKServiceDelegate *d = delegate())
            d->serviceDidResolveIPPData(*this, nullptr);
        return;
    }
    const std::shared_ptr<TVKIPPClient> client = pending.first();
    client->setTimeoutInterval(IPPTimeout);
    // A weak reference keeps a pending query from prolonging the service's life. The service must
    // be owned by a shared_ptr, or the completion finds nothing to lock and reports nothing.
    const std::weak_ptr<TVKService> weakSelf = weak_from_this();
    client->startResolvingWithCompletion(
        [weakSelf, client](const std::shared_ptr<TVKIPPDeviceData> &data, const std::optional<Error> &error) {
            const auto self = std::static_pointer_cast<TVKWSDiscoveryService>(weakSelf.lock());
            if (!self)
                return;
            const bool resolved = data && !error;
            {
                std::lock_guard lock(self->mutex_);
                // Ignores a completion whose client was cancelled or is no longer at the head;
                // otherwise it would remove a client of a newer resolve.
                if (self->IPPClientsArray_.isEmpty() || self->IPPClientsArray_.first() != client)
                    return;
                // Success also discards the client not yet tried. The data is only handed to the
                // delegate; IPPData_ is not set here.
                if (resolved)
                    self->IPPClientsArray_.clear();
                else
                    self->IPPClientsArray_.removeFirst();
            }
            if (!resolved) {
                self->resolveNextIPPClient();
                return;
            }
            if (TVKServiceDelegate *d = self->delegate())
                d->serviceDidResolveIPPData(*self, data);
        });
}

// The queue is emptied before any client is cancelled, and cancel runs outside the lock: a
// completion called from within it can take the mutex and finds itself outdated. The delegate is
// not told.
void TVKWSDiscoveryService::cancelResolve() {
    QList<std::shared_ptr<TVKIPPClient>> clients;
    {
        std::lock_guard lock(mutex_);
        clients = std::move(IPPClientsArray_);
        IPPClientsArray_.clear();
    }
    for (const auto &client : clients)
        client->cancel();
}

// Fills the data only when none is stored; null and later data are ignored.
void TVKWSDiscoveryService::updateWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) {
    std::lock_guard lock(mutex_);
    if (data && !IPPData_)
        IPPData_ = data;
}

// All values go into one arg call, so a "%1" inside a name or a zone's "%" is not taken for a
// placeholder.
QString TVKWSDiscoveryService::description() const {
    return QStringLiteral("<TVKWSDiscoveryService %1>  {modelName = %2; IPAddresses = (%3); UUID = %4}")
        .arg(identifier(), name(), sorted(hostIPAddresses()).join(QStringLiteral(", ")),
             deviceUUIDString());
}

void TVKWSDiscoveryService::encodeWithCoder(KeyedArchiver &coder) const {
    coder.encodeObject(QStringLiteral("responseInfo"), std::static_pointer_cast<ICoding>(responseInfo_));
}

// Yields null when the response info cannot be decoded. Interfaces and IPP data are not archived,
// so a decoded service picks its address from the listed ones until interfaces are added.
std::shared_ptr<TVKWSDiscoveryService> TVKWSDiscoveryService::decode(KeyedUnarchiver &coder) {
    auto info = coder.decodeObjectOfClass<TVKWSDiscoveryResponseInfo>(QStringLiteral("responseInfo"),
                                                                      {TVKWSDiscoveryResponseInfo::ClassName});
    if (!info)
        return nullptr;
    return std::make_shared<TVKWSDiscoveryService>(info);
}

// The response info is nested in the service's archive, so its classes are registered along with
// this one.
void TVKWSDiscoveryService::registerCodingClasses() {
    TVKWSDiscoveryResponseInfo::registerCodingClasses();
    CodingRegistry::registerClass<TVKWSDiscoveryService>(ClassName);
}

} // namespace pravon
