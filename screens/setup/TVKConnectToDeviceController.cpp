#include "screens/setup/TVKConnectToDeviceController.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "base/core/TVKUserManagement.h"
#include "base/logging/TVKLog.h"
#include "controls/TVKFontsCollection.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConfigurationStepsContainer.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKSetupCompletionScreenFactory.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include "ui_ConnectToDeviceController.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace pravon {

TVKConnectToDeviceController::TVKConnectToDeviceController(const TVKScreenContext &context,
                                                           std::shared_ptr<ITVKPrinter> device,
                                                           TVKNavigationChildControllerPtr nextController)
    : TVKConnectToDeviceController(context, std::move(device), nullptr, std::move(nextController)) {}

TVKConnectToDeviceController::TVKConnectToDeviceController(const TVKScreenContext &context,
                                                           std::shared_ptr<ITVKPrinter> device,
                                                           std::shared_ptr<TVKNimboSetupManager> setupManager,
                                                           TVKNavigationChildControllerPtr nextController)
    : context_(context), device_(std::move(device)), setupManager_(std::move(setupManager)),
      nextController_(std::move(nextController)) {
    if (setupManager_ && setupManager_->setupSession())
        deviceURIs_ = setupManager_->setupSession()->deviceURIs();
    const bool prints = device_ && device_->isPrintCapable();
    queueSetupController_ = std::make_shared<TVKDeviceQueueSetupStepController>();
    queueSetupController_->setDelegate(this);
    testPageController_ = std::make_shared<TVKDeviceTestPageStepController>(
        device_,
        TVKConnectToDeviceModel::testPageTitle(setupManager_ != nullptr || nextController_ != nullptr),
        context_.models().usageTracker(),
        [](const QString &key) { return UserDefaults::standard().objectForKey(key); },
        [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); });
    testPageController_->setDelegate(this);
    testPageController_->setSupportPrintTestPage(prints);
    // Whether the device scans, as the setup reported it (a Boolean number; unknown without one).
    if (const QVariant scans = firstDeviceAttribute(TVKNimboSetupManager::SupportsScanningAttribute);
        scans.isValid())
        scanIsSupported_ = scans.toBool();
    testPageController_->setSupportScanTestPage(
        device_ &&
        TVKConnectToDeviceModel::offersScanTest(quint64(device_->locationType()), device_->isScanCapable(),
                                                scanIsSupported_, int(determineQueueTypeForCurrentDevice()),
                                                TVKSystemVersionHelper::isAirScanSupported()));
    screenTitle_ = TVKConnectToDeviceModel::screenTitle(prints);
    screenDescription_ = TVKConnectToDeviceModel::screenDescription(prints);
    // The AirPrint driver is wanted only where a web-setup manager reports the maker's software
    // missing.
    const bool useAirPrintDriver = setupManager_ && !setupManager_->isQZSoftwareInstalled();
    // The connection manager comes from the context (none without its maker).
    if (device_)
        connectionManager_ = context_.models().makeConnectionManager(device_, useAirPrintDriver, scanIsSupported_);
    model_.setConnectionManager(connectionManager_);
    model_.setProcessorMaker([this](int queueType, const QStringList &queuesToRemove) {
        return context_.models().makeQueueProcessor(device_, TVKQueueType(queueType), nullptr,
                                                    queuesToRemove);
    });
    model_.setListener(this);
    // The protocols the setup found the device to serve, for a device that asks for them (none
    // when no device URI has them).
    if (device_ && device_->respondsTo(ITVKPrinter::OptionalMember::NeedsPrintingProtocolsSupportInfo) &&
        device_->needsPrintingProtocolsSupportInfo() &&
        device_->respondsTo(ITVKPrinter::OptionalMember::SupportedPrintingProtocols))
        device_->setSupportedPrintingProtocols(
            firstDeviceAttribute(PrintingProtocolsAttribute).toStringList());
}

QVariant TVKConnectToDeviceController::firstDeviceAttribute(const QString &name) const {
    if (!setupManager_ || !setupManager_->taskHost())
        return QVariant();
    for (const QString &uri : deviceURIs_) {
        const QVariant value = setupManager_->taskHost()->deviceAttributeForName(name, uri);
        if (value.isValid() && !value.isNull())
            return value;
    }
    return QVariant();
}

TVKConnectToDeviceController::~TVKConnectToDeviceController() {
    cancelAllScheduled();
    if (checkedQueue_)
        checkedQueue_->stopAccessibilityCheck();
    if (queueSetupController_)
        queueSetupController_->setCollapseNotificationBlock(nullptr);
    cancelQueueCreation();
    if (credentials_)
        credentials_->setDelegate(nullptr);
    queueSetupController_->setDelegate(nullptr);
    testPageController_->setDelegate(nullptr);
    testPageController_->stopAllActivities();
    model_.setListener(nullptr);
    model_.stopQueueSearch();
    // The steps go before the view that holds theirs.
    delete stepsContainer_;
    stepsContainer_ = nullptr;
    queueSetupController_.reset();
    testPageController_.reset();
}

QWidget *TVKConnectToDeviceController::loadView() {
    auto *view = new QWidget;
    Ui::ConnectToDeviceController ui;
    ui.setupUi(view);
    rootView_ = view;
    screenTitleLabel_ = ui.screenTitleLabel;
    screenDescriptionLabel_ = ui.screenDescriptionLabel;
    auto &fonts = TVKFontsCollection::sharedCollection();
    screenTitleLabel_->setFont(fonts.headerFont());
    screenTitleLabel_->setText(screenTitle_);
    screenTitleLabel_->setAccessibleName(screenTitle_);
    screenDescriptionLabel_->setFont(fonts.descriptionRegularFont());
    screenDescriptionLabel_->setText(screenDescription_);
    stepsContainer_ = new TVKConfigurationStepsContainer(ui.stepsContainerView, this);
    stepsContainer_->initializeSteps({queueSetupController_, testPageController_});
    // Keyboard order: step 1's buttons before step 2's controls.
    queueSetupController_->contentView()->setAccessibleName(localized(QStringLiteral("Step 1: Print queue")));
    testPageController_->contentView()->setAccessibleName(localized(QStringLiteral("Step 2: Test page")));
    fitTitle();
    return view;
}

void TVKConnectToDeviceController::fitTitle() {
    QWidget *root = rootView_;
    if (!root || !screenTitleLabel_)
        return;
    const int available = root->width() - kTitleMargin;
    QFont font = screenTitleLabel_->font();
    int needed = QFontMetrics(font).horizontalAdvance(screenTitle_);
    for (int size = font.pointSize() - 1; size >= kSmallestTitlePointSize && needed > available; --size) {
        font.setPointSize(size);
        screenTitleLabel_->setFont(font);
        needed = QFontMetrics(font).horizontalAdvance(screenTitle_);
    }
}

TVKQueueType TVKConnectToDeviceController::determineQueueTypeForCurrentDevice() const {
    const ITVKPrinter *device = device_.get();
    const bool softwareInstalled = setupManager_ && setupManager_->isQZSoftwareInstalled();
    return TVKQueueType(TVKConnectToDeviceModel::queueType(
        TVKNetworkPrinter::isSharedNetworkPrinter(device), softwareInstalled,
        TVKNetworkPrinter::isRIOUSBNetworkPrinter(device)));
}

// ---- Appearing and leaving ----

void TVKConnectToDeviceController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    view();
    fitTitle();
    expandStep(nullptr, false);
    if (setupManager_)
        setupManager_->setLocalSetupCompleted(false);
    queueSetupController_->setProgressState(1, false);
}

void TVKConnectToDeviceController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    if (setupManager_)
        setupManager_->completeSoftwareInstallation();
    model_.runQueueSearch();
}

void TVKConnectToDeviceController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    cancelDiscovering();
    testPageController_->prepareForDisappearance();
    userRequestedNewQueueCreation_ = false;
    queueSetupController_->setCollapseNotificationBlock(nullptr);
    cancelAllScheduled();
}

void TVKConnectToDeviceController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    testPageController_->setPrinter(QString());
    testPageController_->stopAllActivities();
}

void TVKConnectToDeviceController::cancelDiscovering() {
    if (checkedQueue_) {
        checkedQueue_->stopAccessibilityCheck();
        checkedQueue_.reset();
    }
    model_.stopQueueSearch();
    dismissUserCredentialsSheet();
    cancelQueueCreation();
    cancelScheduled(enableControlsTimer_);
}

bool TVKConnectToDeviceController::handleBackButtonPressed(QObject *sender) {
    testPageController_->resetProgressState();
    cancelQueueCreation();
    return TVKNavigationChildController::handleBackButtonPressed(sender);
}

void TVKConnectToDeviceController::displayNextController() {
    TVKNavigationChildControllerPtr next = nextController_;
    if (!next && setupManager_)
        next = TVKSetupCompletionScreenFactory::screenForStep(
            context_, setupManager_, setupManager_->makeControllerForSetupCompletion());
    if (!next)
        next = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            context_, connectionManager_ ? connectionManager_->device() : device_, false);
    if (next && navigationController())
        navigationController()->pushChildController(next, true);
    if (setupManager_)
        setupManager_->setLocalSetupCompleted(true);
}

// ---- The queue search ----

std::shared_ptr<TVKPrinterQueue> TVKConnectToDeviceController::targetQueue() const {
    if (!connectionManager_ || !connectionManager_->queueSearcher())
        return nullptr;
    return connectionManager_->queueSearcher()->targetQueue();
}

unsigned TVKConnectToDeviceController::existedQueueOrigin() const {
    if (!device_ || !device_->isPrintCapable())
        return 0;
    const auto queue = targetQueue();
    return queue ? unsigned(queue->driverOrigin()) : 0;
}

qint64 TVKConnectToDeviceController::existedQueueMatchResult() const {
    if (!device_ || !device_->isPrintCapable() || !connectionManager_ || !connectionManager_->queueSearcher())
        return 0;
    return qint64(connectionManager_->queueSearcher()->matchResult());
}

void TVKConnectToDeviceController::connectModelDidUpdateQueueSearchResult(TVKConnectToDeviceModel &) {
    TVKDeviceConnectionManager &manager = *connectionManager_;
    const auto queue = targetQueue();
    if (!queue) {
        loggedQueuesIDs_.clear();
        reloadQueueSetupStepController();
        testPageController_->resetProgressState();
        return;
    }
    if (queue->driverOrigin() == TVKDriverOriginQZ) {
        dismissProblemsWithConnectionAlert();
        dismissQZSoftwareInstalledImproperAlert();
        dismissAlert(credentialsNotAcceptedAlert_);
    } else if (model_.queueProcessor() && model_.queueProcessor()->queueType() != TVKQueueTypeMakersDriver) {
        dismissProblemsWithConnectionAlert();
    }
    testPageController_->setPrinter(manager.printer().value_or(QString()));
    testPageController_->setAvailablePapers(
        manager.availablePapers().value_or(QList<std::shared_ptr<TVKPaper>>()));
    announceQueue(queue->deviceURI().value_or(QString()), queue->identifier());
    if (manager.deviceScanCapabilities() != TVKDeviceScanCapabilitiesUndecided)
        handleDeviceQueueDiscovered();
}

void TVKConnectToDeviceController::announceQueue(const QString &deviceURI, const QString &queueIdentifier) {
    // The later screens (the finish screen) find it in the session.
    context_.session().setMadeQueue(TVKSetupQueue{deviceURI, queueIdentifier});
    if (setupManager_)
        setupManager_->updatePrinterURL(
            deviceURI.isEmpty() ? std::nullopt : std::optional<QString>(deviceURI), queueIdentifier);
}

void TVKConnectToDeviceController::connectModelQueueSearchDidFail(TVKConnectToDeviceModel &) {
    // Step 1 tells why, with Retry; the test page step closes (Continue off) until the print
    // server answers again.
    cancelScheduled(testPageExpandTimer_);
    queueSetupController_->setProgressState(0, true);
    openQueueSetupStepController();
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestRetry(
    TVKDeviceQueueSetupStepController *) {
    queueSetupController_->disableControls();
    queueSetupController_->setProgressState(1, true);
    model_.retryQueueSearch();
}

void TVKConnectToDeviceController::connectModelDidResolveScanCapabilities(TVKConnectToDeviceModel &) {
    TVKDeviceConnectionManager &manager = *connectionManager_;
    const bool scans = manager.deviceScanCapabilities() == TVKDeviceScanCapabilitiesSupported;
    testPageController_->setSupportScanTestPage(scans);
    if (scans)
        scanIsSupported_ = true;
    if (!testPageController_->printer().isEmpty()) {
        TVKLog(LogLevel::Debug, "[TVKConnectToDeviceController] Showing test page controller");
        handleDeviceQueueDiscovered();
    }
}

void TVKConnectToDeviceController::handleDeviceQueueDiscovered() {
    const auto queue = targetQueue();
    TVKConnectToDeviceModel::QueueFacts facts;
    facts.devicePrints = device_ && device_->isPrintCapable();
    facts.airPrintOrGenericSharedQueue =
        TVKNetworkPrinter::isAirPrintOrGenericSharedNetworkPrinter(device_.get());
    facts.driverOrigin = existedQueueOrigin();
    facts.matchResult = existedQueueMatchResult();
    facts.useAirPrintDriver = connectionManager_ && connectionManager_->useAirPrint();
    facts.scanCapability = connectionManager_ ? int(connectionManager_->deviceScanCapabilities()) : 0;
    facts.queueNamesScanner = queue && queue->ICDeviceUUIDString().has_value();
    facts.airScanSupported = TVKSystemVersionHelper::isAirScanSupported();
    if (device_ && device_->printerURI())
        facts.printerURI = device_->printerURI()->toString();
    const TVKConnectToDeviceModel::Verdict verdict = model_.judge(facts);
    testPageController_->setSupportScanTestPage(verdict.offerScanTest);
    if (facts.scanCapability == 1 && !verdict.offerScanTest)
        TVKLog(LogLevel::Warning,
               "[TVKConnectToDeviceController] - The device is scan capable but queue is created "
               "without scan support or AirScan doen not supported by the target system");
    if (verdict.judgement == TVKConnectToDeviceModel::Judgement::ReloadQueueStep) {
        reloadQueueSetupStepController();
        return;
    }
    queueSetupController_->setProgressState(2, true);
    trackQueueCreationWithOrigin(facts.driverOrigin);
    expandTestPageStep();
}

void TVKConnectToDeviceController::reloadQueueSetupStepController() {
    const auto queue = targetQueue();
    if (queue && existedQueueMatchResult() == 3) {
        if (checkedQueue_ && checkedQueue_ != queue)
            checkedQueue_->stopAccessibilityCheck();
        checkedQueue_ = queue;
        QPointer<TVKConnectToDeviceController> self(this);
        queue->checkAccessibilityWithCompletion(
            [self](bool accessible) {
                if (!self)
                    return;
                self->checkedQueue_.reset();
                if (accessible) {
                    self->queueSetupController_->setProgressState(2, true);
                    self->expandTestPageStep();
                } else {
                    self->queueSetupController_->setProgressState(0, true);
                    self->openQueueSetupStepController();
                }
            },
            queueAccessibilityTimeout_);
        return;
    }
    queueSetupController_->setProgressState(0, true);
    openQueueSetupStepController();
}

void TVKConnectToDeviceController::openQueueSetupStepController() {
    cancelScheduled(enableControlsTimer_);
    TVKDeviceQueueSetupStepController *step = queueSetupController_.get();
    const unsigned origin = existedQueueOrigin();
    const qint64 match = existedQueueMatchResult();
    const QString failure = model_.queueSearchFailure();
    if (openedStepController_ != step) {
        step->setDriverOrigin(origin);
        step->setQueueMatchResult(match);
        step->setQueueSearchFailure(failure);
        expandStep(step, true);
        return;
    }
    const bool changed = step->driverOrigin() != origin || step->queueMatchResult() != match ||
                         step->queueSearchFailure() != failure;
    step->setDriverOrigin(origin);
    step->setQueueMatchResult(match);
    step->setQueueSearchFailure(failure);
    if (!changed) {
        // The open step keeps its content; what the user asked for has ended (a queue made
        // again with the same driver, another failed look), so its buttons come back.
        expandStep(step, true);
        if (!model_.isCreatingQueue())
            step->enableControls();
        return;
    }
    // Close the step and open it again with its new content.
    QPointer<TVKConnectToDeviceController> self(this);
    step->setCollapseNotificationBlock([self] {
        if (!self)
            return;
        self->queueSetupController_->setCollapseNotificationBlock(nullptr);
        self->expandStep(self->queueSetupController_.get(), true);
    });
    expandStep(nullptr, true);
}

void TVKConnectToDeviceController::expandStep(ITVKConfigurationStepController *step, bool animated) {
    openedStepController_ = step;
    if (stepsContainer_)
        stepsContainer_->expandContentOfStep(step, animated);
    const bool canContinue = step != nullptr && step == testPageController_.get();
    if (canContinue != canContinue_) {
        canContinue_ = canContinue;
        emit canContinueChanged();
    }
}

void TVKConnectToDeviceController::expandTestPageStep() {
    cancelScheduled(enableControlsTimer_);
    schedule(testPageExpandTimer_, kTestPageExpandDelayMs,
             [this] { expandStep(testPageController_.get(), true); });
}

void TVKConnectToDeviceController::configurationStepControllerDidChangeProgressState(
    TVKConfigurationStepController *step, unsigned state) {
    if (!step)
        return;
    QPointer<QTimer> &deselect =
        step == queueSetupController_.get() ? deselectQueueStepTimer_ : deselectTestPageStepTimer_;
    switch (state) {
    case 2: {
        QPointer<TVKConfigurationStepController> target(step);
        schedule(deselect, kDeselectDelayMs, [target] {
            if (target)
                target->setSelected(false, true);
        });
        break;
    }
    case 1:
        cancelScheduled(deselect);
        step->setSelected(true, true);
        break;
    default:
        cancelScheduled(deselect);
        step->setSelected(step == queueSetupController_.get() || step == openedStepController_, true);
        break;
    }
}

void TVKConnectToDeviceController::updateStateOnPrinterChange() {
    cancelScheduled(enableControlsTimer_);
    if (targetQueue()) {
        handleDeviceQueueDiscovered();
        return;
    }
    queueSetupController_->setProgressState(0, true);
    expandStep(queueSetupController_.get(), true);
    testPageController_->resetProgressState();
}

// ---- Requests from step 1 ----

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestAddNewDevice(
    TVKDeviceQueueSetupStepController *) {
    queueSetupController_->disableControls();
    userRequestedNewQueueCreation_ = true;
    startTargetQueueCreationAndOldQueuesRemoving(existedQueueMatchResult() == 3 ? createdQueueIDsToUpdate()
                                                                                : QStringList());
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestSwitchToQZDriver(
    TVKDeviceQueueSetupStepController *) {
    queueSetupController_->disableControls();
    queueSetupController_->setProgressState(0, true);
    switchToQZQueue();
}

void TVKConnectToDeviceController::switchToQZQueue() {
    const QStringList queues = createdQueueIDsToRemove();
    if (queues.isEmpty()) {
        TVKLog(LogLevel::Warning, "[TVKConnectToDeviceController] - No queues for removing");
        updateStateOnPrinterChange();
        return;
    }
    TVKLog(LogLevel::Debug, "[TVKConnectToDeviceController] Removing queues: %@",
           queues.join(QStringLiteral(", ")));
    startTargetQueueCreationAndOldQueuesRemoving(
        queues, TVKConnectToDeviceModel::switchQueueType(int(determineQueueTypeForCurrentDevice())));
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestUseCurrentDriver(
    TVKDeviceQueueSetupStepController *) {
    queueSetupController_->disableControls();
    if (device_ && device_->printerURI())
        model_.markPrinterAsAlreadyWarned(device_->printerURI()->toString());
    queueSetupController_->setProgressState(2, true);
    expandTestPageStep();
    trackQueueCreationWithOrigin(1);
}

QStringList TVKConnectToDeviceController::createdQueueIDsToRemove() const {
    const TVKQueueMatchingBlock block = device_ ? device_->queueMatchingBlock() : TVKQueueMatchingBlock();
    if (!block || !connectionManager_ || !connectionManager_->queueSearcher())
        return {};
    std::vector<TVKPrinterQueueRef> queues;
    for (const QString &identifier : connectionManager_->queueSearcher()->lastDiscovededQueueIDs())
        if (auto queue = TVKPrinterQueue::queueWithID(identifier))
            queues.push_back(std::move(queue));
    QStringList matched;
    QSet<QString> matchedURIs;
    for (const auto &queue : queues)
        if ((queue->driverOrigin() == TVKDriverOriginGeneric ||
             queue->driverOrigin() == TVKDriverOriginAirPrint) &&
            block(*queue) != TVKQueueMatchNone) {
            matched << queue->identifier();
            if (queue->deviceURI())
                matchedURIs.insert(*queue->deviceURI());
        }
    QStringList faxTwins;
    for (const auto &queue : queues)
        if (queue->driverOrigin() == TVKDriverOriginAirPrint && queue->isFax() &&
            !matched.contains(queue->identifier()) && queue->deviceURI() &&
            matchedURIs.contains(*queue->deviceURI()))
            faxTwins << queue->identifier();
    return matched + faxTwins;
}

QStringList TVKConnectToDeviceController::createdQueueIDsToUpdate() const {
    const TVKQueueMatchingBlock block = device_ ? device_->queueMatchingBlock() : TVKQueueMatchingBlock();
    if (!block || !connectionManager_ || !connectionManager_->queueSearcher())
        return {};
    QStringList result;
    for (const QString &identifier : connectionManager_->queueSearcher()->lastDiscovededQueueIDs())
        if (auto queue = TVKPrinterQueue::queueWithID(identifier); queue && block(*queue) == 3)
            result << identifier;
    return result;
}

// ---- Queue creation ----

void TVKConnectToDeviceController::startTargetQueueCreationAndOldQueuesRemoving(
    const QStringList &queuesToRemove, std::optional<int> queueType) {
    model_.startQueueCreation(queueType.value_or(int(determineQueueTypeForCurrentDevice())), queuesToRemove,
                              scanIsSupported_);
}

void TVKConnectToDeviceController::cancelQueueCreation() {
    model_.cancelQueueCreation();
    queueSetupController_->hideProgressMessage();
}

void TVKConnectToDeviceController::connectModelCreationDidChangeProgress(TVKConnectToDeviceModel &model) {
    queueSetupController_->displayProgressMessage(model.creationProgressMessage());
}

void TVKConnectToDeviceController::connectModelCreationDidFinish(TVKConnectToDeviceModel &, bool succeeded,
                                                                 int alert) {
    if (!succeeded) {
        queueSetupController_->enableControls();
    } else {
        // The queue search has this long to find the new queue before the buttons come back.
        QPointer<TVKDeviceQueueSetupStepController> step(queueSetupController_.get());
        schedule(enableControlsTimer_, kEnableControlsDelayMs, [step] {
            if (step)
                step->enableControls();
        });
    }
    dismissUserCredentialsSheet();
    queueSetupController_->hideProgressMessage();
    switch (TVKConnectToDeviceModel::CreationAlert(alert)) {
    case TVKConnectToDeviceModel::CreationAlert::None:
        break;
    case TVKConnectToDeviceModel::CreationAlert::ProblemsWithConnection:
        presentProblemsWithConnectionAlert();
        break;
    case TVKConnectToDeviceModel::CreationAlert::SoftwareInstalledImproper:
        presentQZSoftwareInstalledImproperAlert();
        break;
    case TVKConnectToDeviceModel::CreationAlert::CredentialsNotAccepted:
        presentCredentialsNotAcceptedAlert();
        break;
    }
}

void TVKConnectToDeviceController::connectModelCreationNeedsCredentials(TVKConnectToDeviceModel &) {
    presentUserCredentialsSheet(TVKUserManagement::currentUserName().value_or(QString()), QString(),
                                TVKUserManagement::isCurrentUserAdministrator());
}

// ---- Credentials ----

QWidget *TVKConnectToDeviceController::sheetWindow() const {
    if (navigationController())
        return navigationController()->window();
    return isViewLoaded() ? const_cast<TVKConnectToDeviceController *>(this)->view()->window() : nullptr;
}

void TVKConnectToDeviceController::presentUserCredentialsSheet(const QString &userName,
                                                               const QString &password, bool administrator) {
    if (credentials_)
        return;
    credentials_ = TVKUserCredentialsSheetController::controllerForPrintQueuesManaging(userName, password,
                                                                                       administrator);
    credentials_->setDelegate(this);
    if (QWidget *window = sheetWindow())
        TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, credentials_->window(), {});
    queueSetupController_->hideProgressMessage();
}

void TVKConnectToDeviceController::dismissUserCredentialsSheet() {
    if (!credentials_)
        return;
    // Released on the next turn of the run loop: this may run inside the sheet's own report.
    std::shared_ptr<TVKUserCredentialsSheetController> sheet(std::move(credentials_));
    if (QWidget *window = sheetWindow())
        TVKMainWindowSheets::com_qz_tarvik_endSheet(window, sheet->window());
    sheet->setDelegate(nullptr);
    QTimer::singleShot(0, [sheet] {});
}

void TVKConnectToDeviceController::userCredentialsSheetControllerDidEnterCredentials(
    TVKUserCredentialsSheetController *sheet) {
    QString login = sheet->login();
    const QString password = sheet->password();
    dismissUserCredentialsSheet();
    if (model_.isCreatingQueue()) {
        model_.continueCreation(login, password);
        if (model_.isCreatingQueue())
            queueSetupController_->displayProgressMessage(model_.creationProgressMessage());
    }
}

void TVKConnectToDeviceController::userCredentialsSheetControllerDidCancel(
    TVKUserCredentialsSheetController *) {
    dismissUserCredentialsSheet();
    cancelQueueCreation();
    queueSetupController_->enableControls();
    updateStateOnPrinterChange();
}

// ---- Alerts ----

void TVKConnectToDeviceController::presentProblemsWithConnectionAlert() {
    if (problemsWithConnectionAlert_)
        return;
    dismissQZSoftwareInstalledImproperAlert();
    dismissAlert(credentialsNotAcceptedAlert_);
    presentAlert(
        problemsWithConnectionAlert_,
        TVKConnectToDeviceModel::alertText(TVKConnectToDeviceModel::CreationAlert::ProblemsWithConnection));
}

void TVKConnectToDeviceController::dismissProblemsWithConnectionAlert() {
    dismissAlert(problemsWithConnectionAlert_);
}

void TVKConnectToDeviceController::presentQZSoftwareInstalledImproperAlert() {
    if (QZSoftwareInstalledImproperAlert_)
        return;
    dismissProblemsWithConnectionAlert();
    dismissAlert(credentialsNotAcceptedAlert_);
    presentAlert(QZSoftwareInstalledImproperAlert_,
                 TVKConnectToDeviceModel::alertText(
                     TVKConnectToDeviceModel::CreationAlert::SoftwareInstalledImproper));
}

void TVKConnectToDeviceController::dismissQZSoftwareInstalledImproperAlert() {
    dismissAlert(QZSoftwareInstalledImproperAlert_);
}

void TVKConnectToDeviceController::presentCredentialsNotAcceptedAlert() {
    if (credentialsNotAcceptedAlert_)
        return;
    dismissProblemsWithConnectionAlert();
    dismissQZSoftwareInstalledImproperAlert();
    presentAlert(
        credentialsNotAcceptedAlert_,
        TVKConnectToDeviceModel::alertText(TVKConnectToDeviceModel::CreationAlert::CredentialsNotAccepted));
}

void TVKConnectToDeviceController::presentAlert(QPointer<TVKAlert> &slot,
                                                const TVKConnectToDeviceModel::AlertText &text) {
    QPointer<TVKConnectToDeviceController> self(this);
    // The answered alert is told by the slot that still holds it.
    auto shown = std::make_shared<QPointer<TVKAlert>>();
    TVKAlert *alert = pravon::presentAlert(
        sheetWindow(), TVKAlertContent{text.message, text.information, {localized(QStringLiteral("OK"))}},
        [self, shown](qint64) {
            if (!self || !*shown)
                return;
            if (self->problemsWithConnectionAlert_ == *shown)
                self->dismissProblemsWithConnectionAlert();
            else if (self->QZSoftwareInstalledImproperAlert_ == *shown)
                self->dismissQZSoftwareInstalledImproperAlert();
            else if (self->credentialsNotAcceptedAlert_ == *shown)
                self->dismissAlert(self->credentialsNotAcceptedAlert_);
        });
    *shown = alert;
    slot = alert;
}

void TVKConnectToDeviceController::dismissAlert(QPointer<TVKAlert> &slot) {
    if (!slot)
        return;
    QPointer<TVKAlert> alert = slot;
    slot.clear();
    if (QWidget *window = sheetWindow();
        window && TVKMainWindowSheets::sheetsOfWindow(window).contains(alert.data()))
        alert->com_qz_tarvik_closeSheetInWindow(window);
    if (alert)
        alert->deleteLater();
    queueSetupController_->enableControls();
}

// ---- Usage events ----

void TVKConnectToDeviceController::trackQueueCreationWithOrigin(unsigned origin) {
    const auto queue = targetQueue();
    // Without a queue there is nothing to record the event against: it is not sent.
    if (!queue || loggedQueuesIDs_.contains(queue->identifier()))
        return;
    loggedQueuesIDs_ << queue->identifier();
    ITVKUsageTracker *tracker = context_.models().usageTracker();
    if (!tracker)
        return;
    tracker->sendEvent(QStringLiteral("PrintQueueSetup"),
                       TVKConnectToDeviceModel::queueUsageAction(origin, userRequestedNewQueueCreation_),
                       device_ ? device_->modelName() : QString());
    tracker->dispatch();
}

// ---- Delayed calls ----

void TVKConnectToDeviceController::schedule(QPointer<QTimer> &slot, int ms, std::function<void()> work) {
    cancelScheduled(slot);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    connect(timer, &QTimer::timeout, this, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    slot = timer;
    timer->start();
}

void TVKConnectToDeviceController::cancelScheduled(QPointer<QTimer> &slot) {
    if (slot) {
        slot->stop();
        slot->deleteLater();
    }
    slot.clear();
}

void TVKConnectToDeviceController::cancelAllScheduled() {
    cancelScheduled(enableControlsTimer_);
    cancelScheduled(testPageExpandTimer_);
    cancelScheduled(deselectQueueStepTimer_);
    cancelScheduled(deselectTestPageStepTimer_);
}

} // namespace pravon
