/*
 * Presents the services discovered for one device as a single printer. Services enter and leave by
 * groups and identifiers; while one remains, each change reruns updateWithProperService, which
 * picks the best service, derives the stored name, location, URI and products from it, starts the
 * image load and tells observers. Capabilities, addresses and the UUID are asked of the current
 * services on each call, with the installed scan module as a remembered extra. Queue matching and
 * print-system URLs go through the best service too, with separate rules for WS-Discovery.
 * Archiving keeps the derived values beside the group.
 */
#include "discovery/network/TVKNetworkPrinter.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "devicekit/url/VKURL.h"
#include "discovery/bonjour/TVKBonjourPrinting1284DeviceIDServiceName.h"
#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKIPPSPrintService.h"
#include "discovery/bonjour/TVKNetServiceOriginChecker.h"
#include "discovery/bonjour/TVKRIOUSBPrintService.h"
#include "discovery/images/TVKImageLoadingNetworkInfo.h"
#include "discovery/printer/TVKPrinterSetupWarning.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "software/installed/TVKInstalledComponentsInfo.h"

#include <algorithm>

namespace pravon {

namespace {
const QString UScanType = QStringLiteral("_uscan._tcp.");


// A stable "any one" element of a set of addresses.
QString anyOf(const QSet<QString> &set) {
    if (set.isEmpty())
        return {};
    QStringList list(set.cbegin(), set.cend());
    // Sorting makes the result independent of the set's hash order. The order is textual, so of
    // two addresses that differ only in the last part, .10 comes before .9.
    list.sort();
    return list.first();
}
} // namespace

std::shared_ptr<TVKNetworkPrinter> TVKNetworkPrinter::printerWithServicesGroup(
    const std::shared_ptr<TVKPrintServicesGroup> &group, std::shared_ptr<TVKImageLoader> loader) {
    // A printer is not made without a service, since its name, location and URI all come from one.
    if (!group || group->servicesList().isEmpty())
        return nullptr;
    auto printer = std::shared_ptr<TVKNetworkPrinter>(new TVKNetworkPrinter(group, std::move(loader)));
    // Kept out of the constructor so that decode can build a printer without recomputing its
    // fields or starting an image load.
    printer->updateWithProperService();
    return printer;
}

TVKNetworkPrinter::TVKNetworkPrinter(std::shared_ptr<TVKPrintServicesGroup> group, std::shared_ptr<TVKImageLoader> loader)
    : servicesGroup_(std::move(group)), imageLoader_(std::move(loader)) {}

TVKNetworkPrinter::~TVKNetworkPrinter() {
    // The loader knows this printer by raw pointer, so it must be told before the object goes.
    // When no loader was given or used, the test avoids fetching the default one just to sign off.
    if (imageLoader_ || loadingPrinterImage_.get())
        imageLoader().removeLoadingDelegate(this);
}

// The loader may be null after decoding or when the maker passed none; the default is then taken
// on first need.
TVKImageLoader &TVKNetworkPrinter::imageLoader() {
    if (!imageLoader_)
        imageLoader_ = TVKImageLoader::defaultLoader();
    return *imageLoader_;
}

QList<TVKNetworkPrinter::ServiceRef> TVKNetworkPrinter::services() const {
    return servicesGroup_ ? servicesGroup_->servicesList() : QList<ServiceRef>();
}

// This and the three tests after it accept any printer pointer: dynamic_cast yields null for a
// null pointer or another kind of printer, and the answer is then false.
bool TVKNetworkPrinter::isSharedNetworkPrinter(const ITVKPrinter *printer) {
    const auto *network = dynamic_cast<const TVKNetworkPrinter *>(printer);
    return network && network->isSharedPrinter();
}
bool TVKNetworkPrinter::isRIOUSBNetworkPrinter(const ITVKPrinter *printer) {
    const auto *network = dynamic_cast<const TVKNetworkPrinter *>(printer);
    return network && network->isRIOUSBPrinter();
}
bool TVKNetworkPrinter::isAirPrintOrGenericSharedNetworkPrinter(const ITVKPrinter *printer) {
    const auto *network = dynamic_cast<const TVKNetworkPrinter *>(printer);
    return network && network->isAirPrintOrGenericSharedPrinter();
}
bool TVKNetworkPrinter::isIPPUSBPrinter(const ITVKPrinter *printer) {
    const auto *network = dynamic_cast<const TVKNetworkPrinter *>(printer);
    return network && network->isIPPUSBPrinter();
}

// conformsToAirPrintForServiceType looks only at services of these types; a service of another
// type is skipped even if it reports conformity.
QSet<QString> TVKNetworkPrinter::AirPrintRequiredServiceTypes() {
    return {TVKIPPPrintService::ServiceType, TVKIPPSPrintService::ServiceType, QStringLiteral("_ippusb._tcp.")};
}

// Lower case, as queueMatchResult lowers a queue's scheme before looking it up here.
const QSet<QString> &TVKNetworkPrinter::supportedWSDPrintQueueURLSchemes() {
    static const QSet<QString> schemes{QStringLiteral("ipp"), QStringLiteral("socket"), QStringLiteral("lpd")};
    return schemes;
}

// Best first. The position counts only between services whose priority() is equal.
const QStringList &TVKNetworkPrinter::alternateServicesPriorityOrder() {
    static const QStringList order{TVKIPPSPrintService::ServiceType, TVKIPPPrintService::ServiceType, QStringLiteral("_pdl-datastream._tcp."),
                                   QStringLiteral("_printer._tcp."), QStringLiteral("_wsd.")};
    return order;
}

// A negative result puts a first, and a lower priority() value is better. With equal priorities
// the list position decides: IPPS at 0 against "_printer._tcp." at 3 gives -1.
int TVKNetworkPrinter::printServicesPriorityComparator(const TVKService &a, const TVKService &b) {
    if (a.priority() > b.priority())
        return 1;
    if (a.priority() < b.priority())
        return -1;
    const qsizetype ia = alternateServicesPriorityOrder().indexOf(a.type());
    const qsizetype ib = alternateServicesPriorityOrder().indexOf(b.type());
    if (ia >= 0 && ib >= 0)
        return ia < ib ? -1 : (ia > ib ? 1 : 0);
    // Only b is missing from the list, so a goes ahead of it. Two unlisted types compare equal and
    // keep their group order in the sort below.
    if (ia >= 0) {
        TVKLog(LogLevel::Error, "[TVKNetworkPrinter] - Unsupported service type: %@", b.type());
        return -1;
    }
    if (ib >= 0) {
        TVKLog(LogLevel::Error, "[TVKNetworkPrinter] - Unsupported service type: %@", a.type());
        return 1;
    }
    TVKLog(LogLevel::Error, "[TVKNetworkPrinter] - Unsupported services type: %@, %@", a.type(), b.type());
    return 0;
}

TVKNetworkPrinter::ServiceRef TVKNetworkPrinter::properServiceWithPredicate(const ServicePredicate &predicate) const {
    QList<ServiceRef> list = services();
    if (list.isEmpty())
        return nullptr;
    // A device that scans but does not print is represented by its scan service, and the predicate
    // is not consulted. If several have that type, the last in the list is taken; if none has, the
    // first service stands in.
    if (isScanCapable() && !isPrintCapable()) {
        ServiceRef scan;
        for (const ServiceRef &s : list)
            if (s->type() == UScanType)
                scan = s;
        return scan ? scan : list.first();
    }
    // This sorts a local copy, so the group's own order is untouched. A stable sort keeps equal
    // services in that order, so the choice does not vary between calls on the same group.
    std::stable_sort(list.begin(), list.end(), [](const ServiceRef &a, const ServiceRef &b) {
        return printServicesPriorityComparator(*a, *b) < 0;
    });
    if (!predicate)
        return list.first();
    // The predicate is a preference, not a condition: when no service satisfies it, the best one
    // overall is returned. A caller that needs a certain kind must check the result.
    for (const ServiceRef &s : list)
        if (predicate(*s))
            return s;
    return list.first();
}

// Derives the stored fields from the best service. With no service it returns early, and the
// printer keeps the values of the last service it had.
void TVKNetworkPrinter::updateWithProperService() {
    const ServiceRef proper = properService();
    if (!proper)
        return;
    QString deviceName;
    QString location;
    // Only a Bonjour service name is split into a device name and a location; for other services
    // both start out empty.
    if (proper->serviceType() == TVKService::Bonjour)
        TVKBonjourPrinting1284DeviceID::com_qz_tarvik_splitServiceName(proper->name(), &deviceName, &location,
                                                                       proper->isSharedPrinterService());
    // A WS-Discovery printer without a location shows the host of its device URL instead.
    if (location.isEmpty() && proper->serviceType() == TVKService::WSDiscovery) {
        const QString host = proper->deviceURL() ? proper->deviceURL()->host() : QString();
        if (!host.isEmpty()) {
            location = host;
            // A link-local IPv6 host may carry the interface as a zone, which is cut off for
            // display: in "fe80::1%en0" the zone starts at 7, and left(7) leaves "fe80::1".
            const qsizetype zone = host.indexOf(QStringLiteral("%en"));
            if (VKURL::isIPv6LinkLocalAddressHost(host) && zone >= 0)
                location = host.left(zone);
        }
    }
    // Turns a null string into an empty one, so the field is not null after an update.
    locationDetails_ = location.isNull() ? QStringLiteral("") : location;
    const QString makeAndModel = proper->makeAndModelName();
    // A service that gives no model leaves the previous one in place, and the readable name below
    // is likewise kept when there is nothing to replace it. The device name from the split wins
    // over the model.
    if (!makeAndModel.isEmpty())
        modelName_ = makeAndModel;
    if (!deviceName.isEmpty() || !makeAndModel.isEmpty())
        humanReadableName_ = deviceName.isEmpty() ? makeAndModel : deviceName;
    identifier_ = proper->name();
    printerURI_ = proper->deviceURL();
    // Holds at most two entries, the model first. When the readable name equals the model it is
    // not added again, so "X 100" for both gives one entry.
    QStringList products;
    if (!makeAndModel.isEmpty())
        products.append(makeAndModel);
    const QString readable = proper->humanReadableName();
    if (!readable.isEmpty() && !products.contains(readable))
        products.append(readable);
    products_ = products;
    // The load comes after modelName_ is set, because the finished image is accepted only for that
    // name. Observers are told last, so they read a complete set of fields.
    startLoadPrinterImage();
    notifyRepresentation();
}

// The number has no meaning of its own. Raising it gives observers a change to see whichever of
// the derived fields is different.
void TVKNetworkPrinter::notifyRepresentation() { representationGeneration_.set(representationGeneration_.get() + 1); }

Observation TVKNetworkPrinter::observeRepresentation(std::function<void()> onChange) {
    return representationGeneration_.observe([onChange](const PropertyChange<quint64> &) { onChange(); });
}

// A printer whose services have all gone accepts any group; otherwise the group must belong to the
// same device.
bool TVKNetworkPrinter::canAppendServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group) const {
    if (!group)
        return false;
    if (!servicesGroup_ || servicesGroup_->servicesList().isEmpty())
        return true;
    return servicesGroup_->belongsToTheSameDeviceWithGroup(*group);
}

bool TVKNetworkPrinter::appendServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group) {
    if (!canAppendServicesGroup(group))
        return false;
    // The group can be null in a printer decoded from an archive that held none.
    if (!servicesGroup_)
        servicesGroup_ = TVKPrintServicesGroup::make();
    servicesGroup_->mergeWithServicesGroup(group);
    updateWithProperService();
    return true;
}

bool TVKNetworkPrinter::removeService(const ServiceRef &service) {
    if (!service || !servicesGroup_ || !servicesGroup_->containsService(*service))
        return false;
    servicesGroup_->removeService(service);
    // When the last service goes, the derived fields stay as they were, only the image load is
    // stopped and representation observers are not called. The owner can learn of it from
    // hasAvailableServices().
    if (hasAvailableServices())
        updateWithProperService();
    else
        cancelLoadPrinterImage();
    return true;
}

bool TVKNetworkPrinter::removeServiceWithID(const QString &identifier) {
    if (identifier.isEmpty())
        return false;
    // The loop walks its own list of references, so the service stays alive while the group drops
    // it, and it returns at the first match.
    for (const ServiceRef &s : services())
        if (s->identifier() == identifier)
            return removeService(s);
    return false;
}

bool TVKNetworkPrinter::hasAvailableServices() const { return !services().isEmpty(); }

bool TVKNetworkPrinter::isSharedPrinter() const {
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(), [](const ServiceRef &s) { return s->isSharedPrinterService(); });
}

// Decided by the class of the service object, not by its type string.
bool TVKNetworkPrinter::isRIOUSBPrinter() const {
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(),
                       [](const ServiceRef &s) { return dynamic_cast<const TVKRIOUSBPrintService *>(s.get()); });
}

bool TVKNetworkPrinter::isIPPUSBPrinter() const {
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(),
                       [](const ServiceRef &s) { return TVKNetServiceOriginChecker::isIPPUSBPrintService(*s); });
}

// The model tests count only for shared printers and are case-sensitive: "X 100-AirPrint"
// qualifies by its ending, "X 100-airprint" does not.
bool TVKNetworkPrinter::isAirPrintOrGenericSharedPrinter() const {
    if (!isSharedPrinter())
        return false;
    const QString makeAndModel = printerMakeAndModel();
    return makeAndModel.startsWith(QLatin1String("Generic PCL")) ||
           makeAndModel.startsWith(QLatin1String("Generic PostScript")) || makeAndModel.endsWith(QLatin1String("-AirPrint"));
}

// An empty type accepts any of the required types; otherwise the service must have exactly that
// type and also be in the set. One conforming service is enough.
bool TVKNetworkPrinter::conformsToAirPrintForServiceType(const QString &type, const QSet<QString> &requiredServiceTypes) const {
    for (const ServiceRef &s : services()) {
        if (!requiredServiceTypes.contains(s->type()) || (!type.isEmpty() && s->type() != type))
            continue;
        if (s->conformsToAirPrint())
            return true;
    }
    return false;
}

bool TVKNetworkPrinter::conformsToAirPrint() const {
    return conformsToAirPrintForServiceType(TVKIPPPrintService::ServiceType, AirPrintRequiredServiceTypes());
}

bool TVKNetworkPrinter::conformsToSecureAirPrint() const {
    return conformsToAirPrintForServiceType(TVKIPPSPrintService::ServiceType, AirPrintRequiredServiceTypes());
}

// Two passes, so a model given by an IPP service anywhere in the list wins over the name from an
// earlier service of another kind. If the first service says "A" and a later IPP one says "B", the
// result is "B".
QString TVKNetworkPrinter::printerMakeAndModel() const {
    const QList<ServiceRef> list = services();
    for (const ServiceRef &s : list)
        if (const auto *ipp = dynamic_cast<const TVKIPPPrintService *>(s.get()))
            if (const QString m = ipp->printerMakeAndModel(); !m.isEmpty())
                return m;
    for (const ServiceRef &s : list)
        if (const QString m = s->makeAndModelName(); !m.isEmpty())
            return m;
    return {};
}

// The preference of IPv4 address, host name, then IPv6 address holds within one service. A host
// name from the first service therefore wins over an IPv4 address from the second.
QString TVKNetworkPrinter::deviceHostName() const {
    for (const ServiceRef &s : services()) {
        if (const QString v4 = anyOf(s->hostIPv4Addresses()); !v4.isEmpty())
            return v4;
        if (const QString host = s->hostName(); !host.isEmpty())
            return host;
        if (const QString v6 = anyOf(s->hostIPv6Addresses()); !v6.isEmpty())
            return v6;
    }
    return {};
}

QString TVKNetworkPrinter::deviceQueuePath() const {
    for (const ServiceRef &s : services()) {
        // A local copy, so that the iterator and the end it is compared with belong to the same
        // map. The first service with the key decides, even if its value is empty.
        const auto info = s->discoveryInfo();
        if (const auto it = info.constFind(QStringLiteral("rp")); it != info.cend())
            return it.value();
    }
    return {};
}

std::optional<QUrl> TVKNetworkPrinter::baseVeskURL(const QString &scheme) const {
    const QString host = deviceHostName();
    if (host.isEmpty())
        return std::nullopt;
    // Through the URL maker, so that an IPv6 address gets its brackets and keeps its zone.
    return VKURL::URLWithScheme(scheme.isEmpty() ? QStringLiteral("http") : scheme, host, QStringLiteral("/"));
}

std::optional<QUrl> TVKNetworkPrinter::defaultImageURL() const {
    const QString host = deviceHostName();
    if (host.isEmpty())
        return std::nullopt;
    return VKURL::URLWithScheme(QStringLiteral("http"), host, DefaultImagePath);
}

// A URL announced by a service comes before the default path on the device, which needs a known
// host and otherwise gives nothing.
std::optional<QUrl> TVKNetworkPrinter::printerImageURL() const {
    for (const ServiceRef &s : services())
        if (const auto url = s->deviceImageURL())
            return url;
    return defaultImageURL();
}

bool TVKNetworkPrinter::printQueueHasProperServiceType(const QString &queuePrintServiceType) const {
    if (queuePrintServiceType.isEmpty())
        return false;
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const ServiceRef &s) { return s->type() == queuePrintServiceType; });
}

// Decides whether an existing print queue belongs to this device, judging by the best service.
// WS-Discovery printers are matched by address, the others by URL scheme and service name. Both
// sides are lowered first, so case does not matter.
TVKQueueMatchResult TVKNetworkPrinter::queueMatchResult(bool isFax, const QString &deviceURI,
                                                        const QString &printServiceType) const {
    if (isFax)
        return TVKQueueMatchNone;
    const ServiceRef proper = properService();
    if (!proper)
        return TVKQueueMatchNone;
    const QUrl uri(deviceURI);
    const QString scheme = uri.scheme().toLower();
    const QString host = (VKURL::hostFromURI(deviceURI, nullptr).value_or(uri.host())).toLower();
    if (proper->serviceType() == TVKService::WSDiscovery) {
        if (scheme.isEmpty() || host.isEmpty() || !supportedWSDPrintQueueURLSchemes().contains(scheme))
            return TVKQueueMatchNone;
        // A link-local IPv6 address is compared as a prefix pattern, since a queue's host may hold
        // more than the bare address. Other addresses must equal the host in full.
        for (const QString &address : proper->hostIPAddresses()) {
            if (VKURL::isIPv6LinkLocalAddressHost(address)) {
                if (host.startsWith(VKURL::printQueuePatternForIPV6LinkLocalHost(address).toLower()))
                    return TVKQueueMatchThisDevice;
            } else if (address.toLower() == host) {
                return TVKQueueMatchThisDevice;
            }
        }
        return TVKQueueMatchNone;
    }
    const QString ownScheme =
        printSystemURLForQueueType(TVKQueueTypeMakersDriver).value_or(QString()).section(u':', 0, 0).toLower();
    if (ownScheme.isEmpty() || ownScheme != scheme)
        return TVKQueueMatchNone;
    // The dot closes the name: a printer called "Office" matches the host "office._ipp._tcp.local"
    // but not "office 2._ipp._tcp.local".
    if (!host.startsWith(QStringLiteral("%1.").arg(proper->name()).toLower()))
        return TVKQueueMatchNone;
    // The queue is the device's by name, but it counts as a full match only if a current service
    // has its service type. An empty type falls to the redo result as well.
    return printQueueHasProperServiceType(printServiceType) ? TVKQueueMatchThisDevice : TVKQueueMatchThisDeviceRedo;
}

TVKQueueMatchingBlock TVKNetworkPrinter::queueMatchingBlock() const {
    // The block may outlive the printer (a searcher keeps it): then no queue is the printer's.
    std::weak_ptr<const TVKNetworkPrinter> weak = weak_from_this();
    // A queue without a URI is passed on as an empty string, whose empty scheme fails both kinds
    // of match.
    return [weak](const TVKQueueFacts &queue) {
        const std::shared_ptr<const TVKNetworkPrinter> self = weak.lock();
        if (!self)
            return TVKQueueMatchNone;
        // The fax test reads the queue's PPD: asked only of a queue that is the device's by its URI.
        const TVKQueueMatchResult match = self->queueMatchResult(
            false, queue.deviceURI().value_or(QString()), queue.printServiceType().value_or(QString()));
        return match != TVKQueueMatchNone && queue.isFax() ? TVKQueueMatchNone : match;
    };
}

QString TVKNetworkPrinter::description() const {
    QStringList names;
    for (const ServiceRef &s : services())
        names.append(s->identifier());
    return QStringLiteral("<TVKNetworkPrinter %1> Discovered services: \n(%2)").arg(identifier_, names.join(QStringLiteral(",\n")));
}

// Runs on each update, but an image once obtained is kept and not requested again.
void TVKNetworkPrinter::startLoadPrinterImage() {
    if (!printerImage_.get().isNull())
        return;
    // Candidates in order: the default path on the device, then the URL from printerImageURL.
    // Without a host or an announced URL the list stays empty and no load starts.
    std::vector<TVKImageLoadingInfoRef> records;
    if (const auto url = defaultImageURL())
        records.push_back(TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(url));
    if (const auto url = printerImageURL())
        records.push_back(TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(url));
    if (records.empty())
        return;
    // Set before the request, so that a loader that answers during the call leaves the flag false.
    loadingPrinterImage_.set(true);
    imageLoader().loadImageForModelName(modelName_, modelDescription(), records, this);
}

// After signing off no finish report will clear the flag, so it is cleared here.
void TVKNetworkPrinter::cancelLoadPrinterImage() {
    imageLoader().removeLoadingDelegate(this);
    loadingPrinterImage_.set(false);
}

// A result for an earlier model name is ignored, and the flag stays up for the current request. A
// null image ends the load without touching the stored image, so a later update can try again.
void TVKNetworkPrinter::imageLoaderDidFinishLoadingImage(TVKImageLoader &, const QImage &image, const QString &modelName) {
    if (modelName != modelName_)
        return;
    loadingPrinterImage_.set(false);
    if (!image.isNull())
        printerImage_.set(image);
}

Observation TVKNetworkPrinter::observePrinterImage(std::function<void()> onChange) {
    return printerImage_.observe([onChange](const PropertyChange<QImage> &) { onChange(); });
}

Observation TVKNetworkPrinter::observeLoadingPrinterImage(std::function<void()> onChange) {
    return loadingPrinterImage_.observe([onChange](const PropertyChange<bool> &) { onChange(); });
}

// Gives the URL to create a queue with. The special cases below try a better-suited scheme or
// service first; when they yield nothing, the best service's plain URI is the answer.
std::optional<QString> TVKNetworkPrinter::printSystemURLForQueueType(TVKQueueType queueType) const {
    const ServiceRef proper = properService();
    if (!proper)
        return std::nullopt;
    if (proper->serviceType() == TVKService::WSDiscovery) {
        QString scheme;
        if (queueType == TVKQueueTypeAirPrint) {
            scheme = QStringLiteral("ipp");
        } else {
            // The first protocol in the table that the device supports sets the scheme, so the
            // table's order is the order of preference. If none is supported the scheme stays
            // empty.
            for (const auto &[key, keyScheme] : TVKPrintingProtocol::keysAndSchemes()) {
                if (supportedPrintingProtocols_.contains(key)) {
                    scheme = keyScheme;
                    break;
                }
            }
        }
        if (const auto uri = proper->printSystemURITextWithScheme(scheme))
            return uri;
    } else if (queueType == TVKQueueTypeAirPrint || queueType == TVKQueueTypeAirPrintFax) {
        // AirPrint queues prefer an IPP service even when another service ranks higher. Since the
        // predicate is only a preference, a printer without one gets its best service here.
        const ServiceRef ipp = properServiceWithPredicate(
            [](const TVKService &s) { return dynamic_cast<const TVKIPPPrintService *>(&s) != nullptr; });
        if (const auto uri = ipp ? ipp->printSystemURIText() : std::nullopt)
            return uri;
    }
    return proper->printSystemURIText();
}

// The best service speaks first, then the others in list order, and the make and model stand in
// when no service has a description.
QString TVKNetworkPrinter::modelDescription() const {
    if (const ServiceRef proper = properService())
        if (const QString d = proper->modelDescription(); !d.isEmpty())
            return d;
    for (const ServiceRef &s : services())
        if (const QString d = s->modelDescription(); !d.isEmpty())
            return d;
    return printerMakeAndModel();
}

// The first service with a UUID speaks for the whole device. TVKConfiguredPrinterSearcher compares
// this string with the one it is looking for.
QString TVKNetworkPrinter::deviceUUIDString() const {
    for (const ServiceRef &s : services())
        if (const QString uuid = s->deviceUUIDString(); !uuid.isEmpty())
            return uuid;
    return {};
}

// The result holds a set even when there are no services; the set is then empty.
std::optional<QSet<QString>> TVKNetworkPrinter::hostIPAddresses() const {
    QSet<QString> all;
    for (const ServiceRef &s : services())
        all.unite(s->hostIPAddresses());
    return all;
}

std::optional<QStringList> TVKNetworkPrinter::selectionInstructionsForAddPrinterScreen() const {
    if (!isPrintCapable()) {
        // For a device that cannot print, the location is split off the identifier: "Scanner Hall"
        // with location "Hall" gives 8, and left(8) is the name. Position 0 would leave an empty
        // name and -1 means there is no location to find, so both use the plain wording.
        const qsizetype at = locationDetails_.isEmpty() ? -1 : identifier_.indexOf(locationDetails_);
        if (at > 0) {
            return QStringList{localized(QStringLiteral("Select \"%1$@\" with Location value \"%2$@\""),
                                         identifier_.left(at), locationDetails_)};
        }
    }
    return QStringList{localized(QStringLiteral("Select \"%@\""), identifier_)};
}

bool TVKNetworkPrinter::isPrintCapable() const {
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(), [](const ServiceRef &s) { return s->isPrintCapable(); });
}

// Shared and RIOUSB printers do not count as scanners, whatever their services report. For the
// rest, an installed scan module is enough even if no service offers scanning.
bool TVKNetworkPrinter::isScanCapable() const {
    if (isSharedPrinter() || isRIOUSBPrinter())
        return false;
    if (scanModuleIsPresent_.value_or(false))
        return true;
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(), [](const ServiceRef &s) { return s->isScanCapable(); });
}

// The empty type means any of the required types will do, unlike the two conformsTo tests above,
// which each ask for one.
bool TVKNetworkPrinter::isAirPrintCapable() const {
    return conformsToAirPrintForServiceType(QString(), AirPrintRequiredServiceTypes());
}

// A scanner qualifies through AirPrint or, failing that, through a service of the scan type.
bool TVKNetworkPrinter::isAirScanCapable() const {
    if (!isScanCapable())
        return false;
    if (isAirPrintCapable())
        return true;
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(), [](const ServiceRef &s) { return s->type() == UScanType; });
}

// Both conditions must hold for the same service, so a shared fax service does not count.
bool TVKNetworkPrinter::isAirFaxCapable() const {
    const QList<ServiceRef> list = services();
    return std::any_of(list.cbegin(), list.cend(),
                       [](const ServiceRef &s) { return !s->isSharedPrinterService() && s->isAirFaxCapable(); });
}

// A printer without services counts as Bonjour.
TVKPrinterLocationType TVKNetworkPrinter::locationType() const {
    const ServiceRef proper = properService();
    return proper && proper->serviceType() == TVKService::WSDiscovery ? TVKPrinterLocationTypeWSDiscovery
                                                                      : TVKPrinterLocationTypeBonjour;
}

// A fixed list that is not tied to the overrides, so it must be kept in step with the optional
// members this class implements.
bool TVKNetworkPrinter::respondsTo(OptionalMember member) const {
    return member == OptionalMember::UpdateInfoWithInstalledSoftware ||
           member == OptionalMember::NeedsPrintingProtocolsSupportInfo ||
           member == OptionalMember::SupportedPrintingProtocols;
}

void TVKNetworkPrinter::updateInfoWithInstalledSoftware() {
    // Only a positive answer is final. After false the next call asks again, so a scan module
    // installed in the meantime is noticed.
    if (scanModuleIsPresent_.value_or(false) || isScanCapable())
        return;
    // The installed scan modules (the setting ScanModulesFolder's folder) unless a query stands in.
    scanModuleIsPresent_ = scanModuleQuery_
                               ? scanModuleQuery_(modelName_)
                               : TVKInstalledComponentsInfo::scanModuleInfoForModel(modelName_).has_value();
}

// Only for WS-Discovery does printSystemURLForQueueType choose a scheme from the supported
// protocols.
bool TVKNetworkPrinter::needsPrintingProtocolsSupportInfo() const {
    return locationType() == TVKPrinterLocationTypeWSDiscovery;
}

std::optional<QMap<QString, QString>> TVKNetworkPrinter::setupWarningInfo() const {
    const ServiceRef proper = properService();
    if (!proper || proper->serviceType() != TVKService::WSDiscovery)
        return std::nullopt;
    return TVKPrinterSetupWarning::unsupportedConnectionWarning(TVKPrinterSetupWarning::Origin::NetworkPrinter,
                                                                isPrintCapable());
}

namespace {
// These strings are the archive format, shared by encodeWithCoder and decode. Changing one makes
// the field unreadable in archives already written.
const QString GroupKey = QStringLiteral("servicesGroup");
const QString SerialKey = QStringLiteral("serialNumber");
const QString ScanModuleKey = QStringLiteral("scanModuleIsPresent");
const QString NameKey = QStringLiteral("humanReadableName");
const QString LocationKey = QStringLiteral("locationDetails");
const QString ProductsKey = QStringLiteral("products");
const QString ModelKey = QStringLiteral("modelName");
const QString IdentifierKey = QStringLiteral("identifier");
const QString URIKey = QStringLiteral("printerURI");
} // namespace

// Optional fields are written only when set, so decode can tell "not known" from false or empty.
// Images and the supported protocols are not stored.
void TVKNetworkPrinter::encodeWithCoder(KeyedArchiver &coder) const {
    if (servicesGroup_)
        coder.encodeObject(GroupKey, std::static_pointer_cast<ICoding>(servicesGroup_));
    coder.encodeString(SerialKey, serialNumber_);
    if (scanModuleIsPresent_)
        coder.encodeBool(ScanModuleKey, *scanModuleIsPresent_);
    coder.encodeString(NameKey, humanReadableName_);
    coder.encodeString(LocationKey, locationDetails_);
    // Stored as a plain list of values; decode turns it back into strings.
    if (products_)
        coder.encodeObject(ProductsKey, QVariant(QVariant(*products_).toList()));
    coder.encodeString(ModelKey, modelName_);
    coder.encodeString(IdentifierKey, identifier_);
    if (printerURI_)
        coder.encodeUrl(URIKey, *printerURI_);
}

std::shared_ptr<TVKNetworkPrinter> TVKNetworkPrinter::decode(KeyedUnarchiver &coder) {
    // Limits what may be read under this key to the group class and the classes it names itself.
    QSet<QString> allowed = TVKPrintServicesGroup::codingClassNames();
    allowed.insert(TVKPrintServicesGroup::ClassName);
    auto group = coder.decodeObjectOfClass<TVKPrintServicesGroup>(GroupKey, allowed);
    // No refresh follows: the archived fields stand as they are until the services change, and no
    // image load starts here.
    auto printer = std::shared_ptr<TVKNetworkPrinter>(new TVKNetworkPrinter(group, nullptr));
    printer->serialNumber_ = coder.decodeString(SerialKey);
    if (coder.containsValue(ScanModuleKey))
        printer->scanModuleIsPresent_ = coder.decodeBool(ScanModuleKey);
    printer->humanReadableName_ = coder.decodeString(NameKey);
    printer->locationDetails_ = coder.decodeString(LocationKey);
    if (coder.containsValue(ProductsKey))
        printer->products_ = coder.decodeObject(ProductsKey).toStringList();
    printer->modelName_ = coder.decodeString(ModelKey);
    printer->identifier_ = coder.decodeString(IdentifierKey);
    if (coder.containsValue(URIKey))
        printer->printerURI_ = coder.decodeUrl(URIKey);
    return printer;
}

// The group's classes are registered as well, since a group is archived inside the printer. This
// must run before a printer is decoded by class name.
void TVKNetworkPrinter::registerCodingClasses() {
    TVKPrintServicesGroup::registerCodingClasses();
    CodingRegistry::registerClass<TVKNetworkPrinter>(ClassName);
}

} // namespace pravon
