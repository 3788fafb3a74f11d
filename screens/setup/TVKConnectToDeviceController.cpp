/*
 * Keeps two setup steps, one alert and one credentials sheet in line with a model that makes the
 * decisions. User actions and screen moments go into the model; its reports come back through
 * connectModelChanged() to draw(), which compares the model's values with what was last shown and
 * changes the widgets where they differ. The remembered state is shownQueueProgress_,
 * openedStepController_, shownAlert_ and credentials_, so draw() can run again at any time, even
 * from within one of the calls it makes. A collapse block set on step 1 holds back step changes
 * until a close-and-reopen has finished. Focus is settled last, once buttons, sheets and alerts
 * have their new state.
 */
#include "screens/setup/TVKConnectToDeviceController.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKFontsCollection.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/setup/TVKConfigurationStepsContainer.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKSetupCompletionScreenFactory.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "websetup/TVKNimboSetupManager.h"

#include "ui_ConnectToDeviceController.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

namespace pravon {

using ConnectScreenModel = TVKConnectToDeviceModel;

TVKConnectToDeviceController::TVKConnectToDeviceController(const TVKScreenContext &context,
                                                           std::shared_ptr<ITVKPrinter> device,
                                                           TVKNavigationChildControllerPtr nextController)
    : TVKConnectToDeviceController(context, std::move(device), nullptr, std::move(nextController)) {}

TVKConnectToDeviceController::TVKConnectToDeviceController(const TVKScreenContext &context,
                                                           std::shared_ptr<ITVKPrinter> device,
                                                           std::shared_ptr<TVKNimboSetupManager> setupManager,
                                                           TVKNavigationChildControllerPtr nextController)
    : context_(context), setupManager_(std::move(setupManager)), nextController_(std::move(nextController)) {
    // The model is set up before the steps because the test page step below takes its label and
    // its print and scan support from it. It learns only whether a next screen was given, not
    // which one.
    model_.setUp(context_.models(), device, setupManager_, nextController_ != nullptr);
    queueSetupController_ = std::make_shared<TVKDeviceQueueSetupStepController>();
    queueSetupController_->setDelegate(this);
    testPageController_ =
        std::make_shared<TVKDeviceTestPageStepController>(context_.models(), device, model_.testPageLabel());
    testPageController_->setDelegate(this);
    testPageController_->setSupportPrintTestPage(model_.devicePrints());
    testPageController_->setSupportScanTestPage(model_.offersScanTestPage());
    // Listening starts last: a report draws at once, and draw() uses both step controllers without
    // a null check.
    model_.setListener(this);
}

// Callbacks are cut off before anything is torn down, so that stopping the work below cannot
// report back into a half-destroyed screen. The model itself is a member and outlives this body.
TVKConnectToDeviceController::~TVKConnectToDeviceController() {
    cancelDeselect();
    model_.setListener(nullptr);
    model_.stopAccessibilityCheck();
    queueSetupController_->setCollapseNotificationBlock(nullptr);
    model_.cancelQueueCreation();
    if (credentials_)
        credentials_->setDelegate(nullptr);
    queueSetupController_->setDelegate(nullptr);
    testPageController_->setDelegate(nullptr);
    testPageController_->stopAllActivities();
    model_.stopQueueSearch();
    // The steps go before the view that holds theirs.
    delete stepsContainer_;
    // The container is also a QObject child of this screen, but child deletion would come only
    // after the members are gone. Deleting it here lets go of its share of the steps before the
    // two resets below.
    stepsContainer_ = nullptr;
    queueSetupController_.reset();
    testPageController_.reset();
}

QWidget *TVKConnectToDeviceController::loadView() {
    auto *view = new QWidget;
    Ui::ConnectToDeviceController ui;
    ui.setupUi(view);
    // Set before fitTitle() runs at the end, which measures against this view's width. The Ui
    // object is local; the labels it created belong to the view, so plain pointers to them stay
    // good as long as the view lives.
    rootView_ = view;
    screenTitleLabel_ = ui.screenTitleLabel;
    screenDescriptionLabel_ = ui.screenDescriptionLabel;
    auto &fonts = TVKFontsCollection::sharedCollection();
    screenTitleLabel_->setFont(fonts.headerFont());
    screenTitleLabel_->setText(model_.title());
    screenTitleLabel_->setAccessibleName(model_.title());
    screenDescriptionLabel_->setFont(fonts.descriptionRegularFont());
    screenDescriptionLabel_->setText(model_.description());
    stepsContainer_ = new TVKConfigurationStepsContainer(ui.stepsContainerView, this);
    stepsContainer_->initializeSteps({queueSetupController_, testPageController_});
    // Keyboard order: step 1's buttons before step 2's controls.
    queueSetupController_->contentView()->setAccessibleName(localized(QStringLiteral("Step 1: Print queue")));
    testPageController_->contentView()->setAccessibleName(localized(QStringLiteral("Step 2: Test page")));
    fitTitle();
    return view;
}

// Shrinks the title one point at a time until it fits on one line or reaches
// kSmallestTitlePointSize. With a view 400 wide, 362 remain for the text; a title needing 380 at
// 18 points is tried at 17, then 16 and so on, but not below 14. Does nothing before the view is
// loaded.
void TVKConnectToDeviceController::fitTitle() {
    QWidget *root = rootView_;
    if (!root || !screenTitleLabel_)
        return;
    const QString title = model_.title();
    const int available = root->width() - kTitleMargin;
    QFont font = screenTitleLabel_->font();
    int needed = QFontMetrics(font).horizontalAdvance(title);
    // The search starts below the label's present size, so a later call can shrink the title
    // further but not enlarge it again. A font sized in pixels reports a point size of -1, and the
    // loop does not run.
    for (int size = font.pointSize() - 1; size >= kSmallestTitlePointSize && needed > available; --size) {
        font.setPointSize(size);
        screenTitleLabel_->setFont(font);
        needed = QFontMetrics(font).horizontalAdvance(title);
    }
}

// ---- Appearing and leaving ----

void TVKConnectToDeviceController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    view();
    // Repeated here because the width may differ from the one the view had when it was loaded.
    fitTitle();
    // Both steps fold at once; step 1 spins.
    animated_ = false;
    // animated_ is off only for the length of this call: what the model reports from inside it is
    // drawn at once, later reports animate.
    model_.appearing();
    animated_ = true;
}

void TVKConnectToDeviceController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    model_.appeared();
}

void TVKConnectToDeviceController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    model_.leaving();
    testPageController_->prepareForDisappearance();
    // Drops a reopening of step 1 that still waits for its collapse. A block left behind would
    // make drawOpenStep() return early on each later draw, and the open step would no longer
    // follow the model.
    queueSetupController_->setCollapseNotificationBlock(nullptr);
    cancelDeselect();
}

void TVKConnectToDeviceController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    model_.disappeared();
    testPageController_->stopAllActivities();
}

bool TVKConnectToDeviceController::handleBackButtonPressed(QObject *sender) {
    // The model hears of Back before the base class acts on it; the base class alone decides the
    // result.
    model_.backPressed();
    return TVKNavigationChildController::handleBackButtonPressed(sender);
}

// Picks the next screen in order: the one given at construction, then the one for the manager's
// completion step, then the finish screen. The last also covers a factory that answers null. The
// model is told of the continuation after the push.
void TVKConnectToDeviceController::displayNextController() {
    TVKNavigationChildControllerPtr next;
    if (const auto step = model_.setupCompletionStep(); model_.nextScreen() == ConnectScreenModel::NextScreen::Given)
        next = nextController_;
    else if (step)
        next = TVKSetupCompletionScreenFactory::screenForStep(context_, setupManager_, *step);
    if (!next) // the web-setup manager names none either
        next = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            context_, model_.finishScreenDevice(), false);
    if (next && navigationController())
        navigationController()->pushChildController(next, true);
    model_.continued();
}

// ---- Drawing the model ----

void TVKConnectToDeviceController::connectModelChanged(TVKConnectToDeviceModel &) { draw(); }

void TVKConnectToDeviceController::connectModelDidResetTestPage(TVKConnectToDeviceModel &) {
    testPageController_->resetProgressState();
}

void TVKConnectToDeviceController::draw() {
    TVKDeviceQueueSetupStepController *step1 = queueSetupController_.get();
    // The value is empty until the first draw, so that draw sets the progress whatever it is. It
    // is stored before the step is told, so a draw started by the step's own progress report does
    // not set it again.
    if (shownQueueProgress_ != model_.queueStepProgress()) {
        shownQueueProgress_ = model_.queueStepProgress();
        step1->setProgressState(unsigned(*shownQueueProgress_), animated_);
    }
    step1->setWaitingText(model_.waitingText());
    testPageController_->setSupportScanTestPage(model_.offersScanTestPage());
    if (testPageController_->printer() != model_.testPagePrinter())
        testPageController_->setPrinter(model_.testPagePrinter());
    testPageController_->setAvailablePapers(model_.targetPapers());
    // The step's content goes in before its controls are switched on or off and its message is
    // set. When drawOpenStep() returns early, the rest of the drawing still takes place.
    drawOpenStep();
    model_.areQueueStepControlsEnabled() ? step1->enableControls() : step1->disableControls();
    if (const std::optional<QString> &message = model_.queueStepProgressMessage())
        step1->displayProgressMessage(*message);
    else
        step1->hideProgressMessage();
    drawCredentialsSheet();
    drawAlert();
    // Comes last because it looks at which buttons are enabled and whether a sheet or alert is up,
    // both settled by the lines above.
    moveParkedFocus();
}

// Makes the container's open step match the model's. If step 1 is already open and its driver
// origin, match result or search failure changed, it is closed and opened again; otherwise the
// container is called only when the target differs from openedStepController_.
void TVKConnectToDeviceController::drawOpenStep() {
    TVKDeviceQueueSetupStepController *step1 = queueSetupController_.get();
    // Step 1 is closing to open again with new content: it opens once it has closed.
    if (step1->collapseNotificationBlock())
        return;
    ITVKConfigurationStepController *target = nullptr;
    switch (model_.openStep()) {
    case ConnectScreenModel::OpenStep::None:
        break;
    case ConnectScreenModel::OpenStep::QueueStep: {
        target = step1;
        const ConnectScreenModel::QueueStepContent &content = model_.queueStepContent();
        // Compared before the setters below run; afterwards the old and new values would be equal
        // and no change would be seen.
        const bool changed = step1->driverOrigin() != content.driverOrigin ||
                             step1->queueMatchResult() != content.matchResult ||
                             step1->queueSearchFailure() != content.searchFailure;
        // Set even when step 1 is closed, so that it opens with the current content.
        step1->setDriverOrigin(content.driverOrigin);
        step1->setQueueMatchResult(content.matchResult);
        step1->setQueueSearchFailure(content.searchFailure);
        if (changed && openedStepController_ == step1) {
            // The open step shows its new content by closing and opening again.
            QPointer<TVKConnectToDeviceController> self(this);
            // Installed before the collapse starts, so even a collapse that ends at once finds it.
            // It clears itself first, because draw() would otherwise stop at the check above. The
            // final draw() catches up with reports held back meanwhile: if the model has moved on
            // to the test page, step 1 reopens and then gives way to step 2.
            step1->setCollapseNotificationBlock([self] {
                if (!self)
                    return;
                self->queueSetupController_->setCollapseNotificationBlock(nullptr);
                self->expandStep(self->queueSetupController_.get(), true);
                self->draw();
            });
            expandStep(nullptr, true);
            return;
        }
        break;
    }
    case ConnectScreenModel::OpenStep::TestPageStep:
        target = testPageController_.get();
        break;
    }
    // Without this comparison each report would expand the open step anew.
    if (target != openedStepController_)
        expandStep(target, animated_);
}

// The one place where openedStepController_ and canContinue_ change, which keeps the two in
// agreement: continuing is possible exactly while the test page step is open. A null step closes
// whatever is open. The signal goes out only when the answer flips, so moving from no step to step
// 1 stays silent.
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

// Sets a step's selected look from its progress: selected while in progress, deselected after a
// delay once completed. Each step has its own timer, so one finishing does not disturb the other.
void TVKConnectToDeviceController::configurationStepControllerDidChangeProgressState(
    TVKConfigurationStepController *step, unsigned state) {
    if (!step)
        return;
    // A reference, so that the timer created below lands in the member that belongs to this step.
    QPointer<QTimer> &deselect =
        step == queueSetupController_.get() ? deselectQueueStepTimer_ : deselectTestPageStepTimer_;
    // A pending deselection is void once the state changes again. If a step completes and goes
    // back to work 400 ms later, the timer due at 1000 ms must not take away its selected look.
    if (deselect)
        deselect->stop(), deselect->deleteLater();
    switch (ConnectScreenModel::StepProgress(state)) {
    case ConnectScreenModel::StepProgress::Completed: {
        // A completed step keeps its selected look a moment.
        QPointer<TVKConfigurationStepController> target(step);
        deselect = new QTimer(this);
        deselect->callOnTimeout(this, [target] {
            if (target)
                target->setSelected(false, true);
        });
        deselect->setSingleShot(true);
        deselect->start(kDeselectDelayMs);
        break;
    }
    case ConnectScreenModel::StepProgress::InProgress:
        step->setSelected(true, true);
        break;
    case ConnectScreenModel::StepProgress::NotStarted:
        // Step 1 looks selected even before it starts, as it is where the work begins; step 2 only
        // while it is open.
        step->setSelected(step == queueSetupController_.get() || step == openedStepController_, true);
        break;
    }
}

// The pointers are left as they are: each QPointer turns null when its timer is deleted, and
// stopping a timer twice before that does no harm.
void TVKConnectToDeviceController::cancelDeselect() {
    for (QTimer *timer : {deselectQueueStepTimer_.data(), deselectTestPageStepTimer_.data()})
        if (timer)
            timer->stop(), timer->deleteLater();
}

// ---- The user's actions ----

void TVKConnectToDeviceController::act(QWidget *button, void (TVKConnectToDeviceModel::*action)()) {
    focusBeforeSheet_ = button;
    (model_.*action)();
    // The pressed button is off now: the step holds the focus until a control takes it.
    restoreQueueStepFocus();
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestAddNewDevice(
    TVKDeviceQueueSetupStepController *step) {
    act(step->addDeviceButton(), &ConnectScreenModel::addDevice);
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestSwitchToQZDriver(
    TVKDeviceQueueSetupStepController *step) {
    act(step->switchToQZDriverButton(), &ConnectScreenModel::switchToMakersDriverRequested);
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestUseCurrentDriver(
    TVKDeviceQueueSetupStepController *step) {
    act(step->useCurrentDriverButton(), &ConnectScreenModel::useCurrentDriver);
}

void TVKConnectToDeviceController::deviceQueueSetupStepControllerDidRequestRetry(
    TVKDeviceQueueSetupStepController *step) {
    // A retry is remembered under the add-device button, so the focus returns there.
    act(step->addDeviceButton(), &ConnectScreenModel::retry);
}

void TVKConnectToDeviceController::userCredentialsSheetControllerDidEnterCredentials(
    TVKUserCredentialsSheetController *sheet) {
    const QString login = sheet->login();
    const QString password = sheet->password();
    // Login and password are copied out first, since this call gives up the sheet. It must come
    // before the model gets them: if the model asks for credentials again at once,
    // drawCredentialsSheet() finds none open and makes a new sheet.
    dismissUserCredentialsSheet();
    model_.credentialsEntered(login, password);
}

void TVKConnectToDeviceController::userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *) {
    dismissUserCredentialsSheet();
    model_.credentialsCancelled();
    // Dismissing has already placed the focus, but the model's answer to the cancel may have
    // switched step 1's buttons back on, so the choice is made again.
    restoreQueueStepFocus();
}

// ---- Sheets and alerts ----

QWidget *TVKConnectToDeviceController::sheetWindow() const {
    if (navigationController())
        return navigationController()->window();
    return isViewLoaded() ? const_cast<TVKConnectToDeviceController *>(this)->view()->window() : nullptr;
}

void TVKConnectToDeviceController::drawCredentialsSheet() {
    if (!model_.credentialsWanted()) {
        dismissUserCredentialsSheet();
        return;
    }
    // A sheet that is already up is left alone, so a draw in the meantime does not wipe what the
    // user has typed.
    if (credentials_)
        return;
    credentials_ = TVKUserCredentialsSheetController::controllerForPrintQueuesManaging(
        model_.credentialsUserName(), QString(), model_.credentialsUserIsAdministrator());
    credentials_->setDelegate(this);
    if (QWidget *window = sheetWindow())
        TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, credentials_->window(), {});
}

void TVKConnectToDeviceController::dismissUserCredentialsSheet() {
    if (!credentials_)
        return;
    // Released on the next turn of the run loop: this may run inside the sheet's own report.
    std::shared_ptr<TVKUserCredentialsSheetController> sheet(std::move(credentials_));
    if (QWidget *window = sheetWindow())
        TVKMainWindowSheets::com_qz_tarvik_endSheet(window, sheet->window());
    sheet->setDelegate(nullptr);
    // The empty function exists for what it captures: it holds the last reference, and the sheet
    // is freed when the timer drops it. The shared pointer is there because this function has to
    // be copyable.
    QTimer::singleShot(0, [sheet] {});
    restoreQueueStepFocus();
}

// Compares kinds of alert, not texts: the same kind is not presented twice. A different kind
// replaces the one shown, and None only takes it away.
void TVKConnectToDeviceController::drawAlert() {
    if (model_.alert() == shownAlert_)
        return;
    dismissAlert();
    if (model_.alert() == Alert::None)
        return;
    const ConnectScreenModel::AlertText &text = model_.shownAlertText();
    QPointer<TVKConnectToDeviceController> self(this);
    // The answer counts only for the alert it belongs to.
    auto shown = std::make_shared<QPointer<TVKAlert>>();
    TVKAlert *alert = pravon::presentAlert(
        sheetWindow(), TVKAlertContent{text.message, text.information, {localized(QStringLiteral("OK"))}},
        [self, shown](qint64) {
            // Once dismissAlert() has cleared alert_, or another alert has taken its place, the
            // two pointers differ and a late answer is dropped. An accepted answer only goes to
            // the model; the alert is cleared when a draw finds the model's alert changed.
            if (self && *shown && self->alert_ == *shown)
                self->model_.alertAnswered();
        });
    *shown = alert;
    alert_ = alert;
    shownAlert_ = model_.alert();
}

void TVKConnectToDeviceController::dismissAlert() {
    // Reset even if the alert object is already gone, so the same kind can be shown again later.
    shownAlert_ = Alert::None;
    if (!alert_)
        return;
    QPointer<TVKAlert> alert = alert_;
    // Cleared before the sheet closes, so that an answer sent by the closing itself does not count
    // as the user's.
    alert_.clear();
    // The alert may have left the window already, for instance after its button was pressed, so it
    // is closed only while still listed there.
    if (QWidget *window = sheetWindow();
        window && TVKMainWindowSheets::sheetsOfWindow(window).contains(alert.data()))
        alert->com_qz_tarvik_closeSheetInWindow(window);
    // Deleted later rather than now, as this can run inside the alert's own answer function. The
    // pointer is checked because closing may have deleted it.
    if (alert)
        alert->deleteLater();
    restoreQueueStepFocus();
}

// ---- Keyboard focus ----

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
        // The focus chain is a ring through the whole window, so the walk ends when it is back at
        // the content view, and widgets outside that view are skipped. Only controls reachable
        // with Tab count.
        for (QWidget *w = content->nextInFocusChain(); w && w != content && !target; w = w->nextInFocusChain())
            if (content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && takes(w))
                target = w;
    }
    // While the step's buttons are off (the work goes on), the step itself holds the focus, so
    // that no key reaches the screen's Back meanwhile; the buttons take it when they come back.
    if (!target)
        target = queueSetupController_->contentView();
    target->setFocus(Qt::OtherFocusReason);
}

// Runs at the end of each draw and must not pull the focus away from the user. It acts only when
// the focus is on step 1's own view or nowhere, and not while a sheet or alert is up.
void TVKConnectToDeviceController::moveParkedFocus() {
    QWidget *root = rootView_;
    if (!root || !root->isVisible() || credentials_ || alert_)
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != queueSetupController_->contentView())
        return;
    // No focus at all may just mean that the window is in the background, so in that case the
    // window must be the active one.
    if (focus || root->window()->isActiveWindow())
        restoreQueueStepFocus();
}

} // namespace pravon
