/*
 * Answers questions about one announced service from a snapshot and the TXT dictionary taken from
 * it at construction, and finds the class that makes such an object. Registration fills a
 * process-wide list under a mutex; lookups copy the list, filter it by service type and try the
 * factories in registration order. Names, priority, URIs and the maker test are computed on demand
 * from the snapshot and the dictionary. Archiving saves the snapshot alone, and the constructor
 * rebuilds the dictionary from it.
 */
#include "discovery/bonjour/TVKBonjourService.h"

#include "devicekit/url/VKURL.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace pravon {

namespace {

// Guards the list that catalog() returns by reference, so callers hold it for as long as they
// touch that reference. It is not recursive: code under the lock must not call the catalog
// methods.
std::mutex catalogMutex;
QList<const TVKBonjourServiceClass *> &catalog() {
    static QList<const TVKBonjourServiceClass *> classes;
    return classes;
}

using namespace TVKSoftwareComponentInfo;

} // namespace

void TVKBonjourService::registerPrintServiceClass(const TVKBonjourServiceClass *serviceClass) {
    if (!serviceClass)
        return;
    std::lock_guard lock(catalogMutex);
    // Classes are compared by address and kept as bare pointers, so a registered object has to
    // outlive all uses of the catalog.
    if (!catalog().contains(serviceClass))
        catalog().append(serviceClass);
}

QList<const TVKBonjourServiceClass *> TVKBonjourService::serviceClassesCatalog() {
    std::lock_guard lock(catalogMutex);
    // The copy lets callers loop, and run factories, after the lock is released.
    return catalog();
}

QSet<QString> TVKBonjourService::discoveryServiceTypes() {
    QSet<QString> types;
    for (const TVKBonjourServiceClass *serviceClass : serviceClassesCatalog())
        types.unite(serviceClass->serviceTypes);
    return types;
}

QList<const TVKBonjourServiceClass *> TVKBonjourService::serviceClassesForNetService(const NetService &service) {
    QList<const TVKBonjourServiceClass *> classes;
    for (const TVKBonjourServiceClass *serviceClass : serviceClassesCatalog())
        if (serviceClass->serviceTypes.contains(service.type()))
            classes.append(serviceClass);
    return classes;
}

std::shared_ptr<TVKBonjourService> TVKBonjourService::printServiceForNetService(
    const std::shared_ptr<NetService> &service) {
    if (!service || service->name().isEmpty())
        return nullptr;
    // A factory may decline by returning null, and the next class with the same type is tried;
    // registration order therefore decides which class wins.
    for (const TVKBonjourServiceClass *serviceClass : serviceClassesForNetService(*service))
        if (auto object = serviceClass->makeWithNetService(service))
            return object;
    return nullptr;
}

bool TVKBonjourService::requiredPredicateForName(const QString &name) {
    return name.compare(QLatin1String("Quazel-Zedmont"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("QZ"), Qt::CaseInsensitive) == 0;
}

QSet<QString> TVKBonjourService::codingClassNames() {
    QSet<QString> names;
    for (const TVKBonjourServiceClass *serviceClass : serviceClassesCatalog())
        names.insert(serviceClass->className);
    return names;
}

// The pointer must not be null. netService_ is declared before discoveryInfo_ and so is
// initialised first; the second initialiser reads the member because the parameter has been moved
// from.
TVKBonjourService::TVKBonjourService(std::shared_ptr<TVKNetServiceInfo> netService)
    : netService_(std::move(netService)), discoveryInfo_(netService_->bonjourDiscoveryInfo()) {}

quint64 TVKBonjourService::priority() const {
    const QString text = com_qz_tarvik_servicePriority(discoveryInfo_);
    if (text.isEmpty())
        return DefaultBonjourPriority;
    // One or two digits are accepted and nothing else: "7" gives 7 and "99" gives 99, while "100"
    // and "-1" fall back to 50.
    static const QRegularExpression expression(QStringLiteral("^[0-9]{1,2}$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return DefaultBonjourPriority;
    return match.captured(0).toULongLong();
}

QSet<QString> TVKBonjourService::hostIPv4Addresses() const {
    QSet<QString> addresses;
    for (const QString &address : hostIPAddresses())
        if (VKURL::isIPv4AddressHost(address))
            addresses.insert(address);
    return addresses;
}

QSet<QString> TVKBonjourService::hostIPv6Addresses() const {
    QSet<QString> addresses;
    for (const QString &address : hostIPAddresses())
        if (VKURL::isIPv6AddressHost(address))
            addresses.insert(address);
    return addresses;
}

QString TVKBonjourService::humanReadableName() const {
    const QString ty = com_qz_tarvik_printerMakeAndModelDescription(discoveryInfo_);
    return ty.isNull() ? name() : ty;
}

QString TVKBonjourService::makeAndModelName() const {
    const QString manufacturer = com_qz_tarvik_printerManufacturer(discoveryInfo_);
    const QString model = com_qz_tarvik_printerModel(discoveryInfo_);
    // The product is tried first, then manufacturer with model, then the description. "(QZ Model
    // 400)" gives "QZ Model 400".
    QString text = PPDProduct();
    if (text.isEmpty() && !manufacturer.isEmpty() && !model.isEmpty())
        text = QStringLiteral("%1 %2").arg(manufacturer, model);
    if (text.startsWith(QLatin1Char('(')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char(')')))
        text.chop(1);
    // Reached with a product of "()", which becomes empty only once its brackets are gone, or with
    // no product and the manufacturer or model missing; a model without manufacturer then stands
    // alone.
    if (text.isEmpty()) {
        text = model;
        if (!model.isEmpty() && !manufacturer.isEmpty())
            text = QStringLiteral("%1 %2").arg(manufacturer, model);
    }
    if (text.isEmpty())
        text = com_qz_tarvik_printerMakeAndModelDescription(discoveryInfo_);
    return text;
}

bool TVKBonjourService::belongsToSameDeviceWithService(const TVKService *service) const {
    if (!service)
        return false;
    if (service->serviceType() == Bonjour)
        return name() == service->name();
    // For other kinds the question goes to the other service, whose override has to decide by
    // itself: asking back here would recurse without end.
    return service->belongsToSameDeviceWithService(this);
}

std::optional<QString> TVKBonjourService::printSystemURIWithPath(const QString &scheme, const QString &path,
                                                                const QString &query) const {
    const QString host = identifier();
    if (host.isEmpty())
        return std::nullopt;
    // The three values go in with one arg() call, which does not scan inserted text for
    // placeholders; with chained calls an escape such as "%2C" in the host would be taken for
    // "%2".
    QString text = QStringLiteral("%1://%2%3")
                       .arg(scheme.isEmpty() ? QStringLiteral("dnssd") : scheme, VKURL::prepareAndEscapeHost(host),
                            VKURL::prepareAndEscapePath(path));
    if (!query.isEmpty())
        text += QLatin1Char('?') + VKURL::escapeURLQuery(query);
    return text;
}

std::optional<QString> TVKBonjourService::printSystemURITextWithScheme(const QString &scheme) const {
    const QString uuid = deviceUUIDString();
    return printSystemURIWithPath(scheme, QStringLiteral("/"), uuid.isNull() ? QString() : QStringLiteral("uuid=%1").arg(uuid));
}

std::optional<QUrl> TVKBonjourService::printSystemURLWithScheme(const QString &scheme) const {
    const std::optional<QString> text = printSystemURITextWithScheme(scheme);
    if (!text)
        return std::nullopt;
    // Strict mode makes QUrl reject characters that do not belong in a URL instead of repairing
    // them, so a name may have a URI text and yet no URL.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QByteArray> TVKBonjourService::deviceUUID() const {
    return com_qz_tarvik_deviceUUID(discoveryInfo_);
}

QString TVKBonjourService::deviceUUIDString() const {
    return com_qz_tarvik_deviceUUIDString(discoveryInfo_);
}

QString TVKBonjourService::deviceUSBSerialNumber() const {
    return com_qz_tarvik_printerSerialNumber(discoveryInfo_);
}

bool TVKBonjourService::isQZDeviceService() const {
    // A foreign manufacturer settles the matter; a missing one leaves it to the names below.
    const QString manufacturer = com_qz_tarvik_printerManufacturer(discoveryInfo_);
    if (!manufacturer.isEmpty() && !requiredPredicateForName(manufacturer))
        return false;
    QString model = com_qz_tarvik_printerMakeAndModelDescription(discoveryInfo_);
    if (model.isEmpty())
        model = com_qz_tarvik_printerModel(discoveryInfo_);
    QString product = PPDProduct();
    if (product.size() >= 2 && product.startsWith(QLatin1Char('(')) && product.endsWith(QLatin1Char(')')))
        product = product.mid(1, product.size() - 2);
    // The blank belongs to the prefix: "QZ Model 400" and "qz model 400" match, "QZX 400" does
    // not. A known manufacturer alone is not enough; the description, model or product must carry
    // the prefix too.
    const QLatin1String shortName("QZ ");
    return model.toUpper().startsWith(shortName) || product.toUpper().startsWith(shortName);
}

bool TVKBonjourService::isAirFaxCapable() const {
    return isFaxCapable() && !com_qz_tarvik_FaxQueuePath(discoveryInfo_).isNull();
}

std::optional<QUrl> TVKBonjourService::adminURL() const {
    return com_qz_tarvik_printerAdminURL(discoveryInfo_);
}

// This and the accessors below read the dictionary taken at construction, so a TXT record that
// changes later is not seen through this object.
QString TVKBonjourService::note() const { return com_qz_tarvik_printerNote(discoveryInfo_); }
QString TVKBonjourService::PPDProduct() const { return com_qz_tarvik_PostScriptProduct(discoveryInfo_); }
QString TVKBonjourService::relativePrinterURI() const { return com_qz_tarvik_relativePrinterURI(discoveryInfo_); }
QString TVKBonjourService::paperMax() const { return com_qz_tarvik_paperMax(discoveryInfo_); }
QString TVKBonjourService::maximumTLSVersion() const { return com_qz_tarvik_maximumTLSVersion(discoveryInfo_); }
std::optional<QStringList> TVKBonjourService::supportedKindsOfPrinting() const {
    return com_qz_tarvik_supportedKindsOfPrinting(discoveryInfo_);
}
std::optional<QStringList> TVKBonjourService::supportedMIMEMediaTypes() const {
    return com_qz_tarvik_printerSupportedMIMEMediaTypes(discoveryInfo_);
}
std::optional<QStringList> TVKBonjourService::supportedURFCapabilities() const {
    return com_qz_tarvik_supportedURFCapabilities(discoveryInfo_);
}
std::optional<bool> TVKBonjourService::supportsColor() const { return com_qz_tarvik_printerSupportsColor(discoveryInfo_); }
std::optional<bool> TVKBonjourService::supportsDuplex() const { return com_qz_tarvik_printerSupportsDuplex(discoveryInfo_); }

void TVKBonjourService::startResolving() {
    // The call comes before startResolving() returns, so the delegate has to be set and ready
    // beforehand; without one nothing happens.
    if (TVKServiceDelegate *d = delegate())
        d->serviceDidResolveIPPData(*this, nullptr);
}

QString TVKBonjourService::description() const {
    QStringList pairs;
    for (auto it = discoveryInfo_.cbegin(); it != discoveryInfo_.cend(); ++it)
        pairs << QStringLiteral("%1 = %2").arg(it.key(), it.value());
    return QStringLiteral("%1 = {name = %2; discovery-info = {%3}}").arg(className(), name(), pairs.join(QStringLiteral("; ")));
}

void TVKBonjourService::encodeWithCoder(KeyedArchiver &coder) const {
    coder.encodeObject(QStringLiteral("netService"), CodingObject(netService_));
}

std::shared_ptr<TVKNetServiceInfo> TVKBonjourService::decodeNetService(KeyedUnarchiver &coder) {
    auto info = coder.decodeObjectOfClass<TVKNetServiceInfo>(QStringLiteral("netService"),
                                                             TVKNetServiceInfo::codingClassNames());
    // A decoder that already failed keeps its first error. The caller must check for null before
    // building a service, as the constructor dereferences the snapshot.
    if (!info && !coder.failed())
        coder.failWithError(Error::make(KeyedArchiveError::Domain, KeyedArchiveError::InvalidValue,
                                        QStringLiteral("A Bonjour service without its \"netService\".")));
    return info;
}

} // namespace pravon
