/*
 * Finds or creates the print queue of one device and decides when the test page step may open.
 * makeWorkers supplies the connection manager, the maker of queue processors and the background
 * runner; runQueueSearch then makes this model the manager's delegate, and the search's reports
 * move the steps. Switch and Update first choose the queues to replace, and the outcome passes
 * through finishChoice to startQueueCreation. A creation pauses the searcher's tracking, and
 * cancelQueueCreation resumes it. Late answers are told from current ones by comparing the choice,
 * the checked queue or a read number.
 */
#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "base/core/TVKUserManagement.h"
#include "base/logging/TVKLog.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include "platform/dispatch/RunLoop.h"

#include <QTime>
#include <QTimer>
#include <utility>

namespace pravon {

// The WSDiscovery and Manual location types rule the test out whatever the device reports.
// Otherwise the device must be known or reported to scan, and an AirPrint queue also needs AirScan
// support. For example, a scanning device with an AirPrint queue and airScanSupported false gives
// false, while the same device with a maker's driver queue gives true. An absent scanReported
// counts as no.
bool TVKConnectToDeviceModel::offersScanTest(TVKPrinterLocationType locationType, bool deviceScans,
                                             std::optional<bool> scanReported, TVKQueueType queueType,
                                             bool airScanSupported) {
    if (locationType == TVKPrinterLocationTypeWSDiscovery || locationType == TVKPrinterLocationTypeManual)
        return false;
    const bool scans = deviceScans || scanReported.value_or(false);
    return scans && (queueType != TVKQueueTypeAirPrint || airScanSupported);
}

// The order of the tests matters: a shared network printer gets a shared queue even when the
// maker's software is installed or a USB print server is used. AirPrint is what remains when all
// three flags are false.
TVKQueueType TVKConnectToDeviceModel::queueType(bool sharedNetworkPrinter, bool makersSoftwareInstalled,
                                                bool usbPrintServer) {
    if (sharedNetworkPrinter)
        return TVKQueueTypeSharedQueue;
    if (makersSoftwareInstalled || usbPrintServer)
        return TVKQueueTypeMakersDriver;
    return TVKQueueTypeAirPrint;
}

// A shared queue stays shared, while any other type, AirPrint included, turns into the maker's
// driver.
TVKQueueType TVKConnectToDeviceModel::switchQueueType(TVKQueueType screenQueueType) {
    return screenQueueType == TVKQueueTypeSharedQueue ? TVKQueueTypeSharedQueue : TVKQueueTypeMakersDriver;
}

TVKConnectToDeviceModel::TVKConnectToDeviceModel()
    : testPageExpandTimer_(std::make_unique<QTimer>()), enableControlsTimer_(std::make_unique<QTimer>()) {
    // Step 2 opens a moment after step 1 completed; after a successful creation, step 1's
    // buttons come back only when the queue search had time to find the new queue.
    testPageExpandTimer_->setSingleShot(true);
    testPageExpandTimer_->setInterval(kTestPageExpandDelayMs);
    // Neither timer connection names a context object. Each ends with its timer, which this model
    // owns, so the captured this cannot be used after the model is gone.
    QObject::connect(testPageExpandTimer_.get(), &QTimer::timeout, [this] {
        openStep_ = OpenStep::TestPageStep;
        changed();
    });
    enableControlsTimer_->setSingleShot(true);
    enableControlsTimer_->setInterval(kEnableControlsDelayMs);
    QObject::connect(enableControlsTimer_.get(), &QTimer::timeout, [this] {
        controlsEnabled_ = true;
        changed();
    });
}

// Delegates are cleared before stop(), so that a report set off by stop() does not reach a model
// under destruction. A read of papers still under way is not stopped; it finds its weak reference
// to papersRead_ expired and drops its answer.
TVKConnectToDeviceModel::~TVKConnectToDeviceModel() {
    testPageExpandTimer_->stop();
    enableControlsTimer_->stop();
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

// Setting the manager that is already in place leaves a running search alone. For a different one,
// the old search is stopped and detached first; the new manager is only stored, and runQueueSearch
// must be called to start it.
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
    // This closure and the background runner below keep a reference to the context, which must
    // therefore outlive their use by this model. The device is captured as a shared pointer and
    // stays alive with the maker.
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
    // Set before run(), so that a report made during run() already finds its delegate.
    connectionManager_->setDelegate(this);
    connectionManager_->run();
}

void TVKConnectToDeviceModel::stopQueueSearch() {
    // Makes a papers read still under way stale, so that its answer cannot fill papers_ after the
    // search has stopped.
    ++*papersRead_;
    searchState_ = QueueSearchState::Idle;
    searchFailure_.clear();
    if (!connectionManager_)
        return;
    connectionManager_->setDelegate(nullptr);
    connectionManager_->stop();
}

// With the manager already running, only the searcher's tracking is restarted; otherwise the whole
// search is run. The return to Searching matters for failures too:
// deviceConnectionManagerDidFailToReadQueues ignores them while the state is Unreadable.
// searchRetried_ makes the next failure's message carry the time of the try.
void TVKConnectToDeviceModel::retryQueueSearch() {
    searchRetried_ = true;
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

// Takes in an answer of the queue search. Without a target queue, step 1 is reloaded and the test
// page reset; with one, the test page gets its printer. The queue and the scan capability can
// become known in either order, so this method and
// deviceConnectionManagerDidResolveScanCapabilities each test for the other's half and call
// handleDeviceQueueDiscovered only when both are there.
void TVKConnectToDeviceModel::deviceConnectionManagerDidUpdateQueueSearchResult(
    TVKDeviceConnectionManager &) {
    const auto queue = targetQueue();
    // The device's queue whose driver file could not be read yet is no driverless queue: it is
    // not judged, and the print server's failure (told apart) stays with its Retry.
    const bool originUnknown = queue && devicePrints() && !queue->isDriverOriginKnown();
    if (!originUnknown) {
        searchState_ = QueueSearchState::Answered;
        searchFailure_.clear();
        searchRetried_ = false;
    }
    // Called for a missing queue as well, since it then clears the papers of the previous one.
    readTargetPapers();
    if (!queue) {
        loggedQueuesIDs_.clear();
        reloadQueueStep();
        resetTestPage();
    } else {
        if (queue->driverOrigin() == TVKDriverOriginQZ) {
            // The maker's driver is what every alert of a creation was about.
            dismissAlert();
        } else if (const auto creating = creationQueueType();
                   creating && *creating != TVKQueueTypeMakersDriver &&
                   alert_ == CreationAlert::ProblemsWithConnection) {
            // A queue found during a creation of another type than the maker's driver settles only
            // a connection problem; a different alert stays up.
            dismissAlert();
        }
        testPagePrinter_ = targetPrinter().value_or(QString());
        announceQueue(queue->deviceURI().value_or(QString()), queue->identifier());
        if (scanCapability() != TVKDeviceScanCapabilitiesUndecided)
            handleDeviceQueueDiscovered();
    }
    if (listener_)
        listener_->connectModelDidUpdateQueueSearchResult(*this);
    changed();
}

void TVKConnectToDeviceModel::deviceConnectionManagerDidResolveScanCapabilities(
    TVKDeviceConnectionManager &) {
    const bool scans = scanCapability() == TVKDeviceScanCapabilitiesSupported;
    // offersScanTest_ follows the answer both ways, while scanIsSupported_ is only raised here: a
    // later answer without scan support leaves it set.
    offersScanTest_ = scans;
    if (scans)
        scanIsSupported_ = true;
    if (!testPagePrinter_.isEmpty()) {
        TVKLog(LogLevel::Debug, "[TVKConnectToDeviceController] Showing test page controller");
        handleDeviceQueueDiscovered();
    }
    if (listener_)
        listener_->connectModelDidResolveScanCapabilities(*this);
    changed();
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
    // A print server that refuses at once fails a Retry within moments: the time of the try
    // shows that it was made.
    if (std::exchange(searchRetried_, false))
        searchFailure_ += QLatin1Char('\n') + localized(QStringLiteral("Tried again at %1."))
                                                  .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // Step 1 tells why, with Retry; the test page step closes (Continue off) until the print
    // server answers again.
    testPageExpandTimer_->stop();
    // The timer is stopped before the step is reopened; a timeout still pending would otherwise
    // move openStep_ on to the test page while the queues cannot be read.
    queueStepProgress_ = StepProgress::NotStarted;
    openQueueStep();
    if (listener_)
        listener_->connectModelQueueSearchDidFail(*this);
    changed();
}

// Runs one creation at a time; a call during another is ignored. The searcher's tracking stops for
// the duration, and cancelQueueCreation starts it again. queuesToRemove names the queues to be
// replaced and may be empty.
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
        // There is no processor to stop here, but the tracking stopped above has to be resumed.
        cancelQueueCreation();
        creationFinished(false, CreationAlert::ProblemsWithConnection, alertText(CreationAlert::ProblemsWithConnection));
        return;
    }
    // The scan setting and the delegate come before start(), so that they are in place for
    // whatever it sets off.
    processor_->setScanIsSupported(scanSupported);
    processor_->setDelegate(this);
    processor_->start();
}

// Ends whichever stage is under way, the choice of queues or the creation itself. It also serves
// as the clean-up after a creation that finished by itself, and it makes no listener call of its
// own.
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
        // processor_ is already empty at this point, so code set off by stop() sees no creation in
        // progress.
        processor->stop();
        processor->setDelegate(nullptr);
        QTimer::singleShot(0, [processor] {});
    }
    // Tracking resumes only under a running manager, so cancelling a creation after
    // stopQueueSearch does not bring the search back to life.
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
    progressMessage_ = creationProgressMessage();
    if (listener_)
        listener_->connectModelCreationDidChangeProgress(*this);
    changed();
}

// The creation stays in progress while it waits: processor_ is kept, and continueCreation hands it
// the login and password.
void TVKConnectToDeviceModel::deviceQueueProcessorDidReceiveAuthenticationChallenge(
    TVKDeviceQueueProcessor &) {
    // The sheet asks; the progress text waits behind it.
    credentialsWanted_ = true;
    progressMessage_.reset();
    if (listener_)
        listener_->connectModelCreationNeedsCredentials(*this);
    changed();
}

// Only error decides the outcome; a fax queue error is logged, and the creation can still count as
// a success. The order at the end matters: the alert text is worked out from the processor,
// cancelQueueCreation lets go of it, and only then does creationFinished tell the listener. The
// listener can thus start another creation at once, which startQueueCreation would refuse while
// processor_ is set.
void TVKConnectToDeviceModel::deviceQueueProcessorDidFinishWithError(
    TVKDeviceQueueProcessor &processor, const std::optional<Error> &error,
    const std::optional<Error> &faxQueueError) {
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
    // What became of the queues Switch or Update was to replace (read before the processor goes).
    const AlertText text =
        error && !processor.queuesForRemoving().isEmpty()
            ? withQueuesLeft(alertText(alert, failure),
                             error->domain == TVKDeviceQueueProcessor::ErrorDomain &&
                                 error->code == TVKDeviceQueueProcessor::OldQueuesLeft,
                             processor.queuesLeft())
            : alertText(alert, failure);
    cancelQueueCreation();
    creationFinished(!error, alert, text);
}

// Common end of a creation, also of one that got no processor. After a failure the controls come
// back at once, so that the user can try again; after a success that is left to the timer. The
// fields are settled before the listener and changed() are called, so both see the creation as
// over.
void TVKConnectToDeviceModel::creationFinished(bool succeeded, CreationAlert alert, const AlertText &text) {
    creationAlertText_ = text;
    if (!succeeded) {
        cancelEnableControls();
        controlsEnabled_ = true;
    } else {
        // The queue search has this long to find the new queue before the buttons come back.
        enableControlsTimer_->start();
    }
    credentialsWanted_ = false;
    progressMessage_.reset();
    if (alert != CreationAlert::None)
        showAlert(alert, text);
    if (listener_)
        listener_->connectModelCreationDidFinish(*this, succeeded, int(alert));
    changed();
}

// Judges a queue from the given facts and the set of printers already warned about. For a device
// that does not print, the kind and driver tests do not apply and the queue is accepted. Example:
// a printing device whose queue is neither AirPrint nor generic shared and has some other driver
// origin keeps the default judgement; once its URI is marked as warned, the same facts give
// AcceptQueue, or ReloadQueueStep if the match result is ThisDeviceRedo. An empty URI cannot count
// as warned.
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
    // Worked out before the early return below, so that the verdict on a queue that is not
    // accepted carries it too.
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

// First stage of Switch and Update: finds the queues to replace, then leaves the rest to
// finishChoice. A call is ignored while a choice or a creation is under way, so two operations
// cannot replace the same queues side by side.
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
    // The device's own removal rule: a typed-address device removes only the queues of its own
    // endpoint, never other printers' queues on its host.
    choice_ = device ? TVKQueueChoiceOperation::makeForDevice(purpose, *device, backend, choiceTimeLimit_)
                     : TVKQueueChoiceOperation::make(purpose, block, backend, choiceTimeLimit_);
    const std::shared_ptr<TVKQueueChoiceOperation> running = choice_;
    running->start([this, running, purpose, queueType, scanSupported](const TVKQueueChoiceOperation::Outcome &outcome) {
        // cancelQueueCreation empties choice_, and a later choice puts another operation there. In
        // both cases this outcome is stale and must not start a creation.
        if (choice_ != running)
            return;
        // Released once the run loop is back in control: this runs inside its own report.
        QTimer::singleShot(0, [running] {});
        // Emptied before finishChoice tells the listener of a failure, so that a new Switch or
        // Update can be started from that call.
        choice_.reset();
        finishChoice(outcome, purpose, queueType, scanSupported);
    });
}

// A failure to read the queues ends the operation with an alert, and no creation is started, so no
// queue is replaced on incomplete knowledge. An empty choice is not a failure: the creation goes
// ahead with nothing to remove.
void TVKConnectToDeviceModel::finishChoice(const TVKQueueChoiceOperation::Outcome &outcome,
                                           TVKQueueChoice::Purpose purpose, TVKQueueType queueType,
                                           std::optional<bool> scanSupported) {
    if (const auto *failure = std::get_if<TVKPrintQueueFailure>(&outcome)) {
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - The print queues cannot be read: %@",
               failure->error.toString());
        choiceFailure_ = *failure;
        progressMessage_.reset();
        controlsEnabled_ = true;
        showAlert(CreationAlert::PrintServerProblem, queueChoiceFailureText(*failure));
        if (listener_)
            listener_->connectModelQueueChoiceDidFail(*this);
        changed();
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
    // Each read takes a new number, and its answer counts only if that number is still the current
    // one. If one read took 5 and the next search result started read 6, the answer of 5 is
    // dropped even if it arrives last. The number is raised before the early return, so losing the
    // queue also makes an older read stale.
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
            // Back on the run loop that started the read. The lock fails once the model has gone,
            // so this must not be touched before the test; that holds as long as the model is
            // destroyed on the same thread.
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

// Without a manager the answer is Undecided and not unsupported, so the search's report holds back
// handleDeviceQueueDiscovered instead of treating the device as one that cannot scan.
TVKDeviceScanCapabilities TVKConnectToDeviceModel::scanCapability() const {
    return connectionManager_ ? connectionManager_->deviceScanCapabilities()
                              : TVKDeviceScanCapabilitiesUndecided;
}

bool TVKConnectToDeviceModel::usesAirPrintDriver() const {
    return connectionManager_ && connectionManager_->useAirPrint();
}

// Has a value only while a creation is in progress, so it also serves as the test for one.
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
    // checkedQueue_ names the check whose answer counts. A check of a different queue is stopped
    // before this one takes its place; the completion compares its own queue with checkedQueue_
    // and drops an answer that has been overtaken.
    const TVKPrinterQueueRef queue = targetQueue();
    if (checkedQueue_ && checkedQueue_ != queue)
        checkedQueue_->stopAccessibilityCheck();
    checkedQueue_ = queue;
    if (!queue) {
        // With no queue there is nothing to wait for, so the check ends at once as not accessible
        // and step 1 opens.
        accessibilityCheckEnded(false);
        return;
    }
    queue->checkAccessibilityWithCompletion(
        [this, queue](bool accessible) {
            if (checkedQueue_ != queue)
                return;
            // Emptied before the end is reported, so the listener may start a new check from
            // there, and a repeated call of this completion no longer matches.
            checkedQueue_.reset();
            accessibilityCheckEnded(accessible);
        },
        accessibilityTimeout_);
}

void TVKConnectToDeviceModel::accessibilityCheckEnded(bool accessible) {
    // A queue that needs an update but whose service is still there is accepted unchanged.
    if (accessible) {
        queueStepProgress_ = StepProgress::Completed;
        expandTestPageStep();
    } else {
        queueStepProgress_ = StepProgress::NotStarted;
        openQueueStep();
    }
    if (listener_)
        listener_->connectModelQueueAccessibilityDidEnd(*this, accessible);
    changed();
}

void TVKConnectToDeviceModel::stopAccessibilityCheck() {
    if (checkedQueue_) {
        checkedQueue_->stopAccessibilityCheck();
        checkedQueue_.reset();
    }
}

QSet<QString> &TVKConnectToDeviceModel::alreadyWarnedPrintersURLs() {
    // One set for the whole run of the program, shared by all instances of the model, so a printer
    // marked through one stays marked for the next. It has no lock and must be used from one
    // thread.
    static QSet<QString> urls;
    return urls;
}

// An empty URI is not stored, as it would stand for every queue without an address; judge() tests
// for it separately.
void TVKConnectToDeviceModel::markPrinterAsAlreadyWarned(const QString &printerURI) {
    if (!printerURI.isEmpty())
        alreadyWarnedPrintersURLs().insert(printerURI);
}

bool TVKConnectToDeviceModel::isPrinterAlreadyWarned(const QString &printerURI) const {
    return alreadyWarnedPrintersURLs().contains(printerURI);
}

} // namespace pravon
