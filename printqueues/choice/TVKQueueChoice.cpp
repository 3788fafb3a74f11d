#include "printqueues/choice/TVKQueueChoice.h"

#include <QSet>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace pravon {

namespace {

// One endpoint of a device: scheme, port and queue path (no trailing "/").
struct Endpoint {
    QString scheme;
    int port = -1;
    QString path;
    bool operator==(const Endpoint &) const = default;
};

int defaultPort(const QString &scheme) {
    if (scheme == QLatin1String("ipp") || scheme == QLatin1String("ipps"))
        return 631;
    if (scheme == QLatin1String("socket"))
        return 9100;
    if (scheme == QLatin1String("lpd"))
        return 515;
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

std::optional<Endpoint> endpointOf(const QString &uri) {
    const QUrl url(uri);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    Endpoint endpoint;
    endpoint.scheme = url.scheme().toLower();
    endpoint.port = url.port(defaultPort(endpoint.scheme));
    endpoint.path = url.path();
    while (endpoint.path.endsWith(QLatin1Char('/')))
        endpoint.path.chop(1);
    return endpoint;
}

} // namespace

TVKQueueChoice::RemovalRule TVKQueueChoice::removalRuleForDevice(const ITVKPrinter &device) {
    if (device.locationType() != TVKPrinterLocationTypeManual)
        return {};
    std::vector<Endpoint> own;
    QString ippPath;
    if (const std::optional<QString> url = device.printSystemURLForQueueType(TVKQueueTypeMakersDriver))
        if (const std::optional<Endpoint> endpoint = endpointOf(*url)) {
            own.push_back(*endpoint);
            if (endpoint->scheme == QLatin1String("ipp"))
                ippPath = endpoint->path;
        }
    const QStringList protocols = device.supportedPrintingProtocols();
    if (protocols.contains(TVKPrintingProtocol::IPP))
        for (const QString &scheme : {QStringLiteral("ipp"), QStringLiteral("ipps")})
            own.push_back({scheme, 631, ippPath});
    if (protocols.contains(TVKPrintingProtocol::Socket))
        own.push_back({QStringLiteral("socket"), 9100, QString()});
    if (protocols.contains(TVKPrintingProtocol::LPD))
        own.push_back({QStringLiteral("lpd"), 515, QString()});
    return [own](const TVKQueueFacts &queue) {
        const std::optional<Endpoint> endpoint = endpointOf(queue.deviceURI().value_or(QString()));
        return endpoint && std::find(own.cbegin(), own.cend(), *endpoint) != own.cend();
    };
}

TVKQueueChoice TVKQueueChoice::choose(Purpose purpose, const TVKPrinterQueueSet &queues,
                                      const TVKQueueMatchingBlock &block, const RemovalRule &removable) {
    TVKQueueChoice choice;
    choice.purpose_ = purpose;
    if (!block)
        return choice;
    if (purpose == Purpose::Update) {
        for (const TVKPrinterQueueRef &queue : queues)
            if (queue && block(*queue) == TVKQueueMatchThisDeviceRedo && (!removable || removable(*queue)))
                choice.queues_.push_back({queue->identifier(), Reason::NeedsUpdate});
        return choice;
    }
    QSet<QString> matched;
    QSet<QString> matchedURIs;
    for (const TVKPrinterQueueRef &queue : queues) {
        if (!queue)
            continue;
        const TVKDriverOrigin origin = queue->driverOrigin();
        if (origin != TVKDriverOriginGeneric && origin != TVKDriverOriginAirPrint)
            continue;
        // A queue only of the same model may be another device's: it stays.
        const TVKQueueMatchResult match = block(*queue);
        if (match != TVKQueueMatchThisDevice && match != TVKQueueMatchThisDeviceRedo)
            continue;
        // Matched by host alone: another printer behind the same address stays.
        if (removable && !removable(*queue))
            continue;
        choice.queues_.push_back(
            {queue->identifier(), origin == TVKDriverOriginGeneric ? Reason::GenericDriver : Reason::AirPrintDriver});
        matched.insert(queue->identifier());
        if (queue->deviceURI())
            matchedURIs.insert(*queue->deviceURI());
    }
    for (const TVKPrinterQueueRef &queue : queues)
        if (queue && queue->driverOrigin() == TVKDriverOriginAirPrint && queue->isFax() &&
            !matched.contains(queue->identifier()) && queue->deviceURI() && matchedURIs.contains(*queue->deviceURI()))
            choice.queues_.push_back({queue->identifier(), Reason::FaxTwin});
    return choice;
}

QStringList TVKQueueChoice::identifiers() const {
    QStringList out;
    for (const ChosenQueue &queue : queues_)
        out << queue.identifier;
    return out;
}

} // namespace pravon
