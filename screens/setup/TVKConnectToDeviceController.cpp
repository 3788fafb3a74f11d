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

#include <QApplication>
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
        [models = &context_.models()](const QString &key) { return models->setting(key); },
        [models = &context_.models()](std::function<void()> work) { models->runInBackground(std::move(work)); });
    testPageController_->setDelegate(this);
    testPageController_->setSupportPrintTestPage(prints);
    // Whether the device scans, as the setup reported it (a Boolean number; unknown without one).
    if (const QVariant scans = firstDeviceAttribute(TVKNimboSetupManager::SupportsScanningAttribute);
        scans.isValid())
        scanIsSupported_ = scans.toBool();
    testPageController_->setSupportScanTestPage(
        device_ &&
        TVKConnectToDeviceModel::offersScanTest(device_->locationType(), device_->isScanCapable(), scanIsSupported_,
                                                determineQueueTypeForCurrentDevice(),
                                                TVKSystemVersionHelper::isAirScanSupported()));
    screenTitle_ = TVKConnectToDeviceModel::screenTitle(prints);
    screenDescription_ = TVKConnectToDeviceModel::screenDescription(prints);
    // The AirPrint driver is wanted only where a web-setup manager reports the maker's software
    // missing.
    const bool useAirPrintDriver = setupManager_ && !setupManager_->isQZSoftwareInstalled();
    // The model makes its workers with the context's makers (none without a maker).
    model_.makeWorkers(context_.models(), device_, useAirPrintDriver, scanIsSupported_);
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
    model_.stopAccessibilityCheck();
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
    model_.stopAccessibilityCheck();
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
    if (!next) {
        const std::shared_ptr<ITVKPrinter> searched = model_.searchedDevice();
        next = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            context_, searched ? searched : device_, false);
    }
    if (next && navigationController())
        navigationController()->pushChildController(next, true);
    if (setupManager_)
        setupManager_->setLocalSetupCompleted(true);
}

// ---- The queue search ----

std::shared_ptr<TVKPrinterQueue> TVKConnectToDeviceController::targetQueue() const {
    return model_.targetQueue();
}

TVKDriverOrigin TVKConnectToDeviceController::existedQueueOrigin() const {
    if (!device_ || !device_->isPrintCapable())
        return TVKDriverOriginNone;
    const auto queue = targetQueue();
    return queue ? queue->driverOrigin() : TVKDriverOriginNone;
}

TVKQueueMatchResult TVKConnectToDeviceController::existedQueueMatchResult() const {
    if (!device_ || !device_->isPrintCapable())
        return TVKQueueMatchNone;
    return model_.targetMatchResult();
}

void TVKConnectToDeviceController::connectModelDidUpdateQueueSearchResult(TVKConnectToDeviceModel &) {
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
        dismissAlert(printServerAlert_);
    } else if (const auto creating = model_.creationQueueType();
               creating && *creating != TVKQueueTypeMakersDriver) {
        dismissProblemsWithConnectionAlert();
    }
    testPageController_->setPrinter(model_.targetPrinter().value_or(QString()));
    testPageController_->setAvailablePapers(model_.targetPapers());
    announceQueue(queue->deviceURI().value_or(QString()), queue->identifier());
    if (model_.scanCapability() != TVKDeviceScanCapabilitiesUndecided)
        handleDeviceQueueDiscovered();
}

void TVKConnectToDeviceController::connectModelDidReadPapers(TVKConnectToDeviceModel &model) {
    testPageController_->setAvailablePapers(model.targetPapers());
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
    const bool scans = model_.scanCapability() == TVKDeviceScanCapabilitiesSupported;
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
    facts.useAirPrintDriver = model_.usesAirPrintDriver();
    facts.scanCapability = model_.scanCapability();
    facts.queueNamesScanner = queue && queue->ICDeviceUUIDString().has_value();
    facts.airScanSupported = TVKSystemVersionHelper::isAirScanSupported();
    if (device_ && device_->printerURI())
        facts.printerURI = device_->printerURI()->toString();
    const TVKConnectToDeviceModel::Verdict verdict = model_.judge(facts);
    testPageController_->setSupportScanTestPage(verdict.offerScanTest);
    if (facts.scanCapability == TVKDeviceScanCapabilitiesSupported && !verdict.offerScanTest)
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
    if (targetQueue() && existedQueueMatchResult() == TVKQueueMatchThisDeviceRedo) {
        model_.checkTargetQueueAccessibility();
        return;
    }
    queueSetupController_->setProgressState(0, true);
    openQueueSetupStepController();
}

void TVKConnectToDeviceController::connectModelQueueAccessibilityDidEnd(TVKConnectToDeviceModel &,
                                                                        bool accessible) {
    if (accessible) {
        queueSetupController_->setProgressState(2, true);
        expandTestPageStep();
    } else {
        queueSetupController_->setProgressState(0, true);
        openQueueSetupStepController();
    }
}

void TVKConnectToDeviceController::openQueueSetupStepController() {
    cancelScheduled(enableControlsTimer_);
    TVKDeviceQueueSetupStepController *step = queueSetupController_.get();
    const TVKDriverOrigin origin = existedQueueOrigin();
    const TVKQueueMatchResult match = existedQueueMatchResult();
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
    schedule(testPageExpandTimer_, kTestPageExpandDelayMs, [this] {
        expandStep(testPageController_.get(), true);
        // A focus step 1 held while its buttons were off goes on to the test page step.
        QWidget *window = rootView_ ? rootView_->window() : nullptr;
        if (window && window->focusWidget() == queueSetupController_->contentView())
            restoreQueueStepFocus();
    });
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
    focusBeforeSheet_ = queueSetupController_->addDeviceButton();
    queueSetupController_->disableControls();
    userRequestedNewQueueCreation_ = true;
    if (existedQueueMatchResult() == TVKQueueMatchThisDeviceRedo) {
        // The queues to make again are chosen from the print server's list first.
        queueSetupController_->displayProgressMessage(QString());
        model_.updateQueues(determineQueueTypeForCurrentDevice(), scanIsSupported_);
        return;
    }
    model_.startQueueCreation(determineQueueTypeForCurrentDevice(), {}, scanIsSupported_);
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestSwitchToQZDriver(
    TVKDeviceQueueSetupStepController *) {
    focusBeforeSheet_ = queueSetupController_->switchToQZDriverButton();
    queueSetupController_->disableControls();
    queueSetupController_->setProgressState(0, true);
    queueSetupController_->displayProgressMessage(QString());
    model_.switchToMakersDriver(determineQueueTypeForCurrentDevice(), scanIsSupported_);
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestUseCurrentDriver(
    TVKDeviceQueueSetupStepController *) {
    focusBeforeSheet_ = queueSetupController_->useCurrentDriverButton();
    queueSetupController_->disableControls();
    if (device_ && device_->printerURI())
        model_.markPrinterAsAlreadyWarned(device_->printerURI()->toString());
    queueSetupController_->setProgressState(2, true);
    expandTestPageStep();
    // The step holds the focus its pressed button had until the test page step opens.
    restoreQueueStepFocus();
    trackQueueCreationWithOrigin(TVKDriverOriginGeneric);
}

void TVKConnectToDeviceController::connectModelQueueChoiceDidFail(TVKConnectToDeviceModel &model) {
    queueSetupController_->hideProgressMessage();
    queueSetupController_->enableControls();
    if (model.queueChoiceFailure())
        presentOnly(printServerAlert_, TVKConnectToDeviceModel::queueChoiceFailureText(*model.queueChoiceFailure()));
}

// ---- Queue creation ----

void TVKConnectToDeviceController::cancelQueueCreation() {
    model_.cancelQueueCreation();
    queueSetupController_->hideProgressMessage();
}

void TVKConnectToDeviceController::connectModelCreationDidChangeProgress(TVKConnectToDeviceModel &model) {
    queueSetupController_->displayProgressMessage(model.creationProgressMessage());
}

void TVKConnectToDeviceController::connectModelCreationDidFinish(TVKConnectToDeviceModel &, bool succeeded,
                                                                 int alert) {
    const auto focusHeldByStep = [this] {
        QWidget *focus = QApplication::focusWidget();
        return !focus || focus == queueSetupController_->contentView();
    };
    if (!succeeded) {
        queueSetupController_->enableControls();
        if (focusHeldByStep())
            restoreQueueStepFocus();
    } else {
        // The queue search has this long to find the new queue before the buttons come back.
        schedule(enableControlsTimer_, kEnableControlsDelayMs, [this, focusHeldByStep] {
            queueSetupController_->enableControls();
            if (focusHeldByStep())
                restoreQueueStepFocus();
        });
    }
    dismissUserCredentialsSheet();
    queueSetupController_->hideProgressMessage();
    switch (TVKConnectToDeviceModel::CreationAlert(alert)) {
    case TVKConnectToDeviceModel::CreationAlert::None:
        break;
    case TVKConnectToDeviceModel::CreationAlert::PrintServerProblem:
        presentOnly(printServerAlert_, model_.creationAlertText());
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
    restoreQueueStepFocus();
}

void TVKConnectToDeviceController::restoreQueueStepFocus() {
    QWidget *root = rootView_;
    if (!root || !root->isVisible() || !queueSetupController_)
        return;
    const auto takes = [](QWidget *w) { return w && w->isVisible() && w->isEnabled(); };
    QWidget *target = nullptr;
    if (takes(focusBeforeSheet_))
        target = focusBeforeSheet_;
    for (QWidget *button : {static_cast<QWidget *>(queueSetupController_->addDeviceButton()),
                            static_cast<QWidget *>(queueSetupController_->switchToQZDriverButton()),
                            static_cast<QWidget *>(queueSetupController_->useCurrentDriverButton())})
        if (!target && takes(button))
            target = button;
    // Step 1 done and the test page step open: its first control is the next one.
    if (!target && openedStepController_ == testPageController_.get()) {
        QWidget *content = testPageController_->contentView();
        for (QWidget *w = content->nextInFocusChain(); w && w != content && !target; w = w->nextInFocusChain())
            if (content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && takes(w))
                target = w;
    }
    // While the step's buttons are off (the work goes on), the step itself holds the focus, so
    // that no key reaches the screen's Back meanwhile; the buttons take it when they come back.
    if (!target)
        target = queueSetupController_->contentView();
    if (target)
        target->setFocus(Qt::OtherFocusReason);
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
    restoreQueueStepFocus();
}

// ---- Alerts ----

void TVKConnectToDeviceController::presentOnly(QPointer<TVKAlert> &slot,
                                               const TVKConnectToDeviceModel::AlertText &text) {
    if (slot)
        return;
    for (QPointer<TVKAlert> *other : {&problemsWithConnectionAlert_, &QZSoftwareInstalledImproperAlert_,
                                      &credentialsNotAcceptedAlert_, &printServerAlert_})
        if (other != &slot)
            dismissAlert(*other);
    presentAlert(slot, text);
}

void TVKConnectToDeviceController::presentProblemsWithConnectionAlert() {
    presentOnly(
        problemsWithConnectionAlert_,
        TVKConnectToDeviceModel::alertText(TVKConnectToDeviceModel::CreationAlert::ProblemsWithConnection));
}

void TVKConnectToDeviceController::dismissProblemsWithConnectionAlert() {
    dismissAlert(problemsWithConnectionAlert_);
}

void TVKConnectToDeviceController::presentQZSoftwareInstalledImproperAlert() {
    presentOnly(QZSoftwareInstalledImproperAlert_,
                TVKConnectToDeviceModel::alertText(TVKConnectToDeviceModel::CreationAlert::SoftwareInstalledImproper));
}

void TVKConnectToDeviceController::dismissQZSoftwareInstalledImproperAlert() {
    dismissAlert(QZSoftwareInstalledImproperAlert_);
}

void TVKConnectToDeviceController::presentCredentialsNotAcceptedAlert() {
    presentOnly(credentialsNotAcceptedAlert_,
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
            else if (self->printServerAlert_ == *shown)
                self->dismissAlert(self->printServerAlert_);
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
    restoreQueueStepFocus();
}

// ---- Usage events ----

void TVKConnectToDeviceController::trackQueueCreationWithOrigin(TVKDriverOrigin origin) {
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
