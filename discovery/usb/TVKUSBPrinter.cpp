/*
 * Models one USB printer, built from a live device or restored from an archive, and answers which
 * URLs reach it and which print queues belong to it. printerForUSBDevice() gathers names, serial
 * number and service details and decides whether IPP over USB replaces the plain USB path. That
 * decision stays in preferIPPUSBQueueURL_, which later steers both printSystemURLForQueueType()
 * and queueMatchResult(). encodeWithCoder() and decode() mirror each other key by key, and a
 * restored printer has no device behind it.
 */
#include "discovery/usb/TVKUSBPrinter.h"

#include "base/core/TVKLocalized.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "devicekit/url/VKURL.h"
#include "discovery/images/TVKImageLoadingLocalInfo.h"
#include "discovery/ipp/TVKModelNameNormalizer.h"
#include "discovery/usb/TVKDeviceMatchingInfoProvider.h"
#include "discovery/usb/TVKIPPUSBServiceInfo.h"
#include "platform/dnssd/DNSSDSocketAddress.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "software/installed/TVKInstalledComponentsInfo.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace pravon {

namespace {

// The space before the word is part of the test: "M100 fax" counts as a fax name, "M100Fax" does
// not.
bool isUSBPrinterFaxName(const QString &name) {
    return name.toUpper().endsWith(QStringLiteral(" FAX"));
}

// The first non-empty entry that does not name the device's fax side; null for none.
QString firstNonFaxEntry(const QStringList &entries) {
    for (const QString &entry : entries)
        if (!entry.isEmpty() && !isUSBPrinterFaxName(entry))
            return entry;
    return {};
}

// Folds an absent value into a null string, so callers need only one isEmpty() test for "absent"
// and "empty".
QString USBPrinterNonEmpty(const std::optional<QString> &value) {
    return value.value_or(QString());
}

// The value of `key=` in a URI's text, up to the next "&" or the end, compared without regard to
// case against `expected`: the whole value must be equal, so one serial number that begins
// another does not match it.
bool queryValueEquals(const QString &uriText, const QString &key, const QString &expected) {
    const QString lower = uriText.toLower();
    const QString needle = key.toLower() + QLatin1Char('=');
    for (qsizetype at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + 1)) {
        const qsizetype start = at + needle.size();
        qsizetype end = lower.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            end = lower.size();
        if (QStringView(lower).mid(start, end - start) == expected.toLower())
            return true;
    }
    return false;
}

// Whether the URI's host is this computer's loopback: "localhost" (with or without its final dot)
// or a loopback address.
bool isLoopbackHost(const QString &uri) {
    QString host = QUrl(uri).host().toLower();
    // Drops the one final dot of a fully qualified name, so "localhost." compares equal below.
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host == QStringLiteral("localhost"))
        return true;
    const auto address = DNSSDSocketAddress::fromNumericHost(host, 0);
    return address && DNSSDSocketAddress::isLoopback(*address);
}

// Two loopback IPP URIs name the same service when port and resource path agree (the loopback
// host may be written either way).
bool sameLoopbackService(const QString &queueURI, const QString &serviceURI) {
    if (serviceURI.isEmpty())
        return false;
    const QUrl queue(queueURI), service(serviceURI);
    return queue.port(631) == service.port(631) &&
           queue.path(QUrl::FullyDecoded).compare(service.path(QUrl::FullyDecoded), Qt::CaseSensitive) == 0;
}

// "scheme://host[path][?query]" with the host, path and query escaped as the print system's URIs
// are written; none when the text is no valid URL.
std::optional<QString> USBPrinterURIText(const QString &scheme, const QString &host, const QString &path,
                                         const QString &query) {
    // An empty host is the one case that gives none here; a caller that needs a well-formed URL
    // parses the text itself, as printerForUSBDevice() does.
    const QString preparedHost = VKURL::prepareAndEscapeHost(host);
    if (preparedHost.isEmpty())
        return std::nullopt;
    // The arg() call with three values fills all places in one pass. Chained calls could take a
    // percent escape such as "%20" in the host for another place marker and damage it.
    QString text = QStringLiteral("%1://%2%3").arg(scheme, preparedHost, VKURL::prepareAndEscapePath(path));
    if (!query.isEmpty())
        text += QLatin1Char('?') + VKURL::escapeURLQuery(query);
    return text;
}

// Keys of one interface entry in the archived VeskIS list. Writer and reader share them, so
// renaming one makes entries of existing archives decode as null.
const QString VeskISClassKey = QStringLiteral("interfaceClass");
const QString VeskISSubclassKey = QStringLiteral("interfaceSubclass");
const QString VeskISProtocolKey = QStringLiteral("interfaceProtocol");

} // namespace

// Copies the device's capabilities once, so the flags do not follow later changes of the device. A
// null device is allowed: decode() passes one and fills the flags from the archive.
TVKUSBPrinter::TVKUSBPrinter(std::shared_ptr<IVKUSBDevice> device) : device_(std::move(device)) {
    if (!device_)
        return;
    devicePrintCapable_ = device_->isPrintCapable();
    deviceScanCapable_ = device_->isScanCapable();
    deviceFaxCapable_ = device_->isFaxCapable();
    deviceAirPrintCapable_ = device_->isAirPrintCapable();
    hasNonAirPrintVeskInterfaces_ = device_->hasNonAirPrintVeskInterfaces();
    hasSeparatePrintInterfaces_ = device_->hasSeparatePrintInterfaces();
}

// The loader was given this object as a raw pointer, so it must forget it before the memory goes.
// Without a loader there was no registration, and none is fetched just to undo it.
TVKUSBPrinter::~TVKUSBPrinter() {
    if (imageLoader_)
        imageLoader_->removeLoadingDelegate(this);
}

// Fetches the default loader on first use and keeps it, so later calls, the destructor's included,
// talk to the same one.
TVKImageLoader &TVKUSBPrinter::imageLoader() {
    if (!imageLoader_)
        imageLoader_ = TVKImageLoader::defaultLoader();
    return *imageLoader_;
}

QVariantMap TVKUSBPrinter::deviceMatchingInfo() {
    return TVKDeviceMatchingInfoProvider::sharedProvider().USBDevices();
}

// Tries three sources in order: the matching table's entry for the product ID, the device's own
// product name, then the first model of its device ID that is not a fax name. The result is empty
// when all three fail, and printerForUSBDevice() then makes no printer.
QString TVKUSBPrinter::modelNameForDevice(const IVKUSBDevice &device) {
    // The table key is "0x" and at least four lower-case hex digits, padded with zeros: product ID
    // 42 gives "0x002a".
    const QString key = QStringLiteral("0x%1").arg(device.productID(), 4, 16, QLatin1Char('0'));
    const QString listed = deviceMatchingInfo()
                               .value(key)
                               .toMap()
                               .value(TVKDeviceMatchingInfoProvider::ProductIdentificationKey)
                               .toString();
    if (!listed.isEmpty())
        return listed;
    if (const QString product = USBPrinterNonEmpty(device.productName()); !product.isEmpty())
        return product;
    return firstNonFaxEntry(device.deviceIDInfo().deviceIDReportedModels());
}

// Returns null for a null device, for one that is not a QZ device and for one without a model
// name. Serial number and manufacturer come from the device first and from its device ID only when
// empty there. The service info may be null; the printer then has plain USB only.
std::shared_ptr<TVKUSBPrinter>
TVKUSBPrinter::printerForUSBDevice(const std::shared_ptr<IVKUSBDevice> &device,
                                   const ITVKIPPUSBServiceInfoRef &serviceInfo) {
    if (!device || !device->isQZDevice())
        return nullptr;
    const IVKUSBDeviceIDInformation &idInfo = device->deviceIDInfo();
    QString serial = USBPrinterNonEmpty(device->serialNumber());
    if (serial.isEmpty())
        serial = USBPrinterNonEmpty(idInfo.deviceIDReportedSerialNumber());
    const QString model = modelNameForDevice(*device);
    const QString description = firstNonFaxEntry(idInfo.deviceIDReportedDescriptions());
    QString manufacturer = USBPrinterNonEmpty(device->manufacturer());
    if (manufacturer.isEmpty())
        manufacturer = USBPrinterNonEmpty(idInfo.deviceIDReportedManufacturer());
    // The device ID's CID is preferred as identifier and the serial number stands in for it; with
    // neither, the identifier is empty.
    QString identifier = USBPrinterNonEmpty(idInfo.deviceIDReportedCID());
    if (identifier.isEmpty())
        identifier = serial;
    const VeskInterfaces veskIS = idInfo.deviceIDReportedVeskIS().value_or(VeskInterfaces());

    std::shared_ptr<TVKUSBPrinter> printer;
    if (!model.isEmpty()) {
        printer = std::make_shared<TVKUSBPrinter>(device);
        printer->deviceSerialNumber_ = serial;
        // The stored name is the normalised one where the normaliser knows the model, while the
        // usb URI below is built from the name as found.
        printer->modelName_ = TVKModelNameNormalizer::normalizedModelNameForName(model).value_or(model);
        printer->deviceIdentifier_ = identifier;
        printer->deviceManufacturer_ = manufacturer;
        printer->VeskIS_ = veskIS;
        printer->IPPUSBServiceInfo_ = serviceInfo;
        printer->modelDescription_ = description;
        printer->locationID_ = device->locationID();
        if (!serial.isEmpty()) {
            const auto text = USBPrinterURIText(
                QStringLiteral("usb"), manufacturer.isEmpty() ? QStringLiteral("QZ") : manufacturer,
                QStringLiteral("/%1").arg(model), QStringLiteral("serial=%1").arg(serial));
            // Strict mode refuses malformed text that QUrl's tolerant mode would mend, so a URI
            // that would be read differently from how it is written is not kept.
            if (text && QUrl(*text, QUrl::StrictMode).isValid())
                printer->printerURIText_ = text;
        }
    }

    const bool preferIPPUSB = TVKSystemVersionHelper::shouldPreferIPPUSB();
    // What the device's IPP-over-USB service says of eSCL (nothing without a service), as two plain
    // flags: a std::optional<bool> made by a conditional expression reads to GCC's optimiser as
    // possibly uninitialised.
    bool esclKnown = false;
    bool esclSupported = false;
    if (serviceInfo) {
        if (const std::optional<bool> reported = serviceInfo->isESCLSupported(); reported.has_value()) {
            esclKnown = true;
            esclSupported = reported.value();
        }
    }
    // The log tells "unknown" from "not supported", while the decisions below treat both as no.
    const QString esclText = !esclKnown      ? QStringLiteral("(null)")
                             : esclSupported ? QStringLiteral("1")
                                             : QStringLiteral("0");
    TVKLog(LogLevel::Info,
           "[TVKUSBPrinter] - Has dedicated Vesk: %d, Has dedicated print: %d, ESCL: %@, prefer IPPUSB: %d",
           int(device->hasNonAirPrintVeskInterfaces()), int(device->hasSeparatePrintInterfaces()), esclText,
           int(preferIPPUSB));

    if (printer && serviceInfo) {
        // Needs reported Vesk interfaces and one of two cases: the device cannot print and the
        // system supports Vesk over IPP-USB, or IPP-USB is preferred, there are no dedicated Vesk
        // interfaces and the service reports eSCL. A device that can print and whose eSCL support
        // is unknown therefore stays off this route.
        const bool veskOverIPPUSB =
            !veskIS.isEmpty() &&
            ((!device->isPrintCapable() && TVKSystemVersionHelper::isVeskOverIPPUSBSupported()) ||
             (preferIPPUSB && !device->hasNonAirPrintVeskInterfaces() && esclSupported));
        if (veskOverIPPUSB && !serviceInfo->serviceName().isEmpty() &&
            !serviceInfo->serviceType().isEmpty()) {
            TVKLog(LogLevel::Info, "[TVKUSBPrinter] - Use IPPUSB for Vesk");
            // The type must bring its own trailing dot, as only "local." is added: name "M100" and
            // type "_ipp._tcp." make the host "M100._ipp._tcp.local." before escaping.
            printer->alternateVeskURI_ = USBPrinterURIText(
                QStringLiteral("ippusb"),
                QStringLiteral("%1.%2local.").arg(serviceInfo->serviceName(), serviceInfo->serviceType()),
                QString(), QString());
        }
        // Only the preference is stored, not an address; IPPUSBQueueURL() reads the address from
        // the service info when it is asked for. Dedicated print interfaces keep the queue on
        // plain USB.
        if (preferIPPUSB && !device->hasSeparatePrintInterfaces() && esclSupported) {
            TVKLog(LogLevel::Info, "[TVKUSBPrinter] - Use IPPUSB for print queue");
            printer->preferIPPUSBQueueURL_ = true;
        }
    }
    return printer;
}

// A restored printer has no device, so it matches none here.
bool TVKUSBPrinter::isMatchingDevice(const IVKUSBDevice *device) const {
    return device_ && device && device_->matchesDevice(device);
}

std::optional<QString> TVKUSBPrinter::IPPUSBQueueURL() const {
    // The print server has no backend for an "ippusb" scheme: the queue reaches the device where
    // the IPP-over-USB daemon serves it, through the server's own IPP backend.
    if (!IPPUSBServiceInfo_ || IPPUSBServiceInfo_->loopbackURI().isEmpty())
        return std::nullopt;
    return IPPUSBServiceInfo_->loopbackURI();
}

std::optional<QUrl> TVKUSBPrinter::printerURI() const {
    if (!printerURIText_)
        return std::nullopt;
    return QUrl(*printerURIText_);
}

// Picks the URL by queue type and gives none for a type it does not handle, or when the chosen
// route has no address.
std::optional<QString> TVKUSBPrinter::printSystemURLForQueueType(TVKQueueType queueType) const {
    std::optional<QString> url;
    switch (queueType) {
    case TVKQueueTypeMakersDriver:
        // The preference can still fail: without service info or a loopback address url stays
        // empty, and the usb text is used instead.
        if (preferIPPUSBQueueURL_)
            url = IPPUSBQueueURL();
        if (!url)
            url = printerURIText_;
        break;
    case TVKQueueTypeAirPrint:
    case TVKQueueTypeAirPrintFax:
        // AirPrint queues have no usb fallback: without a loopback address the answer is none.
        if (IPPUSBServiceInfo_)
            url = IPPUSBQueueURL();
        break;
    default:
        break;
    }
    return url;
}

// Empty without service info, which makes queueMatchResult() skip its UUID test and compare
// models.
QString TVKUSBPrinter::deviceUUIDString() const {
    return IPPUSBServiceInfo_ ? IPPUSBServiceInfo_->deviceUUIDString() : QString();
}

QString TVKUSBPrinter::airPrintServiceName() const {
    return IPPUSBServiceInfo_ ? IPPUSBServiceInfo_->serviceName() : QString();
}

// The serial number takes the place of the host. One with characters that a host cannot hold makes
// the strict parse fail, and the result is then none rather than an altered address.
std::optional<QUrl> TVKUSBPrinter::baseVeskURL() const {
    if (deviceSerialNumber_.isEmpty())
        return std::nullopt;
    const QUrl url(QStringLiteral("veskusb://%1/").arg(deviceSerialNumber_), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Any one source is enough: the device itself, its IPP-over-USB service or an installed scan
// module. An answer that is not known yet counts as no.
bool TVKUSBPrinter::isScanCapable() const {
    return deviceScanCapable_ ||
           (IPPUSBServiceInfo_ && IPPUSBServiceInfo_->isScanCapable().value_or(false)) ||
           scanModuleIsPresent_.value_or(false);
}

bool TVKUSBPrinter::isAirFaxCapable() const {
    return IPPUSBServiceInfo_ && IPPUSBServiceInfo_->isAirFaxCapable().value_or(false);
}

// Names the optional members that this class answers for; the rest are reported as not available.
bool TVKUSBPrinter::respondsTo(OptionalMember member) const {
    return member == OptionalMember::UpdateInfoWithInstalledSoftware ||
           member == OptionalMember::AirPrintServiceName || member == OptionalMember::AlternateVeskURI;
}

// Looks for a scan module only while nothing else says the printer can scan. A negative result is
// stored but does not end the matter: the next call looks again, so a module installed later is
// found.
void TVKUSBPrinter::updateInfoWithInstalledSoftware() {
    if (scanModuleIsPresent_.value_or(false) || isScanCapable())
        return;
    scanModuleIsPresent_ =
        TVKInstalledComponentsInfo::scanModuleInfoForModel(modelName_, scanModulesFolder_).has_value();
}

// Builds the list once and caches it, even when empty, so a model name or manufacturer changed
// after the first call does not show.
std::optional<QStringList> TVKUSBPrinter::products() const {
    if (products_)
        return products_;
    QStringList list;
    if (!modelName_.isEmpty()) {
        // Avoids naming the maker twice. Manufacturer "QZ" with model "M100" gives "QZ M100",
        // while "QZ M100" stays as it is; the fixed "QZ " test covers a manufacturer written in
        // another way, such as "QZ Inc".
        if (deviceManufacturer_.isEmpty() || modelName_.startsWith(deviceManufacturer_) ||
            modelName_.startsWith(QStringLiteral("QZ ")))
            list.append(modelName_);
        else
            list.append(QStringLiteral("%1 %2").arg(deviceManufacturer_, modelName_));
    }
    products_ = list;
    return products_;
}

std::optional<QStringList> TVKUSBPrinter::selectionInstructionsForAddPrinterScreen() const {
    // A device that can print is picked by model name alone. The others are described by name and
    // location, because they are reached through a service.
    if (devicePrintCapable_)
        return QStringList{localized(QStringLiteral("Select \"%@\""), modelName_)};
    QString name = IPPUSBServiceInfo_ ? IPPUSBServiceInfo_->serviceName() : QString();
    if (name.isEmpty())
        name = modelName_;
    // The location shown is the service or model name for an AirPrint device, otherwise this
    // computer's host name.
    const QString location = isAirPrintCapable() ? name : QSysInfo::machineHostName();
    return QStringList{
        localized(QStringLiteral("Select \"%1$@\" with Location value \"%2$@\""), name, location)};
}

// Wraps a name already at hand so that both overloads share one algorithm. Capturing by reference
// is sound because the function is called, if at all, before this call returns.
TVKQueueMatchResult TVKUSBPrinter::queueMatchResult(bool isFax, const QString &deviceURI,
                                                    const std::optional<QString> &printerModelName) const {
    return queueMatchResult(isFax, deviceURI,
                            std::function<std::optional<QString>()>([&] { return printerModelName; }));
}

// Judges a queue by its URI's scheme. An exact mark of the device (serial number, loopback service
// or UUID) is tried first, and the model name is compared only where such a mark is missing or
// cannot decide.
TVKQueueMatchResult
TVKUSBPrinter::queueMatchResult(bool isFax, const QString &deviceURI,
                                const std::function<std::optional<QString>()> &modelNameOfPPD) const {
    const QString scheme = QUrl(deviceURI).scheme().toLower();
    // Fax queues and text without a scheme, an empty URI included, match nothing.
    if (scheme.isEmpty() || isFax)
        return TVKQueueMatchNone;
    const QString lowerURI = deviceURI.toLower();
    bool matchByModel = false;
    if (scheme == QStringLiteral("usb")) {
        // With a serial number on both sides it decides alone. Serial "A1" against "serial=A2" is
        // no match even for the same model, so two equal printers keep their queues apart.
        if (!deviceSerialNumber_.isEmpty() && lowerURI.contains(QStringLiteral("serial="))) {
            if (!queryValueEquals(deviceURI, QStringLiteral("serial"), deviceSerialNumber_))
                return TVKQueueMatchNone;
            // The queue is this device's but uses the plain USB path where IPP over USB is
            // preferred, so the caller is told to make it anew.
            if (preferIPPUSBQueueURL_) {
                TVKLog(LogLevel::Info, "[TVKUSBPrinter] - Need to update queue URL");
                return TVKQueueMatchThisDeviceRedo;
            }
            TVKLog(LogLevel::Info, "[TVKUSBPrinter] - Queue is matched by serial");
            return TVKQueueMatchThisDevice;
        }
        // One side has no serial number, so the model is the best evidence left.
        matchByModel = true;
    } else if ((scheme == QStringLiteral("ipp") || scheme == QStringLiteral("ipps")) &&
               isLoopbackHost(deviceURI)) {
        // A queue on the IPP-over-USB daemon's loopback service (ours, or one made for it by
        // the system): this device's when it is the device's own service, else perhaps another
        // device of the model.
        if (IPPUSBServiceInfo_ && sameLoopbackService(deviceURI, IPPUSBServiceInfo_->loopbackURI()))
            return TVKQueueMatchThisDevice;
        matchByModel = true;
    } else if (scheme == QStringLiteral("ippusb")) {
        const QString uuid = deviceUUIDString();
        // The UUID decides alone only when the device has a serial number, the URI carries a UUID
        // and the service info knows one; otherwise the model is compared.
        if (!deviceSerialNumber_.isEmpty() && lowerURI.contains(QStringLiteral("uuid=")) && !uuid.isEmpty())
            return lowerURI.contains(QStringLiteral("uuid=") + uuid.toLower()) ? TVKQueueMatchThisDevice
                                                                               : TVKQueueMatchNone;
        matchByModel = true;
    }
    // Other schemes, and IPP queues on a host that is not loopback, never set matchByModel and end
    // here.
    if (!matchByModel || modelName_.isEmpty())
        return TVKQueueMatchNone;
    // The model name is one literal part of the pattern: "+", "(", "[" or "." in it must not
    // change what matches or make the pattern invalid.
    const QRegularExpression pattern(
        QStringLiteral(".*%1[^a-zA-Z\\d]*(printer)?[^a-zA-Z\\d]*\\._ipp\\._tcp\\.local")
            .arg(QRegularExpression::escape(modelName_)),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern expects a host that is a service name. Model "M100" matches "QZ M100
    // (printer)._ipp._tcp.local" but not "QZ M1005._ipp._tcp.local", as no letter or digit may
    // follow the model except the word "printer". QUrl's host is used when VKURL finds none.
    const QString host = VKURL::hostFromURI(deviceURI, nullptr).value_or(QUrl(deviceURI).host());
    if (pattern.isValid() && pattern.match(host).hasMatch())
        return TVKQueueMatchSameModel;
    // Asked last, because getting the name may mean reading the queue's PPD. A part is enough:
    // "M100" is found in "QZ M100 Series".
    if (const std::optional<QString> printerModelName = modelNameOfPPD();
        printerModelName && printerModelName->toLower().contains(modelName_.toLower()))
        return TVKQueueMatchSameModel;
    return TVKQueueMatchNone;
}

// Gives an empty function for a device that cannot print, so the caller must test it before
// calling.
TVKQueueMatchingBlock TVKUSBPrinter::queueMatchingBlock() const {
    if (!devicePrintCapable_)
        return {};
    // The block may outlive the printer (a searcher keeps it): then no queue is the printer's.
    std::weak_ptr<const TVKUSBPrinter> weak = weak_from_this();
    return [weak](const TVKQueueFacts &queue) {
        const std::shared_ptr<const TVKUSBPrinter> self = weak.lock();
        if (!self)
            return TVKQueueMatchNone;
        // The queue's PPD (fax, model name) is read only where it decides.
        const TVKQueueMatchResult match = self->queueMatchResult(
            false, queue.deviceURI().value_or(QString()),
            std::function<std::optional<QString>()>([&queue] { return queue.printerModelName(); }));
        // The fax question is put only to a queue that matched; a fax queue then counts as no
        // match.
        return match != TVKQueueMatchNone && queue.isFax() ? TVKQueueMatchNone : match;
    };
}

// shared_from_this() requires the printer to be owned by a shared_ptr already. The loader also
// gets this object as its delegate, a registration that cancelLoadPrinterImage() or the destructor
// takes back.
void TVKUSBPrinter::startLoadPrinterImage() {
    imageLoader().loadImageForModelName(
        modelName_, modelDescription_,
        TVKImageLoadingLocalInfo::loadingInfoForLocalFilesForPrinter(shared_from_this()), this);
}

// Ends only this printer's interest in the image; one that was already delivered stays in
// printerImage_.
void TVKUSBPrinter::cancelLoadPrinterImage() {
    imageLoader().removeLoadingDelegate(this);
    loadingPrinterImage_.set(false);
}

// Storing the image in the property is what reaches those registered through
// observePrinterImage().
void TVKUSBPrinter::imageLoaderDidFinishLoadingImage(TVKImageLoader &, const QImage &image, const QString &) {
    printerImage_.set(image);
}

// The change's details are dropped, so onChange has to read the image itself. It must hold a
// callable, since calling an empty std::function throws.
Observation TVKUSBPrinter::observePrinterImage(std::function<void()> onChange) {
    return printerImage_.observe([onChange](const PropertyChange<QImage> &) { onChange(); });
}

Observation TVKUSBPrinter::observeLoadingPrinterImage(std::function<void()> onChange) {
    return loadingPrinterImage_.observe([onChange](const PropertyChange<bool> &) { onChange(); });
}

namespace {
// The archive's field names, shared by encodeWithCoder() and decode(). Changing one cuts existing
// archives off from that field.
const QString USBPrinterModelNameKey = QStringLiteral("modelName");
const QString USBPrinterDeviceIdentifierKey = QStringLiteral("deviceIdentifier");
const QString USBPrinterDeviceSerialNumberKey = QStringLiteral("deviceSerialNumber");
const QString USBPrinterDeviceManufacturerKey = QStringLiteral("deviceManufacturer");
const QString USBPrinterVeskISKey = QStringLiteral("VeskIS");
const QString USBPrinterServiceInfoKey = QStringLiteral("IPPUSBServiceInfo");
const QString USBPrinterPrinterURIKey = QStringLiteral("printerURI");
const QString USBPrinterAlternateVeskURIKey = QStringLiteral("alternateVeskURI");
const QString USBPrinterScanModuleIsPresentKey = QStringLiteral("scanModuleIsPresent");
const QString USBPrinterPrintCapableKey = QStringLiteral("devicePrintCapable");
const QString USBPrinterScanCapableKey = QStringLiteral("deviceScanCapable");
const QString USBPrinterFaxCapableKey = QStringLiteral("deviceFaxCapable");
const QString USBPrinterAirPrintCapableKey = QStringLiteral("deviceAirPrintCapable");
const QString USBPrinterNonAirPrintVeskKey = QStringLiteral("hasNonAirPrintVeskInterfaces");
const QString USBPrinterSeparatePrintKey = QStringLiteral("hasSeparatePrintInterfaces");

// An unsigned 8-bit number of a decoded dictionary; none for anything else.
std::optional<std::uint8_t> USBPrinterByteValue(const QVariant &value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // Checked before the cast, which would otherwise wrap: 255 passes, while 256 would turn into 0
    // and -1 into 255.
    if (!ok || number < 0 || number > 255)
        return std::nullopt;
    return std::uint8_t(number);
}
} // namespace

// Optional fields are written only when set, so that decode() can tell "unset" from "empty" or
// "false". The device, its location, the model description and the IPP-USB queue preference are
// not written.
void TVKUSBPrinter::encodeWithCoder(KeyedArchiver &coder) const {
    coder.encodeString(USBPrinterModelNameKey, modelName_);
    coder.encodeString(USBPrinterDeviceIdentifierKey, deviceIdentifier_);
    coder.encodeString(USBPrinterDeviceSerialNumberKey, deviceSerialNumber_);
    coder.encodeString(USBPrinterDeviceManufacturerKey, deviceManufacturer_);
    QVariantList interfaces;
    for (const auto &locator : VeskIS_) {
        if (!locator) {
            // A null locator is written as an empty entry, so the others keep their positions and
            // the list its length.
            interfaces.append(QVariant());
            continue;
        }
        interfaces.append(QVariantMap{{VeskISClassKey, int(locator->interfaceClass())},
                                      {VeskISSubclassKey, int(locator->interfaceSubclass())},
                                      {VeskISProtocolKey, int(locator->interfaceProtocol())}});
    }
    coder.encodeObject(USBPrinterVeskISKey, QVariant(interfaces));
    // Only the concrete TVKIPPUSBServiceInfo is archived; any other implementation of the
    // interface is left out. The const cast serves encodeObject(), which takes a non-const
    // pointer.
    if (auto info = std::dynamic_pointer_cast<const TVKIPPUSBServiceInfo>(IPPUSBServiceInfo_))
        coder.encodeObject(USBPrinterServiceInfoKey,
                           std::const_pointer_cast<ICoding>(std::static_pointer_cast<const ICoding>(info)));
    if (printerURIText_)
        coder.encodeString(USBPrinterPrinterURIKey, *printerURIText_);
    if (alternateVeskURI_)
        coder.encodeString(USBPrinterAlternateVeskURIKey, *alternateVeskURI_);
    if (scanModuleIsPresent_)
        coder.encodeBool(USBPrinterScanModuleIsPresentKey, *scanModuleIsPresent_);
    coder.encodeBool(USBPrinterPrintCapableKey, devicePrintCapable_);
    coder.encodeBool(USBPrinterScanCapableKey, deviceScanCapable_);
    coder.encodeBool(USBPrinterFaxCapableKey, deviceFaxCapable_);
    coder.encodeBool(USBPrinterAirPrintCapableKey, deviceAirPrintCapable_);
    coder.encodeBool(USBPrinterNonAirPrintVeskKey, hasNonAirPrintVeskInterfaces_);
    coder.encodeBool(USBPrinterSeparatePrintKey, hasSeparatePrintInterfaces_);
}

// Starts from a printer without a device and fills it field by field. An optional field whose key
// is missing stays unset, just as it was when encoded.
std::shared_ptr<TVKUSBPrinter> TVKUSBPrinter::decode(KeyedUnarchiver &coder) {
    auto printer = std::make_shared<TVKUSBPrinter>(nullptr);
    printer->modelName_ = coder.decodeString(USBPrinterModelNameKey);
    printer->deviceIdentifier_ = coder.decodeString(USBPrinterDeviceIdentifierKey);
    printer->deviceSerialNumber_ = coder.decodeString(USBPrinterDeviceSerialNumberKey);
    printer->deviceManufacturer_ = coder.decodeString(USBPrinterDeviceManufacturerKey);
    for (const QVariant &entry : coder.decodeObject(USBPrinterVeskISKey).toList()) {
        const QVariantMap map = entry.toMap();
        const auto c = USBPrinterByteValue(map.value(VeskISClassKey));
        const auto s = USBPrinterByteValue(map.value(VeskISSubclassKey));
        const auto p = USBPrinterByteValue(map.value(VeskISProtocolKey));
        // An entry that is not a map, or that lacks one of the three numbers in byte range,
        // becomes a null locator instead of being dropped. This also restores the empty entries
        // written for null locators.
        if (entry.typeId() == QMetaType::QVariantMap && c && s && p)
            printer->VeskIS_.append(std::make_shared<VKUSBIterfaceLocator>(*c, *s, *p));
        else
            printer->VeskIS_.append(nullptr);
    }
    // The unarchiver is given the one class name accepted for this object.
    if (coder.containsValue(USBPrinterServiceInfoKey))
        printer->IPPUSBServiceInfo_ = coder.decodeObjectOfClass<TVKIPPUSBServiceInfo>(
            USBPrinterServiceInfoKey, {TVKIPPUSBServiceInfo::ClassName});
    if (coder.containsValue(USBPrinterPrinterURIKey))
        printer->printerURIText_ = coder.decodeString(USBPrinterPrinterURIKey);
    if (coder.containsValue(USBPrinterAlternateVeskURIKey))
        printer->alternateVeskURI_ = coder.decodeString(USBPrinterAlternateVeskURIKey);
    if (coder.containsValue(USBPrinterScanModuleIsPresentKey))
        printer->scanModuleIsPresent_ = coder.decodeBool(USBPrinterScanModuleIsPresentKey);
    printer->devicePrintCapable_ = coder.decodeBool(USBPrinterPrintCapableKey);
    printer->deviceScanCapable_ = coder.decodeBool(USBPrinterScanCapableKey);
    printer->deviceFaxCapable_ = coder.decodeBool(USBPrinterFaxCapableKey);
    printer->deviceAirPrintCapable_ = coder.decodeBool(USBPrinterAirPrintCapableKey);
    printer->hasNonAirPrintVeskInterfaces_ = coder.decodeBool(USBPrinterNonAirPrintVeskKey);
    printer->hasSeparatePrintInterfaces_ = coder.decodeBool(USBPrinterSeparatePrintKey);
    return printer;
}

// Registers the service info's class as well, because an archived printer can contain one.
void TVKUSBPrinter::registerCodingClasses() {
    TVKIPPUSBServiceInfo::registerCodingClasses();
    CodingRegistry::registerClass<TVKUSBPrinter>(ClassName);
}

} // namespace pravon
