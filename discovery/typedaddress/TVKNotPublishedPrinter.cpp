/*
 * Describes a device known by its base URL and stored attributes. The print URL, the queue
 * matching and the Add Printer instructions come from the host and the protocol set, while print
 * and scan ability come from the model name and the scan manifest flag. An image load goes from
 * startLoadPrinterImage through the image loader to imageLoaderDidFinishLoadingImage, which
 * updates two observable properties. encodeWithCoder and decode carry part of this state; the
 * protocols, the IPP URL, the host IP addresses and the image are left out.
 */
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"

#include "base/core/TVKLocalized.h"
#include "devicekit/url/VKURL.h"
#include "discovery/images/TVKImageLoadingNetworkInfo.h"
#include "discovery/printer/TVKPrinterSetupWarning.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "printqueues/queue/TVKPrinterQueue.h"

namespace pravon {

namespace {

// Archive keys, in the order they are written.
const QString NotPublishedBaseURLKey = QStringLiteral("baseURL");
const QString NotPublishedModelNameKey = QStringLiteral("modelName");
const QString NotPublishedSerialNumberKey = QStringLiteral("serialNumber");
const QString NotPublishedDeviceIdentifierKey = QStringLiteral("deviceIdentifier");
const QString NotPublishedImageURLKey = QStringLiteral("imageURL");
const QString NotPublishedLocationDetailsKey = QStringLiteral("locationDetails");
const QString NotPublishedScanManifestKey = QStringLiteral("scanManifestDeclared");
const QString NotPublishedModelDescriptionKey = QStringLiteral("modelDescription");


// The maker's scanner-only product lines.
bool isScannerOnlyModelName(const QString &modelName) {
    // The name is lowered before a substring search, so any entry added here must be written in
    // lower case or it will never match.
    const QString lower = modelName.toLower();
    return lower.contains(QLatin1String("skivorn")) || lower.contains(QLatin1String("tarrow belvine"));
}

} // namespace

TVKNotPublishedPrinter::TVKNotPublishedPrinter(QSet<QString> hostIPAddresses)
    : hostIPAddresses_(std::move(hostIPAddresses)) {}

// The loader must not keep a delegate pointer to a destroyed printer. The condition avoids
// creating the default loader just to unregister from it when no load was ever started.
TVKNotPublishedPrinter::~TVKNotPublishedPrinter() {
    if (imageLoader_ || loadingPrinterImage_.get())
        imageLoader().removeLoadingDelegate(this);
}

// The default loader is fetched on first use and then kept, so loading and removing the delegate
// reach the same loader.
TVKImageLoader &TVKNotPublishedPrinter::imageLoader() {
    if (!imageLoader_)
        imageLoader_ = TVKImageLoader::defaultLoader();
    return *imageLoader_;
}

// Without a base URL this is a null string; the methods that build or match URLs test for an empty
// host and give no result.
QString TVKNotPublishedPrinter::host() const { return baseURL_ ? baseURL_->host() : QString(); }

std::optional<QUrl> TVKNotPublishedPrinter::printerURI() const {
    if (host().isEmpty())
        return std::nullopt;
    return VKURL::URLWithScheme(QStringLiteral("ipp"), host(), QString());
}

// Anything not recognised as scanner-only counts as a printer, including a device whose model name
// is empty.
bool TVKNotPublishedPrinter::isPrintCapable() const { return !isScannerOnlyModelName(modelName_); }

// A scanner-only name is enough even without a declared manifest, so such a device scans but does
// not print, while an ordinary model with a manifest does both.
bool TVKNotPublishedPrinter::isScanCapable() const {
    return scanManifestDeclared_ || isScannerOnlyModelName(modelName_);
}

std::optional<QStringList> TVKNotPublishedPrinter::products() const {
    if (modelName_.isEmpty())
        return std::nullopt;
    return QStringList{modelName_};
}

bool TVKNotPublishedPrinter::respondsTo(OptionalMember member) const {
    return member == OptionalMember::NeedsPrintingProtocolsSupportInfo ||
           member == OptionalMember::SupportedPrintingProtocols;
}

// The queue type has no influence. IPP comes first, chosen by the protocol set or by a known IPP
// URL alone, then Socket, then LPD. A set of Socket and LPD with no IPP URL gives a socket URL; an
// empty set falls back to ipp with no path.
std::optional<QString> TVKNotPublishedPrinter::printSystemURLForQueueType(TVKQueueType) const {
    const QString deviceHost = host();
    if (deviceHost.isEmpty())
        return std::nullopt;
    QString scheme = QStringLiteral("ipp");
    QString path;
    if (supportedPrintingProtocols_.contains(TVKPrintingProtocol::IPP) || IPPURL_) {
        path = IPPURL_ ? IPPURL_->path() : QString();
    } else if (supportedPrintingProtocols_.contains(TVKPrintingProtocol::Socket)) {
        scheme = QStringLiteral("socket");
    } else if (supportedPrintingProtocols_.contains(TVKPrintingProtocol::LPD)) {
        scheme = QStringLiteral("lpd");
    }
    const std::optional<QUrl> url = VKURL::printQueueURLWithScheme(scheme, deviceHost, path);
    if (!url)
        return std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

// The block captures copies of the host strings and not the printer, so it may outlive the
// printer, but it keeps matching the host as it was when the block was made.
TVKQueueMatchingBlock TVKNotPublishedPrinter::queueMatchingBlock() const {
    const QString deviceHost = host();
    bool modified = false;
    // The host may be written differently in a queue URL than on the device; modified tells
    // whether queueForm differs, and only then is it compared as well.
    const QString queueForm = VKURL::printQueueHostFromDeviceHost(deviceHost, false, &modified);
    return [deviceHost, queueForm, modified](const TVKPrinterQueue &queue) {
        if (deviceHost.isEmpty())
            return TVKQueueMatchNone;
        const std::optional<QString> queueHost = VKURL::hostFromURI(queue.deviceURI().value_or(QString()), nullptr);
        if (!queueHost || queueHost->isEmpty())
            return TVKQueueMatchNone;
        if ((modified && queueHost->compare(queueForm, Qt::CaseInsensitive) == 0) ||
            queueHost->compare(deviceHost, Qt::CaseInsensitive) == 0)
            return TVKQueueMatchThisDevice;
        return TVKQueueMatchNone;
    };
}

std::optional<QStringList> TVKNotPublishedPrinter::selectionInstructionsForAddPrinterScreen() const {
    QStringList lines;
    lines.append(localized(QStringLiteral("Select the IP tab and then enter %@ in the Address field."), host()));
    QString title;
    // One title is chosen, looking for IPP, then LPD, then Socket: a set with LPD and Socket names
    // LPD. Only the set counts here, not the IPP URL, and with no match the title stays empty and
    // the general line is used.
    if (supportedPrintingProtocols_.contains(TVKPrintingProtocol::IPP))
        title = localized(TVKTextKey{QStringLiteral("TVKIPPProtocolTitle"), QStringLiteral("Internet Printing Protocol - IPP")});
    else if (supportedPrintingProtocols_.contains(TVKPrintingProtocol::LPD))
        title = localized(TVKTextKey{QStringLiteral("TVKLPDProtocolTitle"), QStringLiteral("Line Printer Daemon - LPD")});
    else if (supportedPrintingProtocols_.contains(TVKPrintingProtocol::Socket))
        title = localized(TVKTextKey{QStringLiteral("TVKPortwellProtocolTitle"), QStringLiteral("QZ Portwell - Socket")});
    if (!title.isEmpty())
        lines.append(localized(QStringLiteral("Choose \"%@\" from the Protocol pop-up menu."), title));
    else
        lines.append(localized(QStringLiteral("Choose a protocol supported by your printer from the Protocol pop-up menu.")));
    return lines;
}

std::optional<QMap<QString, QString>> TVKNotPublishedPrinter::setupWarningInfo() const {
    return TVKPrinterSetupWarning::unsupportedConnectionWarning(TVKPrinterSetupWarning::Origin::TypedAddressPrinter,
                                                                isPrintCapable());
}

// A second call during a load does nothing, so one request is outstanding at a time. Without an
// image URL no load starts and the flag stays false.
void TVKNotPublishedPrinter::startLoadPrinterImage() {
    if (loadingPrinterImage_.get() || !imageURL_)
        return;
    loadingPrinterImage_.set(true);
    // A loader that answers from its cache calls back before this returns, clearing the flag.
    imageLoader().loadImageForModelName(modelName_, modelDescription_,
                                        TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(imageURL_), this);
}

// The delegate is removed before the flag is cleared, so observers told that loading ended find
// the printer already unregistered.
void TVKNotPublishedPrinter::cancelLoadPrinterImage() {
    imageLoader().removeLoadingDelegate(this);
    loadingPrinterImage_.set(false);
}

void TVKNotPublishedPrinter::imageLoaderDidFinishLoadingImage(TVKImageLoader &, const QImage &image,
                                                              const QString &modelName) {
    // An answer for another model name is ignored and leaves the loading flag as it is.
    if (modelName != modelName_)
        return;
    loadingPrinterImage_.set(false);
    // A null image means the load gave nothing: loading has ended, but an image set earlier is
    // kept.
    if (!image.isNull())
        printerImage_.set(image);
}

// The observer is told that something changed but not the new value. onChange must hold a
// callable, since calling an empty std::function throws.
Observation TVKNotPublishedPrinter::observePrinterImage(std::function<void()> onChange) {
    return printerImage_.observe([onChange](const PropertyChange<QImage> &) { onChange(); });
}

Observation TVKNotPublishedPrinter::observeLoadingPrinterImage(std::function<void()> onChange) {
    return loadingPrinterImage_.observe([onChange](const PropertyChange<bool> &) { onChange(); });
}

// decode reads the same key constants, so changing a key's text loses that field from existing
// archives. The URLs are written only when set, the strings even when empty.
void TVKNotPublishedPrinter::encodeWithCoder(KeyedArchiver &coder) const {
    if (baseURL_)
        coder.encodeUrl(NotPublishedBaseURLKey, *baseURL_);
    coder.encodeString(NotPublishedModelNameKey, modelName_);
    coder.encodeString(NotPublishedSerialNumberKey, serialNumber_);
    coder.encodeString(NotPublishedDeviceIdentifierKey, deviceIdentifier_);
    if (imageURL_)
        coder.encodeUrl(NotPublishedImageURLKey, *imageURL_);
    coder.encodeString(NotPublishedLocationDetailsKey, locationDetails_);
    coder.encodeBool(NotPublishedScanManifestKey, scanManifestDeclared_);
    coder.encodeString(NotPublishedModelDescriptionKey, modelDescription_);
}

std::shared_ptr<TVKNotPublishedPrinter> TVKNotPublishedPrinter::decode(KeyedUnarchiver &coder) {
    auto printer = std::make_shared<TVKNotPublishedPrinter>();
    if (coder.containsValue(NotPublishedBaseURLKey)) {
        const QUrl url = coder.decodeUrl(NotPublishedBaseURLKey);
        // An invalid or empty URL is treated like a missing one, so baseURL_ stays unset and
        // host() is empty, instead of holding a URL that leads nowhere.
        if (url.isValid() && !url.isEmpty())
            printer->baseURL_ = url;
    }
    printer->modelName_ = coder.decodeString(NotPublishedModelNameKey);
    printer->serialNumber_ = coder.decodeString(NotPublishedSerialNumberKey);
    printer->deviceIdentifier_ = coder.decodeString(NotPublishedDeviceIdentifierKey);
    if (coder.containsValue(NotPublishedImageURLKey)) {
        const QUrl url = coder.decodeUrl(NotPublishedImageURLKey);
        if (url.isValid() && !url.isEmpty())
            printer->imageURL_ = url;
    }
    printer->locationDetails_ = coder.decodeString(NotPublishedLocationDetailsKey);
    printer->scanManifestDeclared_ = coder.decodeBool(NotPublishedScanManifestKey);
    printer->modelDescription_ = coder.decodeString(NotPublishedModelDescriptionKey);
    return printer;
}

void TVKNotPublishedPrinter::registerCodingClasses() {
    CodingRegistry::registerClass<TVKNotPublishedPrinter>(ClassName);
}

} // namespace pravon
