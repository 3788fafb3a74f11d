// The connect screen model's course: its set-up for the screen, the screen's moments and the
// user's actions, the judging of the device's queue and the values the screen draws (the workers
// and the queue search are TVKConnectToDeviceModel.cpp, the words TVKConnectToDeviceModelTexts.cpp).
#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "base/core/TVKUserManagement.h"
#include "base/logging/TVKLog.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QTimer>

namespace pravon {

// ---- The screen ----

void TVKConnectToDeviceModel::setUp(TVKModelContext &models, std::shared_ptr<ITVKPrinter> device,
                                    std::shared_ptr<TVKNimboSetupManager> setupManager, bool hasNextScreen) {
    // The stored members come first because the calls below read them: queueTypeForDevice() needs
    // device_ and setupManager_, and firstDeviceAttribute() needs setupManager_ and deviceURIs_.
    models_ = &models;
    device_ = std::move(device);
    setupManager_ = std::move(setupManager);
    if (setupManager_ && setupManager_->setupSession())
        deviceURIs_ = setupManager_->setupSession()->deviceURIs();
    hasNextScreen_ = hasNextScreen;
    testPageLabel_ = testPageTitle(setupManager_ != nullptr || hasNextScreen);
    // Whether the device scans, as the setup reported it (a Boolean number; unknown without one).
    if (const QVariant scans = firstDeviceAttribute(TVKNimboSetupManager::SupportsScanningAttribute);
        scans.isValid())
        scanIsSupported_ = scans.toBool();
    // This is only the first answer, given before the queue is known;
    // handleDeviceQueueDiscovered() replaces it with the verdict's each time it judges a queue.
    offersScanTest_ = device_ && offersScanTest(device_->locationType(), device_->isScanCapable(), scanIsSupported_,
                                                queueTypeForDevice(), TVKSystemVersionHelper::isAirScanSupported());
    // The AirPrint driver is wanted only where a web-setup manager reports the maker's software
    // missing.
    const bool useAirPrintDriver = setupManager_ && !setupManager_->isQZSoftwareInstalled();
    makeWorkers(models, device_, useAirPrintDriver, scanIsSupported_);
    // The protocols the setup found the device to serve, for a device that asks for them (none
    // when no device URI has them).
    if (device_ && device_->respondsTo(ITVKPrinter::OptionalMember::NeedsPrintingProtocolsSupportInfo) &&
        device_->needsPrintingProtocolsSupportInfo() &&
        device_->respondsTo(ITVKPrinter::OptionalMember::SupportedPrintingProtocols))
        device_->setSupportedPrintingProtocols(firstDeviceAttribute(PrintingProtocolsAttribute).toStringList());
}

// Asks the task host for each device URI in the session's order and returns the first value that
// is valid and not null: if the first URI has none and the second has one, the second's is
// returned. An invalid QVariant means that nothing is known, which setUp() tests with isValid()
// and which becomes an empty list in toStringList().
QVariant TVKConnectToDeviceModel::firstDeviceAttribute(const QString &name) const {
    if (!setupManager_ || !setupManager_->taskHost())
        return QVariant();
    for (const QString &uri : deviceURIs_) {
        const QVariant value = setupManager_->taskHost()->deviceAttributeForName(name, uri);
        if (value.isValid() && !value.isNull())
            return value;
    }
    return QVariant();
}

bool TVKConnectToDeviceModel::devicePrints() const {
    return device_ && device_->isPrintCapable();
}

TVKQueueType TVKConnectToDeviceModel::queueTypeForDevice() const {
    // Without a web-setup manager the software counts as not installed here, so a device that is
    // neither a shared queue nor on a USB print server gets the AirPrint type.
    const bool softwareInstalled = setupManager_ && setupManager_->isQZSoftwareInstalled();
    return queueType(TVKNetworkPrinter::isSharedNetworkPrinter(device_.get()), softwareInstalled,
                     TVKNetworkPrinter::isRIOUSBNetworkPrinter(device_.get()));
}

// The private steps in this file change values without calling this, so a public action or moment
// that uses them must call it once its own changes are done, or the screen keeps drawing the old
// values.
void TVKConnectToDeviceModel::changed() {
    if (listener_)
        listener_->connectModelChanged(*this);
}

void TVKConnectToDeviceModel::appearing() {
    // With no step open canContinue() is false, so Continue is off until the test page step opens
    // again.
    openStep_ = OpenStep::None;
    // Takes back what continued() reported, for a user who returns to this screen from the next
    // one.
    if (setupManager_)
        setupManager_->setLocalSetupCompleted(false);
    queueStepProgress_ = StepProgress::InProgress;
    changed();
}

void TVKConnectToDeviceModel::appeared() {
    if (setupManager_)
        setupManager_->completeSoftwareInstallation();
    // appearing() has already put step 1 in progress; once the search is searching too,
    // waitingText() has something to say.
    runQueueSearch();
    changed();
}

// Ends whatever could still change the screen after it is left: the check, the search, the
// creation or queue choice, and both timers. loggedQueuesIDs_ is kept, so a queue already recorded
// is not recorded again when the user returns.
void TVKConnectToDeviceModel::leaving() {
    stopAccessibilityCheck();
    stopQueueSearch();
    credentialsWanted_ = false;
    cancelCreationAndHideProgress();
    // An expansion still pending would otherwise open the test page step on a screen the user has
    // left.
    testPageExpandTimer_->stop();
    cancelEnableControls();
    userRequestedNewQueueCreation_ = false;
    changed();
}

void TVKConnectToDeviceModel::disappeared() {
    testPagePrinter_.clear();
    changed();
}

void TVKConnectToDeviceModel::backPressed() {
    resetTestPage();
    cancelCreationAndHideProgress();
    changed();
}

// A screen given at construction wins even when there is a web-setup manager; the manager is
// considered only without one.
TVKConnectToDeviceModel::NextScreen TVKConnectToDeviceModel::nextScreen() const {
    if (hasNextScreen_)
        return NextScreen::Given;
    return setupManager_ ? NextScreen::WebSetupCompletion : NextScreen::Finish;
}

std::optional<TVKSetupCompletionStep> TVKConnectToDeviceModel::setupCompletionStep() const {
    if (nextScreen() != NextScreen::WebSetupCompletion)
        return std::nullopt;
    // The manager is not null here, since nextScreen() answers WebSetupCompletion only when there
    // is one.
    return setupManager_->makeControllerForSetupCompletion();
}

std::shared_ptr<ITVKPrinter> TVKConnectToDeviceModel::finishScreenDevice() const {
    const std::shared_ptr<ITVKPrinter> searched = searchedDevice();
    return searched ? searched : device_;
}

void TVKConnectToDeviceModel::continued() {
    if (setupManager_)
        setupManager_->setLocalSetupCompleted(true);
}

// Needs both conditions. Between appearing() and appeared() the step is in progress but the search
// has not started, so the text is empty; during a Switch the step is not started, and
// progressMessage_ speaks instead.
QString TVKConnectToDeviceModel::waitingText() const {
    if (queueStepProgress_ == StepProgress::InProgress && searchState_ == QueueSearchState::Searching)
        return searchingText();
    return {};
}

QString TVKConnectToDeviceModel::credentialsUserName() const {
    return TVKUserManagement::currentUserName().value_or(QString());
}

bool TVKConnectToDeviceModel::credentialsUserIsAdministrator() const {
    return TVKUserManagement::isCurrentUserAdministrator();
}

TVKDriverOrigin TVKConnectToDeviceModel::existedQueueOrigin() const {
    if (!devicePrints())
        return TVKDriverOriginNone;
    const auto queue = targetQueue();
    return queue ? queue->driverOrigin() : TVKDriverOriginNone;
}

TVKQueueMatchResult TVKConnectToDeviceModel::existedQueueMatchResult() const {
    return devicePrints() ? targetMatchResult() : TVKQueueMatchNone;
}

void TVKConnectToDeviceModel::announceQueue(const QString &deviceURI, const QString &queueIdentifier) {
    // The later screens (the finish screen) find it in the session.
    if (models_)
        models_->session().setMadeQueue(TVKSetupQueue{deviceURI, queueIdentifier});
    // The manager gets no URL for an empty device URI, while the session above keeps the empty
    // string as it is.
    if (setupManager_)
        setupManager_->updatePrinterURL(deviceURI.isEmpty() ? std::nullopt : std::optional<QString>(deviceURI),
                                        queueIdentifier);
}

void TVKConnectToDeviceModel::handleDeviceQueueDiscovered() {
    const auto queue = targetQueue();
    // A printing device's queue whose driver origin is not known yet cannot be judged: everything
    // stays as it is until a later call finds the origin known.
    if (queue && devicePrints() && !queue->isDriverOriginKnown())
        return;
    QueueFacts facts;
    facts.devicePrints = devicePrints();
    facts.airPrintOrGenericSharedQueue = TVKNetworkPrinter::isAirPrintOrGenericSharedNetworkPrinter(device_.get());
    facts.driverOrigin = existedQueueOrigin();
    facts.matchResult = existedQueueMatchResult();
    facts.useAirPrintDriver = usesAirPrintDriver();
    facts.scanCapability = scanCapability();
    facts.queueNamesScanner = queue && queue->ICDeviceUUIDString().has_value();
    facts.airScanSupported = TVKSystemVersionHelper::isAirScanSupported();
    if (device_ && device_->printerURI())
        facts.printerURI = device_->printerURI()->toString();
    const Verdict verdict = judge(facts);
    // Set before the branch below, so the scan test offer follows the latest facts whether the
    // queue is accepted or step 1 opens.
    offersScanTest_ = verdict.offerScanTest;
    if (facts.scanCapability == TVKDeviceScanCapabilitiesSupported && !verdict.offerScanTest)
        TVKLog(LogLevel::Warning,
               "[TVKConnectToDeviceController] - The device is scan capable but queue is created "
               "without scan support or AirScan doen not supported by the target system");
    if (verdict.judgement == Judgement::ReloadQueueStep) {
        reloadQueueStep();
        return;
    }
    queueStepProgress_ = StepProgress::Completed;
    trackQueueCreationWithOrigin(facts.driverOrigin);
    expandTestPageStep();
}

void TVKConnectToDeviceModel::reloadQueueStep() {
    // A queue that needs an update is accepted while its service is still there.
    if (targetQueue() && existedQueueMatchResult() == TVKQueueMatchThisDeviceRedo) {
        // Neither step opens here: the course goes on in accessibilityCheckEnded() when the answer
        // comes, and until then the step's progress stays as it was.
        checkTargetQueueAccessibility();
        return;
    }
    queueStepProgress_ = StepProgress::NotStarted;
    openQueueStep();
}

// Stops both timers first: a pending expansion would replace step 1 with the test page step a
// moment later, and whether the buttons are on is settled here. The content is taken from the
// search's values at this moment.
void TVKConnectToDeviceModel::openQueueStep() {
    cancelEnableControls();
    testPageExpandTimer_->stop();
    queueStepContent_ = {existedQueueOrigin(), existedQueueMatchResult(), searchFailure_};
    openStep_ = OpenStep::QueueStep;
    // What the user asked for has ended (unless a creation still runs): the buttons come back.
    if (!isCreatingQueue()) {
        controlsEnabled_ = true;
        progressMessage_.reset();
    }
}

void TVKConnectToDeviceModel::expandTestPageStep() {
    cancelEnableControls();
    // Starting a running QTimer begins its wait again, so with the delay of 1000 ms two calls 600
    // ms apart open the step 1600 ms after the first. openStep_ does not change until the timer
    // fires.
    testPageExpandTimer_->start();
}

void TVKConnectToDeviceModel::updateStateOnPrinterChange() {
    cancelEnableControls();
    if (targetQueue()) {
        handleDeviceQueueDiscovered();
        return;
    }
    queueStepProgress_ = StepProgress::NotStarted;
    // Without a target queue a pending expansion would open the test page step with nothing to
    // print to.
    testPageExpandTimer_->stop();
    openStep_ = OpenStep::QueueStep;
    resetTestPage();
}

// Leaves the buttons as they are; a caller that stays on the screen has to turn them on itself, as
// credentialsCancelled() does.
void TVKConnectToDeviceModel::cancelCreationAndHideProgress() {
    cancelQueueCreation();
    progressMessage_.reset();
}

void TVKConnectToDeviceModel::cancelEnableControls() {
    enableControlsTimer_->stop();
}

void TVKConnectToDeviceModel::resetTestPage() {
    if (listener_)
        listener_->connectModelDidResetTestPage(*this);
}

// The values are set before the work starts, because a creation can fail within the call and
// report it at once; setting them afterwards would overwrite what that failure left.
void TVKConnectToDeviceModel::addDevice() {
    controlsEnabled_ = false;
    userRequestedNewQueueCreation_ = true;
    if (existedQueueMatchResult() == TVKQueueMatchThisDeviceRedo) {
        // The queues to make again are chosen from the print server's list first.
        progressMessage_ = choosingText();
        updateQueues(queueTypeForDevice(), scanIsSupported_);
    } else {
        startQueueCreation(queueTypeForDevice(), {}, scanIsSupported_);
    }
    changed();
}

void TVKConnectToDeviceModel::switchToMakersDriverRequested() {
    controlsEnabled_ = false;
    queueStepProgress_ = StepProgress::NotStarted;
    progressMessage_ = choosingText();
    switchToMakersDriver(queueTypeForDevice(), scanIsSupported_);
    changed();
}

void TVKConnectToDeviceModel::useCurrentDriver() {
    controlsEnabled_ = false;
    // A device without a printer URI cannot be remembered, so the user's choice then holds for
    // this step only.
    if (device_ && device_->printerURI())
        markPrinterAsAlreadyWarned(device_->printerURI()->toString());
    queueStepProgress_ = StepProgress::Completed;
    expandTestPageStep();
    // The event is sent with the generic origin whatever origin the queue itself reports.
    trackQueueCreationWithOrigin(TVKDriverOriginGeneric);
    changed();
}

void TVKConnectToDeviceModel::retry() {
    controlsEnabled_ = false;
    queueStepProgress_ = StepProgress::InProgress;
    retryQueueSearch();
    changed();
}

void TVKConnectToDeviceModel::credentialsEntered(const QString &login, const QString &password) {
    // Cleared before the creation goes on, so that a new request for credentials raised during the
    // call is not wiped out.
    credentialsWanted_ = false;
    if (isCreatingQueue()) {
        continueCreation(login, password);
        // Asked again because the creation may have ended within continueCreation(); its progress
        // text would then be left on the screen with no work behind it.
        if (isCreatingQueue())
            progressMessage_ = creationProgressMessage();
    }
    changed();
}

void TVKConnectToDeviceModel::credentialsCancelled() {
    credentialsWanted_ = false;
    // The creation must be gone before the state is updated: openQueueStep() clears the progress
    // text and turns the buttons on only when isCreatingQueue() is false.
    cancelCreationAndHideProgress();
    controlsEnabled_ = true;
    updateStateOnPrinterChange();
    changed();
}

// Alerts are compared by kind alone, so a second print server problem with another reason keeps
// the first one's text until the alert is answered.
void TVKConnectToDeviceModel::showAlert(CreationAlert alert, const AlertText &text) {
    // One alert at a time: a new one takes the place of the one shown; the same one stays.
    if (alert_ == alert)
        return;
    alert_ = alert;
    shownAlertText_ = text;
}

// The buttons come back only if an alert was really shown; an answer arriving without one cannot
// turn them on while a creation runs.
void TVKConnectToDeviceModel::dismissAlert() {
    if (alert_ == CreationAlert::None)
        return;
    alert_ = CreationAlert::None;
    shownAlertText_ = {};
    controlsEnabled_ = true;
}

void TVKConnectToDeviceModel::alertAnswered() {
    dismissAlert();
    changed();
}

void TVKConnectToDeviceModel::trackQueueCreationWithOrigin(TVKDriverOrigin origin) {
    const auto queue = targetQueue();
    // Without a queue there is nothing to record the event against: it is not sent.
    if (!queue || loggedQueuesIDs_.contains(queue->identifier()))
        return;
    // Entered before the tracker is looked up, so a queue met without a tracker also counts as
    // recorded. The first call for a queue decides the origin sent: after useCurrentDriver() a
    // later acceptance of the same queue adds no event.
    loggedQueuesIDs_ << queue->identifier();
    ITVKUsageTracker *tracker = models_ ? models_->usageTracker() : nullptr;
    if (!tracker)
        return;
    tracker->sendEvent(QStringLiteral("PrintQueueSetup"), queueUsageAction(origin, userRequestedNewQueueCreation_),
                       device_ ? device_->modelName() : QString());
    tracker->dispatch();
}

} // namespace pravon
