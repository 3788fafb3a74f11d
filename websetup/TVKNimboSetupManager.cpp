/*
 * Takes one printer from plug-in start to shutdown. The factory fills the task host before it
 * calls startSetup, so the session finds its attributes from the first moment; later stages then
 * exchange data through that host and through facts recorded on the manager. Some decisions are
 * made once and kept, so order matters: the installed flag and the queue URL have to be recorded
 * before completeSoftwareInstallation() and localSetupTask() are first called. Blocks given to
 * fetchers, sessions and screens hold the manager weakly and do nothing once it is gone.
 */
#include "websetup/TVKNimboSetupManager.h"

#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "software/components/TVKVersionComparison.h"
#include "websetup/TVKLocalSetupTask.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QStringDecoder>

namespace pravon {

namespace {

// A URL as device-URI text: fully encoded, so that the text names the same resource.
QString deviceURI(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }

// The highest version among the essential components, a component installed at a newer version
// than listed counting with its installed version.
QString highestEssentialVersion(const QList<TVKSoftwareComponent> &components) {
    // Stays null when no component is essential, which callers test with isEmpty(). Example:
    // essentials listed at 5.1 (up to date, installed 5.3) and at 5.2 give 5.3.
    QString highest;
    for (const TVKSoftwareComponent &component : components) {
        if (!component.isEssentialSoftware())
            continue;
        QString version = component.version();
        // The installed version replaces the listed one only if it is strictly newer and the state
        // is UpToDate; in other states the listed version counts.
        if (component.state() == TVKComponentState::UpToDate && !component.installedVersion().isNull() &&
            TVKVersionComparison::compareVersion(version, component.installedVersion()) == -1)
            version = component.installedVersion();
        if (TVKVersionComparison::compareVersion(highest, version) == -1)
            highest = version;
    }
    return highest;
}

} // namespace

std::shared_ptr<TVKSetupTaskHost>
TVKNimboSetupManager::makeTaskHost(const TVKWebSetupEnvironment &environment) {
    // Both an unset factory and one that returns null lead to the bare host, so callers get a
    // non-null host.
    if (environment.makeTaskHost)
        if (std::shared_ptr<TVKSetupTaskHost> host = environment.makeTaskHost())
            return host;
    return std::make_shared<TVKSetupTaskHost>(TVKSetupTaskHost::Setup{});
}

std::shared_ptr<TVKNimboSetupManager>
TVKNimboSetupManager::setupManagerWithPrinter(const std::shared_ptr<ITVKPrinter> &printer,
                                              const TVKWebSetupEnvironment &environment) {
    if (!printer)
        return nullptr;
    // A missing and an empty URI are refused alike, before any plug-in is loaded.
    const std::optional<QUrl> printerURI = printer->printerURI();
    if (!printerURI || printerURI->isEmpty())
        return nullptr;

    auto loader = std::make_unique<TVKPlugInLoader>(environment.plugInOwners);
    Result<IKytoSetupSequencePlugIn *> plugIn =
        loader->load<IKytoSetupSequencePlugIn>(environment.setupSequencePlugInPath);
    if (!plugIn)
        return nullptr;

    std::shared_ptr<TVKSetupTaskHost> host = makeTaskHost(environment);

    // The order is relied on later: the printer's own URI is first and the alternate, if there is
    // one, last. localSetupTask() falls back to the last entry, so it prefers the alternate.
    QStringList deviceURIs{deviceURI(*printerURI)};
    // The optional member is called only after the printer says that it has it.
    if (printer->respondsTo(ITVKPrinter::OptionalMember::AlternateVeskURI))
        if (const std::optional<QString> alternate = printer->alternateVeskURI();
            alternate && !alternate->isEmpty())
            deviceURIs << *alternate;

    QVariant suppressCountryAndLanguageSetup;
    // An unknown model gives an invalid variant, whose toMap() is empty, so the chain needs no
    // checks between its steps and ends in an invalid value. That value is then not written at
    // all, while a missing model name or serial number is written as an explicit "no value".
    if (!printer->modelName().isEmpty() && environment.deviceExtendedInfo)
        suppressCountryAndLanguageSetup = environment.deviceExtendedInfo()
                                              .value(printer->modelName())
                                              .toMap()
                                              .value(SuppressCountryAndLanguageSetupAttribute);

    // A null text is stored as "not available".
    const auto text = [](const QString &value) { return value.isNull() ? QVariant() : QVariant(value); };
    // Attributes are stored per URI and the session receives all the URIs, so a lookup under
    // either one has to find the same values.
    for (const QString &uri : deviceURIs) {
        host->setDeviceAttribute(text(printer->modelName()), DeviceModelAttribute, uri);
        host->setDeviceAttribute(text(printer->serialNumber()), SerialNumberAttribute, uri);
        if (suppressCountryAndLanguageSetup.isValid())
            host->setDeviceAttribute(suppressCountryAndLanguageSetup,
                                     SuppressCountryAndLanguageSetupAttribute, uri);
    }
    host->setShouldGetPrintingProtocolsSupportInfo(
        printer->respondsTo(ITVKPrinter::OptionalMember::NeedsPrintingProtocolsSupportInfo) &&
        printer->needsPrintingProtocolsSupportInfo());

    std::unique_ptr<INimboSetupSession> session = plugIn.value()->startSetup(deviceURIs, *host);
    if (!session)
        return nullptr;
    // Moving the shared pointer does not move the host itself, so a reference that the session
    // took in startSetup stays valid.
    return std::make_shared<TVKNimboSetupManager>(printer, std::move(session), std::move(host), deviceURIs,
                                                  environment, std::move(loader));
}

// Members are destroyed in reverse order of declaration, so the session goes first, while the host
// it was given and the loader that keeps its plug-in still exist. Keep loader_ and taskHost_
// declared before setupSession_.
TVKNimboSetupManager::TVKNimboSetupManager(std::shared_ptr<ITVKPrinter> printer,
                                           std::unique_ptr<INimboSetupSession> session,
                                           std::shared_ptr<TVKSetupTaskHost> host, QStringList deviceURLs,
                                           TVKWebSetupEnvironment environment,
                                           std::unique_ptr<TVKPlugInLoader> loader)
    : printer_(std::move(printer)), environment_(std::move(environment)), loader_(std::move(loader)),
      taskHost_(std::move(host)), deviceURLs_(std::move(deviceURLs)), setupSession_(std::move(session)) {}

// The scanner service was given a plain pointer to this object as its delegate, so it must be
// detached before the manager goes.
TVKNimboSetupManager::~TVKNimboSetupManager() {
    cancelResolveAdditionalDeviceCapabilities();
    if (PPDsFetcher_)
        PPDsFetcher_->cancel();
}

// The scanner-service check.

void TVKNimboSetupManager::startResolveAdditionalDeviceCapabilities() {
    // A non-null service is the mark of a running check. Either answer clears it, so a later call
    // may start a new check.
    if (printer_->locationType() != TVKPrinterLocationTypeBonjour || printer_->isScanCapable() ||
        scanCapabilitiesService_)
        return;
    std::shared_ptr<IDNSSDBackend> backend = environment_.dnssd ? environment_.dnssd : DNSSDBackend::shared();
    scanCapabilitiesService_ = NetService::make(
        {printer_->identifier(), ScannerServiceType, ScannerServiceDomain}, std::move(backend));
    // The delegate is set before the resolve begins, so that an early answer is not lost.
    scanCapabilitiesService_->setDelegate(this);
    scanCapabilitiesService_->resolveWithTimeout(environment_.scannerServiceResolveTimeout);
}

void TVKNimboSetupManager::cancelResolveAdditionalDeviceCapabilities() {
    if (!scanCapabilitiesService_)
        return;
    // The field is emptied first, so the check already counts as ended while the service stops,
    // and the local pointer keeps the service alive through the two calls. Clearing the delegate
    // before stop() keeps stop() from calling back into the manager.
    const std::shared_ptr<NetService> service = std::move(scanCapabilitiesService_);
    scanCapabilitiesService_.reset();
    service->setDelegate(nullptr);
    service->stop();
}

void TVKNimboSetupManager::netServiceDidResolveAddress(NetService &) {
    cancelResolveAdditionalDeviceCapabilities();
    for (const QString &uri : deviceURLs_)
        taskHost_->setDeviceAttribute(true, SupportsScanningAttribute, uri);
}

// A failed resolve writes nothing: the scanning attribute stays as it was and does not become
// false.
void TVKNimboSetupManager::netServiceDidNotResolve(NetService &, const QVariantMap &) {
    cancelResolveAdditionalDeviceCapabilities();
}

// The software task.

void TVKNimboSetupManager::startSetupDeviceSoftware(std::unique_ptr<IKytoTaskController> taskController) {
    // The old task is cancelled before its controller is replaced. A null controller therefore
    // just cancels and leaves the started flag false.
    cancelSetupDeviceSoftware();
    setupSoftwareTaskController_ = std::move(taskController);
    if (!setupSoftwareTaskController_)
        return;
    setupSoftwareStarted_ = true;
    setupSoftwareTaskController_->startTask(nullptr, nullptr);
}

// Ends the task as abandoned, where completeSetupDeviceSoftware() ends it as finished. Both drop
// the controller, so whichever comes first decides and the other then does nothing.
void TVKNimboSetupManager::cancelSetupDeviceSoftware() {
    if (setupSoftwareStarted_ && setupSoftwareTaskController_) {
        setupSoftwareTaskController_->cancelTask();
        setupSoftwareStarted_ = false;
    }
    setupSoftwareTaskController_.reset();
}

void TVKNimboSetupManager::completeSetupDeviceSoftware() {
    if (setupSoftwareStarted_ && setupSoftwareTaskController_) {
        setupSoftwareTaskController_->finishTask();
        setupSoftwareStarted_ = false;
    }
    setupSoftwareTaskController_.reset();
}

// Online setup.

void TVKNimboSetupManager::skipOnlineSetup(bool offline) {
    setupSession_->skipOnlineSetup(offline);
    // Only the offline path starts the utility check here; otherwise
    // completeSoftwareInstallation() has to be called separately.
    if (offline)
        completeSoftwareInstallation();
}

// The lists are not added up: two URIs with 3 commands each give 3, not 6. A missing attribute
// converts to an empty list and is passed over.
unsigned TVKNimboSetupManager::completedNimboTasksCount() const {
    for (const QString &uri : setupSession_->deviceURIs()) {
        const QVariant commands = taskHost_->deviceAttributeForName(RequestedSetupCommandsAttribute, uri);
        const qsizetype count = commands.toList().size();
        if (count > 0)
            return unsigned(count);
    }
    return 0;
}

TVKSetupCompletionStep TVKNimboSetupManager::makeControllerForSetupCompletion(bool setupComplete) {
    TVKSetupCompletionStep step;
    if (setupSession_ && setupSession_->isSetupCompleted()) {
        step.kind = TVKSetupCompletionStep::Kind::Finish;
        step.setupIsComplete = setupComplete;
        step.softwareIsInstalled = QZSoftwareInstalled_;
        step.launchUtility = !isPrinterKytoCapable();
        step.URLsToOpen = setupSession_->requestedURLsToOpen();
        step.printerURL = updatedPrinterURL_;
        step.queueName = printerQueueName_;
        return step;
    }
    // The session still has work, so setupComplete is not used here and the finish-screen fields
    // keep their defaults.
    step.kind = TVKSetupCompletionStep::Kind::NextOnlineTask;
    step.startupBlock = [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->completeSetupDeviceSoftware();
    };
    return step;
}

// Has an effect on the local setup task only before localSetupTask() is first called, because that
// choice is kept. A nullopt URI brings back the fallback to the last device URI.
void TVKNimboSetupManager::updatePrinterURL(const std::optional<QString> &deviceURI,
                                            const QString &queueName) {
    updatedPrinterURL_ = deviceURI;
    printerQueueName_ = queueName;
}

QString TVKNimboSetupManager::QZUtilityPath() {
    // The parts are joined without a separator, so a slash between them has to come from
    // QZDriverFolder().
    return TVKPPDParser::QZDriverFolder() + QStringLiteral("Utilities/QZ Utility");
}

void TVKNimboSetupManager::completeSoftwareInstallation() {
    // Without the software the answer is false at once, and later calls keep it, so the installed
    // flag must be set before the first call.
    if (!QZSoftwareInstalled_) {
        QZUtilityIsSupported_ = false;
        return;
    }
    // The optional is tested for having an answer, not for the answer being true. Without a
    // fetcher factory it stays unset.
    if (PPDsFetcher_ || QZUtilityIsSupported_ || !environment_.makePPDsFetcher)
        return;
    PPDsFetcher_ = environment_.makePPDsFetcher(printer_->products().value_or(QStringList{}));
    if (!PPDsFetcher_)
        return;
    // The fetcher answers on a later turn of the run loop, or at once when it has its result.
    const std::shared_ptr<ITVKPPDsFetcher> fetcher = PPDsFetcher_;
    // If the block runs at once, PPDsFetched() clears PPDsFetcher_ while this call is still
    // running; the local copy keeps the fetcher alive until it returns.
    fetcher->startFetchingWithCompletionBlock(
        [weak = weak_from_this()](const std::optional<QList<QByteArray>> &PPDs) {
            if (auto self = weak.lock())
                self->PPDsFetched(PPDs);
        });
}

void TVKNimboSetupManager::PPDsFetched(const std::optional<QList<QByteArray>> &PPDs) {
    PPDsFetcher_.reset();
    bool supported = false;
    for (const QByteArray &data : PPDs.value_or(QList<QByteArray>{})) {
        // A PPD that is not valid UTF-8 counts as one without the utility.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() is lazy: the conversion to QString does the decoding and sets the error state.
        // With auto here, hasError() would be asked too early.
        const QString text = decoder.decode(data);
        if (decoder.hasError())
            continue;
        if (TVKPPDParser(text).QZUtilityPath() == QZUtilityPath()) {
            supported = true;
            break;
        }
    }
    // Written only after the loop, so "unset" means that the answer is still open. A fetch without
    // a result counts as an empty list and gives false.
    QZUtilityIsSupported_ = supported;
}

// The local setup task.

std::shared_ptr<TVKLocalSetupTask>
TVKNimboSetupManager::makeLocalSetupTaskWithDeviceURIs(const QStringList &deviceURIs,
                                                       const std::shared_ptr<TVKSetupTaskHost> &host,
                                                       bool deviceIsKytoCapable) const {
    return TVKLocalSetupTask::taskWithDeviceURIs(
        deviceURIs, host, deviceIsKytoCapable,
        {environment_.localSetupTaskPlugInPath, environment_.plugInOwners, environment_.presentationStyle});
}

std::shared_ptr<TVKLocalSetupTask> TVKNimboSetupManager::localSetupTask() {
    if (!localSetupTask_) {
        std::shared_ptr<TVKLocalSetupTask> task;
        if (QZSoftwareInstalled_) {
            const std::optional<QString> uri =
                updatedPrinterURL_
                    ? updatedPrinterURL_
                    : (deviceURLs_.isEmpty() ? std::nullopt : std::optional<QString>(deviceURLs_.last()));
            // With a count above 0 the online setup was asked for something, so these attributes
            // are left to it. The empty values are written before the task is made.
            if (completedNimboTasksCount() == 0 && uri) {
                // The online setup asked for nothing: a plug-in waiting for these hears at once
                // that they have no value, instead of waiting for the online setup.
                for (const QString &name : LocalTaskAsyncDeviceAttributes)
                    taskHost_->setDeviceAttribute(QVariant(), name, *uri);
                taskHost_->setAttribute(QVariant(), HostPostalCodeAttribute);
            }
            if (uri)
                task = makeLocalSetupTaskWithDeviceURIs({*uri}, taskHost_, isPrinterKytoCapable());
        }
        // Storing even a null task gives the optional a value, which is what stops a second
        // decision.
        localSetupTask_ = task;
    }
    // Runs on each call, not just the first, so components added in between are taken over too.
    markInstalledComponentsAsLoaded();
    return *localSetupTask_;
}

// Components.

QList<TVKSoftwareComponent> &TVKNimboSetupManager::loadedComponents() {
    // One list for the whole process, shared by all managers and handed out for writing.
    static QList<TVKSoftwareComponent> components;
    return components;
}

void TVKNimboSetupManager::addInstalledComponents(const QList<TVKSoftwareComponent> &components) {
    if (components.isEmpty())
        return;
    // Merges into the list, where setInstalledComponents() replaces it.
    installedComponents_ = TVKSoftwareComponent::mergeComponents(installedComponents_, components);
}

void TVKNimboSetupManager::markInstalledComponentsAsLoaded() {
    loadedComponents() = TVKSoftwareComponent::mergeComponents(loadedComponents(), installedComponents_);
}

bool TVKNimboSetupManager::areEssentialComponentsLoaded() {
    const QList<TVKSoftwareComponent> &loaded = loadedComponents();
    return std::any_of(loaded.cbegin(), loaded.cend(),
                       [](const TVKSoftwareComponent &c) { return c.isEssentialSoftware(); });
}

bool TVKNimboSetupManager::isEssentialSoftwareUpdatedWithComponents(
    const QList<TVKSoftwareComponent> &components) {
    if (loadedComponents().isEmpty() || components.isEmpty())
        return false;
    const QString loaded = highestEssentialVersion(loadedComponents());
    if (loaded.isEmpty())
        return false;
    const QString available = highestEssentialVersion(components);
    if (available.isEmpty())
        return false;
    TVKLog(LogLevel::Info, "[TVKNimboSetupManager] - Loaded version of essentials: %@, available: %@", loaded,
           available);
    return TVKVersionComparison::compareVersion(loaded, available) == -1;
}

// Shutdown.

void TVKNimboSetupManager::shutDown() {
    if (localSetupTask_ && *localSetupTask_) {
        const std::shared_ptr<TVKLocalSetupTask> &task = *localSetupTask_;
        // A task that has a controller and whose local setup is not completed is left alone here,
        // and the wait below then counts it only if its shutdown is already in progress.
        if (!task->taskController() || localSetupCompleted_)
            task->shutDown();
    }
    setupSession_->shutDown();
}

void TVKNimboSetupManager::waitForShuttingDownWithCompletion(std::function<void()> completion) {
    if (!completion)
        return;
    // The block is kept in the manager, not in partDone, so the session holds just a weak pointer
    // and the counter.
    shutdownCompletionHandlers_.push_back(std::move(completion));
    auto pending = std::make_shared<int>(1);
    const auto partDone = [weak = weak_from_this(), pending] {
        if (--*pending == 0)
            if (auto self = weak.lock())
                self->handleShutdownCompletion();
    };
    // The count starts at 1 for the session and is raised before the local task is asked, so an
    // immediate answer cannot reach 0 early: 2, then 1, then 0 when the session answers. Call this
    // after shutDown(), since a shutdown not yet begun is not waited for.
    if (localSetupTask_ && *localSetupTask_ && (*localSetupTask_)->isShutdownInProgress()) {
        ++*pending;
        (*localSetupTask_)->waitForShutdownCompletion(partDone);
    }
    setupSession_->waitForShuttingDown(partDone);
}

void TVKNimboSetupManager::handleShutdownCompletion() {
    std::vector<std::function<void()>> handlers;
    // The list is emptied before the blocks run, so each runs once and one that registers a new
    // block does not disturb the loop.
    handlers.swap(shutdownCompletionHandlers_);
    for (const auto &handler : handlers)
        handler();
}

} // namespace pravon
