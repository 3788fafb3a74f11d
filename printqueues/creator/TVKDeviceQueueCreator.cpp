/*
 * Creates a print queue for one device in two stages that the owner starts separately. The first
 * obtains the PPD and, where the device scans, the scanner's identity; both meet in
 * isAllRequiredDataReady(), and the delegate is told once. The second lists the existing queues,
 * picks a name and hands name, URI and PPD to a creation session. Answers from the provider, the
 * browser and the session count only while the matching member still holds the sender, so emptying
 * a member is enough to ignore it. Failure and success both pass through cancel() before the
 * delegate hears of them.
 */
#include "printqueues/creator/TVKDeviceQueueCreator.h"

#include "base/core/TVKTimer.h"
#include "base/logging/TVKLog.h"
#include "devicekit/url/VKURL.h"
#include "discovery/connection/TVKICDeviceInfo.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "printqueues/inventory/TVKDeviceQueuesLoader.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "printqueues/queue/TVKScannerOnlyQueueURI.h"
#include "printqueues/sessions/TVKDeviceQueueCreationSession.h"

#include <QSysInfo>
#include <chrono>

namespace pravon {

namespace {

// The characters that the queue name of a print-server URI cannot carry.
const QString &queueURIUnsafeCharacters() {
    // A slash would start a new path segment after "/printers/", and "?" or "#" would end the
    // path. The space is not in the set: queueNamesFor() has already turned spaces into
    // underscores.
    static const QString set = QStringLiteral(",\u2019/;?:@&=+$[]{}|\\^'<>#%\"");
    return set;
}

// Expects a to be sanitised already and sanitises only the existing names. An existing
// "front&desk" becomes "front_desk" and so clashes with "Front_Desk".
bool sameQueueNameOnServer(const QString &a, const QStringList &existing) {
    for (const QString &name : existing)
        if (TVKDeviceQueueCreator::printServerQueueName(name).compare(a, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// The starting and finishing methods call shared_from_this(), which throws unless a shared_ptr
// owns the creator, so it cannot live on the stack.
TVKDeviceQueueCreator::TVKDeviceQueueCreator(std::shared_ptr<ITVKPrinter> device,
                                             std::shared_ptr<TVKICDeviceInfo> scannerInfo, TVKQueueType queueType)
    : device_(std::move(device)), queueType_(queueType), scannerInfo_(std::move(scannerInfo)) {}

TVKDeviceQueueCreator::~TVKDeviceQueueCreator() {
    // Fits a destructor because cancel() neither calls the delegate nor needs shared_from_this();
    // the blocks it posts hold the browser or the session, not the creator.
    cancel();
}

bool TVKDeviceQueueCreator::needClientAuthenticationHandling() {
    return TVKDeviceQueueCreationSession::needClientAuthenticationHandling();
}

// Names ----------------------------------------------------------------------------------------

QString TVKDeviceQueueCreator::printServerQueueName(const QString &uniqueQueueName) {
    // Replaces character for character, so the length stays the same: "Lab:A/B" gives "Lab_A_B".
    // Different names can therefore end up equal, which is why clashes are tested on the result.
    QString result;
    result.reserve(uniqueQueueName.size());
    for (const QChar c : uniqueQueueName)
        result.append(queueURIUnsafeCharacters().contains(c) ? QChar(u'_') : c);
    return result;
}

// 631 is the standard IPP port. The name is sanitised here, so callers pass the unique name as it
// is; an empty QUrl comes back when no URL can be built.
QUrl TVKDeviceQueueCreator::printServerURIForQueueName(const QString &uniqueQueueName) {
    return VKURL::URLWithScheme(QStringLiteral("ipp"), QStringLiteral("localhost"), 631,
                                QStringLiteral("/printers/") + printServerQueueName(uniqueQueueName), QString())
        .value_or(QUrl());
}

TVKDeviceQueueCreator::QueueNames TVKDeviceQueueCreator::queueNamesFor(const QString &baseName, bool fax,
                                                                        const QStringList &existingQueues) {
    // The two names grow in step. For the base "Front Desk" a fax queue gives "Front_Desk_Fax" and
    // "Front Desk Fax"; if the server already has "front_desk_fax", the result is
    // "Front_Desk_Fax_2" and "Front Desk Fax 2".
    QString unique = QString(baseName).replace(u' ', u'_');
    QString humanReadable = baseName;
    if (fax) {
        unique += QStringLiteral("_Fax");
        humanReadable += QStringLiteral(" Fax");
    }
    // The print server knows a queue by its sanitised name, whatever the letter case, so a name
    // that differs only there would replace the existing queue.
    if (!sameQueueNameOnServer(printServerQueueName(unique), existingQueues))
        return {unique, humanReadable};
    // Counting starts at 2, as the plain name stands for the first queue. The loop ends because
    // the list of existing names is finite.
    for (qulonglong n = 2;; ++n) {
        // Both values go into one arg() call: with chained calls, a "%1" or "%2" inside the
        // printer's own name would be taken for a place marker.
        const QString candidate = QStringLiteral("%1_%2").arg(unique, QString::number(n));
        if (!sameQueueNameOnServer(printServerQueueName(candidate), existingQueues))
            return {candidate, QStringLiteral("%1 %2").arg(humanReadable, QString::number(n))};
    }
}

bool TVKDeviceQueueCreator::isTypedDevice() const {
    // The devices the user reaches by a typed address are the ones located manually.
    return device_ && device_->locationType() == TVKPrinterLocationTypeManual;
}

QString TVKDeviceQueueCreator::baseQueueName() const {
    if (!device_)
        return {};
    // The typed address is tested first, so it names the queue whatever the queue type. A shared
    // queue goes by its identifier, and other queues go by the readable name.
    if (isTypedDevice())
        return device_->locationDetails();
    if (queueType_ == TVKQueueTypeSharedQueue)
        return device_->identifier();
    return device_->humanReadableName();
}

void TVKDeviceQueueCreator::computeQueueNames() {
    if (isTypedDevice()) {
        // A typed "lab.printer" gives the unique name "lab_printer", while the readable name keeps
        // the dot.
        const QString address = device_->locationDetails();
        // A typed address makes the same queue again: no clash check.
        uniqueQueueName_ = QString(address).replace(u'.', u'_');
        humaneReadableQueueName_ = address.isNull() ? QStringLiteral("") : address;
        return;
    }
    const QueueNames names = queueNamesFor(baseQueueName(), queueType_ == TVKQueueTypeAirPrintFax, existingQueues_);
    uniqueQueueName_ = names.unique;
    humaneReadableQueueName_ = names.humanReadable;
}

// Computed on the first ask and then kept. computeQueueNames() fills both names at once, so the
// pair carries the same number whichever getter comes first. The clash check uses existingQueues_
// as it stands at that moment.
QString TVKDeviceQueueCreator::uniqueQueueName() {
    if (!uniqueQueueName_)
        computeQueueNames();
    return *uniqueQueueName_;
}

QString TVKDeviceQueueCreator::humaneReadableQueueName() {
    if (!humaneReadableQueueName_)
        computeQueueNames();
    return *humaneReadableQueueName_;
}

std::optional<QString> TVKDeviceQueueCreator::scannerDeviceURL() const {
    // A device that also prints gets no such URL, nor does a scanner without an identity;
    // performQueueCreationRequest() then has no device URI to work with.
    if (!device_ || device_->isPrintCapable() || !scannerInfo_ || scannerInfo_->deviceUUID().isEmpty())
        return std::nullopt;
    // One scheme for every scanner-only queue, USB scanners' included: its backend refuses jobs,
    // where a printer's backend (usb, say) would hold a job for ever waiting for a printer.
    return QStringLiteral("%1://%2").arg(TVKScannerOnlyQueueURI::Scheme, scannerIdentityInDeviceURI(scannerInfo_->deviceUUID()));
}

// For example, "net:Desk 1" becomes "net%3ADesk%201". The encoded form is plain ASCII, so
// fromLatin1() loses nothing.
QString TVKDeviceQueueCreator::scannerIdentityInDeviceURI(const QString &scannerIdentity) {
    // The scanner's identity is its scanning-system name ("module:device...", spaces allowed):
    // percent-encoded, so that the URI stays one the print server accepts.
    return QString::fromLatin1(QUrl::toPercentEncoding(scannerIdentity));
}

// Readiness ------------------------------------------------------------------------------------

bool TVKDeviceQueueCreator::needsScannerData() const {
    if (!device_)
        return false;
    // Either source is enough: the device's own word or scanIsSupported_, where an unset value
    // counts as no.
    const bool scan = device_->isScanCapable() || scanIsSupported_.value_or(false);
    const TVKPrinterLocationType location = device_->locationType();
    // Only these two queue types wait for a scanner. Fax, shared and scanner-only queues need just
    // the PPD, as do devices found by WS-Discovery or addressed by hand.
    return scan && location != TVKPrinterLocationTypeWSDiscovery && location != TVKPrinterLocationTypeManual &&
           (queueType_ == TVKQueueTypeMakersDriver || queueType_ == TVKQueueTypeAirPrint);
}

bool TVKDeviceQueueCreator::isAllRequiredDataReady() const {
    if (!PPDContent_)
        return false;
    if (!needsScannerData())
        return true;
    // Identity and module path are needed together, since adjustPPDAndReport() writes both into
    // the PPD. Once the wait has run out, the PPD alone is enough and the queue is made without
    // scanner data.
    const bool scannerKnown =
        scannerInfo_ && !scannerInfo_->deviceUUID().isEmpty() && !scannerInfo_->deviceModulePath().isEmpty();
    return scannerKnown || ICDeviceDiscoveringTimeoutDidExpire_;
}

// Obtaining the information ----------------------------------------------------------------

void TVKDeviceQueueCreator::startObtainRequiredInformationForQueueCreation() {
    // The flag stays set after the information has been reported, until an error, completion or
    // cancel() clears it, so a second call in between does nothing.
    if (queueCreationInProgress_)
        return;
    // Any of the workers below may answer at once, and the owner may drop this creator then.
    const std::shared_ptr<TVKDeviceQueueCreator> keep = shared_from_this();
    TVKLog(LogLevel::Info, "[TVKDeviceQueueCreator] - Creating queue for: %@", device_ ? device_->modelName() : QString());
    queueCreationInProgress_ = true;
    informationReported_ = false;
    // A PPD already held, for instance from an attempt that failed later on, is used again and no
    // provider is made.
    const bool held = PPDContent_.has_value();
    if (!held) {
        PPDProvider_ = std::make_shared<TVKDeviceQueuePPDProvider>(device_, queueType_, scannerInfo_);
        if (PPDsFetcherFactory_)
            PPDProvider_->setFetcherFactory(PPDsFetcherFactory_);
        PPDProvider_->setDelegate(this);
    }
    const bool scanner = needsScannerData();
    const bool scannerKnown =
        scannerInfo_ && !scannerInfo_->deviceUUID().isEmpty() && !scannerInfo_->deviceModulePath().isEmpty();
    if (scanner && !scannerKnown) {
        ICDeviceBrowser_ = ICDeviceBrowserFactory_ ? ICDeviceBrowserFactory_(device_) : TVKICDeviceBrowser::make(device_);
        if (ICDeviceBrowser_)
            ICDeviceBrowser_->setDelegate(this);
    }
    setProgressState(scanner ? PreparingQueueData | ObtainingPPD | ResolvingScanner
                             : PreparingQueueData | ObtainingPPD);
    // Started only once the state is set: any of them may answer at once. Every way in which
    // the PPD arrives tests whether all is ready, so a scanner known before needs no test here.
    if (const std::shared_ptr<TVKICDeviceBrowser> browser = ICDeviceBrowser_)
        browser->start();
    // The members are read again because the delegate, told of the new state above, may have
    // called cancel(). An empty PPDProvider_ then starts nothing, and with a held PPD
    // adjustPPDAndReport() stops at the cleared progress flag.
    if (held) {
        processPPDContent();
    } else if (const std::shared_ptr<TVKDeviceQueuePPDProvider> provider = PPDProvider_) {
        provider->startObtainingPPD();
    }
}

void TVKDeviceQueueCreator::deviceQueuePPDProviderDidObtainPPDContent(TVKDeviceQueuePPDProvider &provider,
                                                                      const std::optional<QString> &PPDContent,
                                                                      const std::optional<Error> &error) {
    // An answer from a provider that has been replaced or dropped is ignored.
    if (&provider != PPDProvider_.get())
        return;
    // Kept for the rest of this call, whose caller is the provider.
    const std::shared_ptr<TVKDeviceQueuePPDProvider> keep = PPDProvider_;
    PPDContent_ = PPDContent;
    PPDProvider_->setDelegate(nullptr);
    PPDProvider_->cancel();
    PPDProvider_.reset();
    setProgressState(0);
    if (!PPDContent || error) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueueCreator] - No proper PPDs available");
        // This code stays when there is no PPD and no error, or when the error has another domain.
        // The provider's own codes are translated below, one not listed there becoming
        // DataNotReady, and the original error travels along as the underlying one.
        int code = PPDUnavailable;
        if (error && error->domain == TVKDeviceQueuePPDProvider::ErrorDomain) {
            switch (error->code) {
            case TVKDeviceQueuePPDProvider::NoPPD:
            case TVKDeviceQueuePPDProvider::ToolNotExecutable:
                code = NoUsablePPD;
                break;
            case TVKDeviceQueuePPDProvider::ToolFailed:
                code = AutoSetupToolFailed;
                break;
            case TVKDeviceQueuePPDProvider::PrintServerFailed:
                code = PrintServerFailed;
                break;
            default:
                code = DataNotReady;
                break;
            }
        }
        // A text that came with an error is not used.
        PPDContent_.reset();
        reportErrorWithCode(code, error);
        return;
    }
    processPPDContent();
}

void TVKDeviceQueueCreator::processPPDContent() {
    if (isAllRequiredDataReady()) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueueCreator] - All data obtained, performing request");
        adjustPPDAndReport();
        return;
    }
    TVKLog(LogLevel::Info, "[TVKDeviceQueueCreator] - PPD is obtained, waiting for ICDevice");
    // The wait is counted from the arrival of the PPD, not from the start of browsing. A timer
    // already running, such as the one that holds an AirScan candidate, is left to finish.
    if (!ICDeviceBrowserTimer_ && ICDeviceBrowser_) {
        scheduleWaitTimer(ICDeviceDiscoveringTimeout_, std::nullopt);
        ICDeviceDiscoveringTimeoutDidExpire_ = false;
    }
}

void TVKDeviceQueueCreator::scheduleWaitTimer(Seconds delay, const std::optional<ScannerDevice> &candidate) {
    // One timer serves both waits, so a new wait replaces the old one. The candidate is the
    // scanner to use when time runs out; without one, the queue goes ahead without a scanner.
    if (ICDeviceBrowserTimer_)
        ICDeviceBrowserTimer_->cancel();
    ICDeviceBrowserTimer_ = TVKTimer::make();
    ICDeviceBrowserTimer_->setRunLoop(RunLoop::current());
    const std::weak_ptr<TVKDeviceQueueCreator> weak = weak_from_this();
    // The block compares its own timer with the current one, so a block from a replaced timer does
    // nothing. Both references are weak: a strong one to the timer would let the timer's block
    // keep the timer alive.
    const std::weak_ptr<ITVKTimer> timer = ICDeviceBrowserTimer_;
    ICDeviceBrowserTimer_->dispatchAfter(delay, [weak, timer, candidate] {
        const std::shared_ptr<TVKDeviceQueueCreator> self = weak.lock();
        if (self && self->ICDeviceBrowserTimer_ && self->ICDeviceBrowserTimer_ == timer.lock())
            self->ICDeviceBrowserTimerDidFire(candidate);
    });
}

void TVKDeviceQueueCreator::deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &browser,
                                                                  const ScannerDevice &device) {
    if (&browser != ICDeviceBrowser_.get())
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceQueueCreator] - QZ ICDevice is resolved");
    // A device without a name or module cannot complete the data. Browser and timer are left
    // running, so a later device or the timeout can still end the wait.
    if (device.name().isEmpty() || device.module.isEmpty()) {
        TVKLog(LogLevel::Warning, "[TVKDeviceQueueCreator] - Incorrect ICDevice UUID or module path, continue browsing");
        return;
    }
    takeScanner(device);
    // The wait timer goes together with the browser; firing later, it would clear the scanner just
    // taken.
    stopResolvingICDevice();
    adjustPPDAndReportIfReady();
}

void TVKDeviceQueueCreator::deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &browser,
                                                                       const ScannerDevice &device) {
    if (&browser != ICDeviceBrowser_.get())
        return;
    TVKLog(LogLevel::Error, "[TVKDeviceQueueCreator] - AirScan ICDevice is resolved");
    if (device.name().isEmpty() || device.module.isEmpty()) {
        TVKLog(LogLevel::Warning, "[TVKDeviceQueueCreator] - Incorrect ICDevice UUID or module path, continue browsing");
        return;
    }
    // Other queue types take the AirScan device at once. For the maker's driver it only becomes
    // the timer's candidate: a QZ device that arrives in time wins and stops the timer, otherwise
    // the timer fires and the candidate is used. Another AirScan report restarts the wait with the
    // newer device.
    if (queueType_ != TVKQueueTypeMakersDriver) {
        takeScanner(device);
        adjustPPDAndReportIfReady();
        return;
    }
    // The maker's driver prefers the maker's scanner: it has a while to appear.
    scheduleWaitTimer(airScanCandidateTimeout_, device);
    ICDeviceDiscoveringTimeoutDidExpire_ = false;
}

void TVKDeviceQueueCreator::ICDeviceBrowserTimerDidFire(const std::optional<ScannerDevice> &candidate) {
    stopResolvingICDevice();
    if (candidate && !candidate->name().isEmpty() && !candidate->module.isEmpty()) {
        TVKLog(LogLevel::Warning, "[TVKDeviceQueueCreator] - No QZ ICDevice found, Proceed with AirScan");
        scannerInfo_ = TVKICDeviceInfo::infoWithICDevice(*candidate);
        setProgressState(0);
    } else {
        // With this flag set, isAllRequiredDataReady() asks only for the PPD. If the PPD is still
        // on its way, nothing is reported now and its arrival completes the data.
        ICDeviceDiscoveringTimeoutDidExpire_ = true;
        TVKLog(LogLevel::Error, "[TVKDeviceQueueCreator] - ICDevice resolve timeout");
        setProgressState(0);
        scannerInfo_.reset();
    }
    adjustPPDAndReportIfReady();
}

void TVKDeviceQueueCreator::takeScanner(const ScannerDevice &device) {
    setProgressState(0);
    scannerInfo_ = TVKICDeviceInfo::infoWithICDevice(device);
    ICDeviceDiscoveringTimeoutDidExpire_ = false;
}

void TVKDeviceQueueCreator::stopResolvingICDevice() {
    // The delegate is cleared at once, so what the browser finds during the 200 ms before it stops
    // no longer reaches the creator. The posted block keeps the browser alive until then.
    if (std::shared_ptr<TVKICDeviceBrowser> browser = std::move(ICDeviceBrowser_)) {
        ICDeviceBrowser_.reset();
        browser->setDelegate(nullptr);
        // Stopped a moment later: the browser may be the caller of this very call.
        DispatchQueue::main()->after(std::chrono::milliseconds(200), [browser] { browser->stop(); });
    }
    if (ICDeviceBrowserTimer_) {
        ICDeviceBrowserTimer_->cancel();
        ICDeviceBrowserTimer_.reset();
    }
}

void TVKDeviceQueueCreator::adjustPPDAndReportIfReady() {
    if (isAllRequiredDataReady())
        adjustPPDAndReport();
}

void TVKDeviceQueueCreator::adjustPPDAndReport() {
    // The PPD is changed only when the device scans and the scanner is fully known; otherwise it
    // goes to the print server as obtained.
    const bool scan = device_ && (device_->isScanCapable() || scanIsSupported_.value_or(false));
    if (scan && scannerInfo_ && !scannerInfo_->deviceUUID().isEmpty() && !scannerInfo_->deviceModulePath().isEmpty())
        PPDContent_ = TVKPPDParser::addjustPPDContent(PPDContent_, scannerInfo_->deviceUUID(),
                                                     scannerInfo_->deviceModulePath());
    // One answer per first call: a scanner result after it only updates the PPD.
    if (informationReported_ || !queueCreationInProgress_)
        return;
    // Set before the delegate is called, so that a scanner result arriving from inside that call
    // cannot cause a second report.
    informationReported_ = true;
    const std::shared_ptr<TVKDeviceQueueCreator> keep = shared_from_this();
    std::optional<Error> error;
    // Both callers have tested this, but PPDContent_ may have been replaced above, so it is tested
    // again before success is reported.
    if (!isAllRequiredDataReady()) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueueCreator] - Some required data is not ready");
        error = Error(ErrorDomain, DataNotReady);
    }
    if (delegate_)
        delegate_->deviceQueueCreatorDidObtainRequeredInformationWithError(*this, error);
}

// Creating the queue -------------------------------------------------------------------------

void TVKDeviceQueueCreator::startQueueCreation() {
    // The PPD must be in, and the scanner known or given up where one is needed. Otherwise the
    // attempt ends at once with DataNotReady, through the same delegate call as other failures.
    if (!isAllRequiredDataReady()) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueueCreator] - Some required data is not ready");
        reportErrorWithCode(DataNotReady);
        return;
    }
    queueCreationInProgress_ = true;
    existingQueues_.clear();
    // queuesLoaded() tests only that some loader is present and cannot tell one from another, so
    // the earlier one is cancelled before it is replaced.
    if (deviceQueuesLoader_)
        deviceQueuesLoader_->cancelQueuesLoading();
    // The creator owns the loader, so a strong reference in the completion would keep both alive
    // in a circle.
    const std::weak_ptr<TVKDeviceQueueCreator> weak = weak_from_this();
    deviceQueuesLoader_ = TVKDeviceQueuesLoader::loaderWithCompletionBlock(
        [weak](const QStringList &names, const std::optional<Error> &error) {
            if (const std::shared_ptr<TVKDeviceQueueCreator> self = weak.lock())
                self->queuesLoaded(names, error);
        });
    deviceQueuesLoader_->scheduleQueuesLoading();
}

void TVKDeviceQueueCreator::queuesLoaded(const QStringList &names, const std::optional<Error> &error) {
    // After cancel() the member is empty, and a late list must not start a creation.
    if (!deviceQueuesLoader_)
        return;
    // The loader may be the caller: it goes when this call is over.
    const std::shared_ptr<TVKDeviceQueuesLoader> keep = std::move(deviceQueuesLoader_);
    deviceQueuesLoader_.reset();
    keep->cancelQueuesLoading();
    setProgressState(0);
    // A typed address names its queue without the list (no clash check): a listing error does
    // not concern it.
    if (error && isTypedDevice()) {
        existingQueues_.clear();
        performQueueCreationRequest();
        return;
    }
    // Without the list no name can be known to be free: creating under a guessed name could
    // change an existing queue of that name.
    if (error) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueueCreator] - Listing the existing queues failed: %@", error->toString());
        reportErrorWithCode(SessionFailed, error);
        return;
    }
    existingQueues_ = names;
    performQueueCreationRequest();
}

void TVKDeviceQueueCreator::performQueueCreationRequest() {
    std::optional<QString> deviceURI;
    if (queueType_ == TVKQueueTypeScannerOnly)
        deviceURI = scannerDeviceURL();
    else if (device_)
        deviceURI = device_->printSystemURLForQueueType(queueType_);
    // A URI implies a device, as both branches above need one to give it; device_ can therefore be
    // used below without a test. The location is the device's own for a shared queue, this
    // computer's name for a USB device and empty otherwise.
    if (deviceURI) {
        QString location = QStringLiteral("");
        if (queueType_ == TVKQueueTypeSharedQueue)
            location = device_->locationDetails();
        else if (device_->locationType() == TVKPrinterLocationTypeUSB)
            location = QSysInfo::machineHostName();
        queueCreationSession_ = TVKDeviceQueueCreationSession::sessionWithQueueName(
            humaneReadableQueueName(), printServerURIForQueueName(uniqueQueueName()), *deviceURI,
            PPDContent_.value_or(QString()).toUtf8(), location);
    }
    // Reached when there was no device URI or no session could be made; there is no underlying
    // error to pass on.
    if (!queueCreationSession_) {
        reportErrorWithCode(SessionFailed);
        return;
    }
    setProgressState(RequestingPrintServer);
    // Set before the start so that a session that finishes at once is still heard.
    queueCreationSession_->setDelegate(this);
    queueCreationSession_->start();
}

void TVKDeviceQueueCreator::sessionDidFinishWithError(TVKDeviceQueueCreationSession &session,
                                                      const std::optional<Error> &error) {
    if (&session != queueCreationSession_.get())
        return;
    if (error)
        reportErrorWithCode(SessionFailed, error);
    else
        complete();
}

void TVKDeviceQueueCreator::sessionDidReceiveAuthenticationChallenge(TVKDeviceQueueCreationSession &session) {
    if (&session != queueCreationSession_.get())
        return;
    // The owner answers with continueWithUsername(), which does nothing once the session is gone.
    if (delegate_)
        delegate_->deviceQueueCreatorDidReceiveAuthenticationChallenge(*this);
}

void TVKDeviceQueueCreator::continueWithUsername(const QString &username, const QString &password) {
    if (queueCreationSession_)
        queueCreationSession_->continueWithUsername(username, password);
}

// Finishing ----------------------------------------------------------------------------------

void TVKDeviceQueueCreator::reportErrorWithCode(int code, const std::optional<Error> &underlyingError) {
    // The delegate may release the creator from within its call, so this reference keeps it alive
    // to the end of the method.
    const std::shared_ptr<TVKDeviceQueueCreator> keep = shared_from_this();
    queueCreationInProgress_ = false;
    // The data gathered stay valid for another attempt (the owner may start the creation again):
    // a scanner wait that ran out stays run out.
    const bool expired = ICDeviceDiscoveringTimeoutDidExpire_;
    cancel();
    ICDeviceDiscoveringTimeoutDidExpire_ = expired;
    setProgressState(0);
    Error error(ErrorDomain, code);
    if (underlyingError)
        error.setUnderlyingError(*underlyingError);
    if (delegate_)
        delegate_->deviceQueueCreatorDidFinishWithError(*this, error);
}

void TVKDeviceQueueCreator::complete() {
    const std::shared_ptr<TVKDeviceQueueCreator> keep = shared_from_this();
    // Everything is dropped before the delegate is told, so it may start again from inside the
    // call. Unlike after an error, an expired scanner wait is forgotten here.
    cancel();
    queueCreationInProgress_ = false;
    setProgressState(0);
    if (delegate_)
        delegate_->deviceQueueCreatorDidFinishWithError(*this, std::nullopt);
}

void TVKDeviceQueueCreator::cancel() {
    // Each helper is moved out of its member before it is cancelled, so a callback made meanwhile
    // finds nothing to act on. The PPD, the scanner information and the progress state are kept,
    // and the delegate is not called.
    if (std::shared_ptr<TVKDeviceQueuePPDProvider> provider = std::move(PPDProvider_)) {
        PPDProvider_.reset();
        provider->setDelegate(nullptr);
        provider->cancel();
    }
    stopResolvingICDevice();
    ICDeviceDiscoveringTimeoutDidExpire_ = false;
    if (std::shared_ptr<TVKDeviceQueuesLoader> loader = std::move(deviceQueuesLoader_)) {
        deviceQueuesLoader_.reset();
        loader->cancelQueuesLoading();
    }
    if (std::shared_ptr<TVKDeviceQueueCreationSession> session = std::move(queueCreationSession_)) {
        queueCreationSession_.reset();
        // The member is already empty, so an end reported from inside this cancel() fails the
        // comparison in sessionDidFinishWithError() and is ignored.
        session->cancel();
        session->setDelegate(nullptr);
        // The session may be the caller of this very call: it goes when the loop turns.
        RunLoop::current()->perform([session] {});
    }
    queueCreationInProgress_ = false;
}

void TVKDeviceQueueCreator::setProgressState(std::int64_t state) {
    // Only changes are reported. Several paths set 0 more than once, as when queuesLoaded() does
    // so before reportErrorWithCode() does it again, and the delegate hears of it at most once.
    if (state == progressState_)
        return;
    progressState_ = state;
    if (delegate_)
        delegate_->deviceQueueCreatorDidChangeProgressState(*this);
}

} // namespace pravon
