#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "screens/context/TVKModelContext.h"

#include "platform/dispatch/RunLoop.h"

#include <QTimer>

namespace pravon {

QString TVKConnectToDeviceModel::screenTitle(bool devicePrints) {
    return devicePrints ? localized(QStringLiteral("Add and Verify Your Device"))
                        : localized(QStringLiteral("Enable Scanning"));
}

QString TVKConnectToDeviceModel::screenDescription(bool devicePrints) {
    return devicePrints ? localized(QStringLiteral("Follow these steps to prepare the device for work."))
                        : localized(QStringLiteral("Follow these steps to prepare for scanning."));
}

QString TVKConnectToDeviceModel::testPageTitle(bool hasSetupManagerOrNextScreen) {
    return hasSetupManagerOrNextScreen ? localized(QStringLiteral("Printing is enabled"))
                                       : localized(QStringLiteral("Your QZ product setup is complete"));
}

bool TVKConnectToDeviceModel::offersScanTest(TVKPrinterLocationType locationType, bool deviceScans,
                                             std::optional<bool> scanReported, TVKQueueType queueType,
                                             bool airScanSupported) {
    if (locationType == TVKPrinterLocationTypeWSDiscovery || locationType == TVKPrinterLocationTypeManual)
        return false;
    const bool scans = deviceScans || scanReported.value_or(false);
    return scans && (queueType != TVKQueueTypeAirPrint || airScanSupported);
}

TVKQueueType TVKConnectToDeviceModel::queueType(bool sharedNetworkPrinter, bool makersSoftwareInstalled,
                                                bool usbPrintServer) {
    if (sharedNetworkPrinter)
        return TVKQueueTypeSharedQueue;
    if (makersSoftwareInstalled || usbPrintServer)
        return TVKQueueTypeMakersDriver;
    return TVKQueueTypeAirPrint;
}

TVKQueueType TVKConnectToDeviceModel::switchQueueType(TVKQueueType screenQueueType) {
    return screenQueueType == TVKQueueTypeSharedQueue ? TVKQueueTypeSharedQueue : TVKQueueTypeMakersDriver;
}

QString TVKConnectToDeviceModel::progressMessage(qint64 processorState) {
    if (processorState == 0)
        return {};
    if (processorState & 0x20)
        return localized(QStringLiteral("Gathering device information..."));
    if (processorState & 0x80)
        return localized(QStringLiteral("Creating the printer queue..."));
    return localized(QStringLiteral("Setting up the device..."));
}

QString TVKConnectToDeviceModel::queueUsageAction(TVKDriverOrigin driverOrigin, bool userRequestedNewQueue) {
    if (driverOrigin == TVKDriverOriginQZ)
        return userRequestedNewQueue ? QStringLiteral("QZPrintQueueDidCreate")
                                     : QStringLiteral("QZPrintQueueDidAccept");
    return userRequestedNewQueue ? QStringLiteral("NonQZPrintQueueDidCreate")
                                 : QStringLiteral("NonQZPrintQueueDidAccept");
}

TVKConnectToDeviceModel::CreationAlert
TVKConnectToDeviceModel::creationFailureAlert(const std::optional<TVKPrintQueueFailure> &failure) {
    if (!failure)
        return CreationAlert::None;
    switch (failure->kind) {
    case TVKPrintQueueFailureKind::NoDriver:
        return CreationAlert::SoftwareInstalledImproper;
    case TVKPrintQueueFailureKind::NotAuthorized:
        // The server still refused after the credentials asked for (the IPP layer gives up after
        // a few wrong ones): the name or password, not the cables, is what is wrong.
        return CreationAlert::CredentialsNotAccepted;
    case TVKPrintQueueFailureKind::DeviceUnreachable:
        return CreationAlert::ProblemsWithConnection;
    case TVKPrintQueueFailureKind::PrintServerUnreachable:
    case TVKPrintQueueFailureKind::PrintServerRefused:
    case TVKPrintQueueFailureKind::PrintServerForbidden:
        return CreationAlert::PrintServerProblem;
    }
    return CreationAlert::ProblemsWithConnection;
}

TVKConnectToDeviceModel::CreationAlert TVKConnectToDeviceModel::creationFailureAlert(const Error &processorError) {
    return creationFailureAlert(TVKDeviceQueueProcessor::failureForError(processorError));
}

TVKConnectToDeviceModel::AlertText TVKConnectToDeviceModel::alertText(CreationAlert alert,
                                                                      const std::optional<TVKPrintQueueFailure> &failure) {
    switch (alert) {
    case CreationAlert::None:
        break;
    case CreationAlert::ProblemsWithConnection:
        return {localized(QStringLiteral("Unable to communicate with the device.")),
                localized(
                    QStringLiteral("Make sure all device cables are securely connected, or that the wireless "
                                   "connection is working properly, and then try again."))};
    case CreationAlert::SoftwareInstalledImproper:
        return {
            localized(QStringLiteral("Cannot configure the device software.")),
            localized(QStringLiteral("Go back to the previous step and try to install the software again."))};
    case CreationAlert::CredentialsNotAccepted:
        return {
            localized(QStringLiteral("The administrator name or password was not accepted.")),
            localized(QStringLiteral("Enter the name and password of an administrator of this computer, and "
                                     "then try again."))};
    case CreationAlert::PrintServerProblem: {
        TVKPrintQueueFailure unreachable;
        return {localized(QStringLiteral("Unable to set up the print queue on this computer.")),
                printServerReason(failure.value_or(unreachable)) + QLatin1Char(' ') +
                    localized(QStringLiteral("Then try again."))};
    }
    }
    return {};
}

namespace {

// A print server's refusal in words.
QString refusalWords(const TVKPrintQueueFailure &failure) {
    switch (failure.refusal) {
    case TVKPrintServerRefusal::InternalError:
        return localized(QStringLiteral("it had an internal error"));
    case TVKPrintServerRefusal::NotSupported:
        return localized(QStringLiteral("it does not support the request"));
    case TVKPrintServerRefusal::Busy:
        return localized(QStringLiteral("it is busy"));
    case TVKPrintServerRefusal::NotFound:
        return localized(QStringLiteral("it does not know the print queue"));
    case TVKPrintServerRefusal::BadRequest:
        return localized(QStringLiteral("it did not accept the request"));
    case TVKPrintServerRefusal::None:
    case TVKPrintServerRefusal::Other:
        break;
    }
    // A status without words of its own: named beside words, never alone.
    if (failure.refusalKeyword.isEmpty())
        return localized(QStringLiteral("it answered with an error"));
    return localized(QStringLiteral("it answered with the error \u201C%1\u201D")).arg(failure.refusalKeyword);
}

// The operating system's words for a connection that failed (its POSIX error), or none.
QString connectionWords(const Error &error) {
    std::optional<Error> cause = error;
    for (int depth = 0; cause && depth < 8; ++depth, cause = cause->underlyingError())
        if (cause->domain == POSIXError::domain() && !cause->localizedDescription().isEmpty())
            return cause->localizedDescription();
    return {};
}

} // namespace

QString TVKConnectToDeviceModel::printServerReason(const TVKPrintQueueFailure &failure) {
    switch (failure.kind) {
    case TVKPrintQueueFailureKind::NotAuthorized:
        return localized(QStringLiteral("The printing service of this computer asks for a name and password to "
                                        "list its print queues."));
    case TVKPrintQueueFailureKind::PrintServerForbidden:
        return localized(QStringLiteral("The printing service of this computer does not allow its print queues "
                                        "to be listed or changed."));
    case TVKPrintQueueFailureKind::PrintServerRefused:
        return localized(QStringLiteral("The printing service of this computer turned the request away (%1). "
                                        "Make sure it is running."))
            .arg(refusalWords(failure));
    case TVKPrintQueueFailureKind::PrintServerUnreachable: {
        const QString words = connectionWords(failure.error);
        if (words.isEmpty())
            return localized(QStringLiteral("The printing service of this computer does not answer. Make sure it "
                                            "is running."));
        return localized(QStringLiteral("The printing service of this computer does not answer (%1). Make sure "
                                        "it is running."))
            .arg(words);
    }
    case TVKPrintQueueFailureKind::DeviceUnreachable:
    case TVKPrintQueueFailureKind::NoDriver:
        break;
    }
    return {};
}

QString TVKConnectToDeviceModel::queueSearchFailureMessage(const TVKPrintQueueFailure &failure) {
    QString reason = printServerReason(failure);
    if (reason.isEmpty())
        reason = printServerReason(TVKPrintQueueFailure());
    return localized(QStringLiteral("Unable to read the print queues of this computer.")) + QLatin1Char('\n') +
           reason + QLatin1Char(' ') + localized(QStringLiteral("Then click Retry."));
}

TVKConnectToDeviceModel::AlertText TVKConnectToDeviceModel::queueChoiceFailureText(const TVKPrintQueueFailure &failure) {
    QString reason = printServerReason(failure);
    if (reason.isEmpty())
        reason = printServerReason(TVKPrintQueueFailure());
    return {localized(QStringLiteral("Unable to read the print queues of this computer.")),
            reason + QLatin1Char(' ') + localized(QStringLiteral("Then try again."))};
}

TVKConnectToDeviceModel::~TVKConnectToDeviceModel() {
    if (choice_)
        choice_->cancel();
    stopAccessibilityCheck();
    if (processor_) {
        processor_->setDelegate(nullptr);
        processor_->stop();
    }
    if (connectionManager_) {
        connectionManager_->setDelegate(nullptr);
        connectionManager_->stop();
    }
}

void TVKConnectToDeviceModel::setConnectionManager(std::shared_ptr<TVKDeviceConnectionManager> manager) {
    if (connectionManager_ == manager)
        return;
    stopQueueSearch();
    connectionManager_ = std::move(manager);
}

void TVKConnectToDeviceModel::makeWorkers(const TVKModelContext &models, std::shared_ptr<ITVKPrinter> device,
                                          bool useAirPrintDriver, std::optional<bool> scanSupportReported) {
    setConnectionManager(device ? models.makeConnectionManager(device, useAirPrintDriver, scanSupportReported)
                                : nullptr);
    setProcessorMaker([&models, device](int queueType, const QStringList &queuesToRemove) {
        return models.makeQueueProcessor(device, TVKQueueType(queueType), nullptr, queuesToRemove);
    });
    setBackgroundRunner([&models](std::function<void()> work) { models.runInBackground(std::move(work)); });
}

void TVKConnectToDeviceModel::runQueueSearch() {
    if (!connectionManager_)
        return;
    searchState_ = QueueSearchState::Searching;
    searchFailure_.clear();
    connectionManager_->setDelegate(this);
    connectionManager_->run();
}

void TVKConnectToDeviceModel::stopQueueSearch() {
    ++*papersRead_;
    searchState_ = QueueSearchState::Idle;
    searchFailure_.clear();
    if (!connectionManager_)
        return;
    connectionManager_->setDelegate(nullptr);
    connectionManager_->stop();
}

void TVKConnectToDeviceModel::retryQueueSearch() {
    if (!connectionManager_ || !connectionManager_->isRunning()) {
        runQueueSearch();
        return;
    }
    searchState_ = QueueSearchState::Searching;
    searchFailure_.clear();
    // Starting over forgets the target, so the first good poll reports what it finds.
    if (const auto &searcher = connectionManager_->queueSearcher()) {
        searcher->stopTracking();
        searcher->startTracking();
    }
}

void TVKConnectToDeviceModel::deviceConnectionManagerDidUpdateQueueSearchResult(
    TVKDeviceConnectionManager &) {
    searchState_ = QueueSearchState::Answered;
    searchFailure_.clear();
    readTargetPapers();
    if (listener_)
        listener_->connectModelDidUpdateQueueSearchResult(*this);
}

void TVKConnectToDeviceModel::deviceConnectionManagerDidResolveScanCapabilities(
    TVKDeviceConnectionManager &) {
    if (listener_)
        listener_->connectModelDidResolveScanCapabilities(*this);
}

void TVKConnectToDeviceModel::deviceConnectionManagerDidFailToReadQueues(TVKDeviceConnectionManager &,
                                                                         const TVKPrintQueueFailure &failure) {
    // The searcher polls on; the user hears once, until Retry or a good answer.
    if (searchState_ == QueueSearchState::Unreadable)
        return;
    TVKLog(LogLevel::Error, "[TVKConnectToDeviceModel] - The print queues cannot be read: %@",
           failure.error.toString());
    searchState_ = QueueSearchState::Unreadable;
    searchFailure_ = queueSearchFailureMessage(failure);
    if (listener_)
        listener_->connectModelQueueSearchDidFail(*this);
}

void TVKConnectToDeviceModel::startQueueCreation(TVKQueueType queueType, const QStringList &queuesToRemove,
                                                 std::optional<bool> scanSupported) {
    if (processor_)
        return;
    creationAlertText_ = {};
    if (connectionManager_ && connectionManager_->queueSearcher())
        connectionManager_->queueSearcher()->stopTracking();
    processor_ = makeProcessor_ ? makeProcessor_(queueType, queuesToRemove) : nullptr;
    if (!processor_) {
        // No way to make queues in this program: the same as a creation that failed to reach the
        // device.
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceModel] - No queue processor");
        cancelQueueCreation();
        creationAlertText_ = alertText(CreationAlert::ProblemsWithConnection);
        if (listener_)
            listener_->connectModelCreationDidFinish(*this, false,
                                                     int(CreationAlert::ProblemsWithConnection));
        return;
    }
    processor_->setScanIsSupported(scanSupported);
    processor_->setDelegate(this);
    processor_->start();
}

void TVKConnectToDeviceModel::cancelQueueCreation() {
    if (choice_) {
        choice_->cancel();
        choice_.reset();
    }
    if (processor_) {
        // Released once the run loop is back in control: this may run inside the processor's
        // own report.
        std::shared_ptr<TVKDeviceQueueProcessor> processor = std::move(processor_);
        processor_.reset();
        processor->stop();
        processor->setDelegate(nullptr);
        QTimer::singleShot(0, [processor] {});
    }
    if (connectionManager_ && connectionManager_->isRunning() && connectionManager_->queueSearcher())
        connectionManager_->queueSearcher()->startTracking();
}

void TVKConnectToDeviceModel::continueCreation(const QString &login, const QString &password) {
    if (processor_)
        processor_->continueWithUsername(login, password);
}

QString TVKConnectToDeviceModel::creationProgressMessage() const {
    return processor_ ? progressMessage(processor_->progressState()) : QString();
}

void TVKConnectToDeviceModel::deviceQueueProcessorDidChangeProgressState(TVKDeviceQueueProcessor &) {
    if (listener_)
        listener_->connectModelCreationDidChangeProgress(*this);
}

void TVKConnectToDeviceModel::deviceQueueProcessorDidReceiveAuthenticationChallenge(
    TVKDeviceQueueProcessor &) {
    if (listener_)
        listener_->connectModelCreationNeedsCredentials(*this);
}

void TVKConnectToDeviceModel::deviceQueueProcessorDidFinishWithError(
    TVKDeviceQueueProcessor &, const std::optional<Error> &error, const std::optional<Error> &faxQueueError) {
    if (faxQueueError)
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - Fax queue creation did finish with error: %@",
               faxQueueError->toString());
    // The outcome is logged at the same level either way; a success names no error.
    if (error)
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - Queue creation did finish with error: %@",
               error->toString());
    else
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - Queue creation did finish");
    const std::optional<TVKPrintQueueFailure> failure =
        error ? TVKDeviceQueueProcessor::failureForError(*error) : std::nullopt;
    const CreationAlert alert = creationFailureAlert(failure);
    creationAlertText_ = alertText(alert, failure);
    cancelQueueCreation();
    if (listener_)
        listener_->connectModelCreationDidFinish(*this, !error, int(alert));
}

TVKConnectToDeviceModel::Verdict TVKConnectToDeviceModel::judge(const QueueFacts &facts) const {
    Verdict verdict;
    bool acceptedKind = true;
    bool driverWanted = true;
    bool needsUpdate = false;
    if (facts.devicePrints) {
        acceptedKind = facts.airPrintOrGenericSharedQueue;
        driverWanted = facts.driverOrigin == TVKDriverOriginQZ ||
                       (facts.useAirPrintDriver && facts.driverOrigin == TVKDriverOriginAirPrint);
        needsUpdate = facts.matchResult == TVKQueueMatchThisDeviceRedo;
    }
    verdict.offerScanTest = facts.scanCapability == TVKDeviceScanCapabilitiesSupported && facts.queueNamesScanner &&
                            (!facts.useAirPrintDriver || facts.airScanSupported);
    if (!acceptedKind && !driverWanted &&
        (facts.printerURI.isEmpty() || !isPrinterAlreadyWarned(facts.printerURI)))
        return verdict;
    verdict.judgement = needsUpdate ? Judgement::ReloadQueueStep : Judgement::AcceptQueue;
    return verdict;
}

// ---- Switch and Update: the queue choice ----

void TVKConnectToDeviceModel::switchToMakersDriver(TVKQueueType screenQueueType, std::optional<bool> scanSupported) {
    chooseQueues(TVKQueueChoice::Purpose::SwitchToMakersDriver, switchQueueType(screenQueueType), scanSupported);
}

void TVKConnectToDeviceModel::updateQueues(TVKQueueType screenQueueType, std::optional<bool> scanSupported) {
    chooseQueues(TVKQueueChoice::Purpose::Update, screenQueueType, scanSupported);
}

void TVKConnectToDeviceModel::chooseQueues(TVKQueueChoice::Purpose purpose, TVKQueueType queueType,
                                           std::optional<bool> scanSupported) {
    if (choice_ || processor_)
        return;
    choiceFailure_.reset();
    const std::shared_ptr<ITVKPrinter> device = connectionManager_ ? connectionManager_->device() : nullptr;
    const TVKQueueMatchingBlock block = device ? device->queueMatchingBlock() : TVKQueueMatchingBlock();
    const std::shared_ptr<IPrintSystemBackend> backend =
        connectionManager_ && connectionManager_->queueSearcher() ? connectionManager_->queueSearcher()->backend()
                                                                   : nullptr;
    choice_ = TVKQueueChoiceOperation::make(purpose, block, backend, choiceTimeLimit_);
    const std::shared_ptr<TVKQueueChoiceOperation> running = choice_;
    running->start([this, running, purpose, queueType, scanSupported](const TVKQueueChoiceOperation::Outcome &outcome) {
        if (choice_ != running)
            return;
        // Released once the run loop is back in control: this runs inside its own report.
        QTimer::singleShot(0, [running] {});
        choice_.reset();
        finishChoice(outcome, purpose, queueType, scanSupported);
    });
}

void TVKConnectToDeviceModel::finishChoice(const TVKQueueChoiceOperation::Outcome &outcome,
                                           TVKQueueChoice::Purpose purpose, TVKQueueType queueType,
                                           std::optional<bool> scanSupported) {
    if (const auto *failure = std::get_if<TVKPrintQueueFailure>(&outcome)) {
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - The print queues cannot be read: %@",
               failure->error.toString());
        choiceFailure_ = *failure;
        if (listener_)
            listener_->connectModelQueueChoiceDidFail(*this);
        return;
    }
    const TVKQueueChoice &choice = std::get<TVKQueueChoice>(outcome);
    const QStringList queues = choice.identifiers();
    if (queues.isEmpty())
        TVKLog(LogLevel::Warning, "[TVKConnectToDeviceController] - No queues for removing");
    else if (purpose == TVKQueueChoice::Purpose::SwitchToMakersDriver)
        TVKLog(LogLevel::Debug, "[TVKConnectToDeviceController] Removing queues: %@", queues.join(QStringLiteral(", ")));
    else
        TVKLog(LogLevel::Debug, "[TVKConnectToDeviceController] Updating queues: %@", queues.join(QStringLiteral(", ")));
    startQueueCreation(queueType, queues, scanSupported);
}

// ---- The target queue's papers ----

void TVKConnectToDeviceModel::readTargetPapers() {
    const quint64 read = ++*papersRead_;
    papers_.clear();
    const TVKPrinterQueueRef queue = targetQueue();
    const bool prints = connectionManager_ && connectionManager_->device() &&
                        connectionManager_->device()->isPrintCapable();
    if (!queue || !prints || !runInBackground_)
        return;
    const std::weak_ptr<quint64> weak = papersRead_;
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    runInBackground_([queue, read, weak, runLoop, this] {
        QList<std::shared_ptr<TVKPaper>> papers = queue->papers();
        runLoop->perform([papers = std::move(papers), read, weak, this] {
            const auto alive = weak.lock();
            if (!alive || *alive != read)
                return;
            papers_ = papers;
            if (listener_)
                listener_->connectModelDidReadPapers(*this);
        });
    });
}

// ---- What the queue search knows ----

std::shared_ptr<ITVKPrinter> TVKConnectToDeviceModel::searchedDevice() const {
    return connectionManager_ ? connectionManager_->device() : nullptr;
}

std::optional<QString> TVKConnectToDeviceModel::targetPrinter() const {
    return connectionManager_ ? connectionManager_->printer() : std::nullopt;
}

TVKQueueMatchResult TVKConnectToDeviceModel::targetMatchResult() const {
    if (!connectionManager_ || !connectionManager_->queueSearcher())
        return TVKQueueMatchNone;
    return connectionManager_->queueSearcher()->matchResult();
}

TVKDeviceScanCapabilities TVKConnectToDeviceModel::scanCapability() const {
    return connectionManager_ ? connectionManager_->deviceScanCapabilities()
                              : TVKDeviceScanCapabilitiesUndecided;
}

bool TVKConnectToDeviceModel::usesAirPrintDriver() const {
    return connectionManager_ && connectionManager_->useAirPrint();
}

std::optional<TVKQueueType> TVKConnectToDeviceModel::creationQueueType() const {
    if (!processor_)
        return std::nullopt;
    return processor_->queueType();
}

// ---- The service of a queue that needs an update ----

TVKPrinterQueueRef TVKConnectToDeviceModel::targetQueue() const {
    if (!connectionManager_ || !connectionManager_->queueSearcher())
        return nullptr;
    return connectionManager_->queueSearcher()->targetQueue();
}

void TVKConnectToDeviceModel::checkTargetQueueAccessibility() {
    const TVKPrinterQueueRef queue = targetQueue();
    if (checkedQueue_ && checkedQueue_ != queue)
        checkedQueue_->stopAccessibilityCheck();
    checkedQueue_ = queue;
    if (!queue) {
        if (listener_)
            listener_->connectModelQueueAccessibilityDidEnd(*this, false);
        return;
    }
    queue->checkAccessibilityWithCompletion(
        [this, queue](bool accessible) {
            if (checkedQueue_ != queue)
                return;
            checkedQueue_.reset();
            if (listener_)
                listener_->connectModelQueueAccessibilityDidEnd(*this, accessible);
        },
        accessibilityTimeout_);
}

void TVKConnectToDeviceModel::stopAccessibilityCheck() {
    if (checkedQueue_) {
        checkedQueue_->stopAccessibilityCheck();
        checkedQueue_.reset();
    }
}

QSet<QString> &TVKConnectToDeviceModel::alreadyWarnedPrintersURLs() {
    static QSet<QString> urls;
    return urls;
}

void TVKConnectToDeviceModel::markPrinterAsAlreadyWarned(const QString &printerURI) {
    if (!printerURI.isEmpty())
        alreadyWarnedPrintersURLs().insert(printerURI);
}

bool TVKConnectToDeviceModel::isPrinterAlreadyWarned(const QString &printerURI) const {
    return alreadyWarnedPrintersURLs().contains(printerURI);
}

} // namespace pravon
