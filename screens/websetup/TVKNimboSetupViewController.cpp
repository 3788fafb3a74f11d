/*
 * Presents the online setup of a device: the model decides each step and calls this screen as its
 * presenter, while the running task calls it as its view host. Task views cross-fade inside
 * taskViewHost_, except those of the web-frame task, which go to an overlay frame that then also
 * takes the modeless and resolve progress. Progress handlers, alert completions and credentials
 * challenges are held here until they are answered, at the latest by the destructor. When the
 * model moves on, makeNextScreen turns its choice into a screen and replaceScreen puts that in
 * this one's place.
 */
#include "screens/websetup/TVKNimboSetupViewController.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKLayoutConstraint.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKViewExtensions.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKHardwareSetupViewController.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "screens/websetup/TVKInformativeText.h"
#include "screens/websetup/TVKWebSetupScreenFactory.h"

#include "ui_NimboSetupView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTextDocument>
#include <QTextFormat>
#include <QVBoxLayout>
#include <QWindow>

namespace pravon {

// Ties the interface's text-style id to Qt's range for application properties.
// QTextFormat::UserProperty is 0x100000, so the id must be 1048577; a change on the interface's
// side stops the build here.
static_assert(IKytoTaskViewHost::TextStyleProperty == QTextFormat::UserProperty + 1);

namespace {

using Attr = TVKLayoutConstraint::Attribute;

// The view becomes a child of the host before the constraints between the two are made.
// QWidget::setParent also hides the view, so the caller has to show it afterwards.
void pinToEdges(QWidget *view, QWidget *host) {
    view->setParent(host);
    TVKViewExtensions::com_qz_tarvik_addConstraints(
        host, {TVKLayoutConstraint::make(view, Attr::Left, host, Attr::Left),
               TVKLayoutConstraint::make(view, Attr::Right, host, Attr::Right),
               TVKLayoutConstraint::make(view, Attr::Top, host, Attr::Top),
               TVKLayoutConstraint::make(view, Attr::Bottom, host, Attr::Bottom)});
}

// The opacity is set to its start value at once, so the view is not painted at full strength
// before the first step. The effect belongs to the view, and setting it deletes the view's former
// one; the animation belongs to the given parent and goes with it.
QPropertyAnimation *fade(QWidget *view, double from, double to, QObject *parent) {
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", parent);
    animation->setDuration(TVKNimboSetupViewController::FadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

} // namespace

TVKNimboSetupViewController::TVKNimboSetupViewController(const TVKScreenContext &context,
                                                         std::shared_ptr<TVKNimboSetupManager> manager,
                                                         std::function<void()> startupBlock,
                                                         bool checkForAvailableComponents,
                                                         TVKNimboSetupModel::LoaderMaker makeLoader)
    : context_(context), viewHost_(std::make_shared<TVKTaskViewHost>(*this, context.windowServices())),
      model_(context.models(), std::move(manager), std::move(startupBlock), checkForAvailableComponents,
             std::move(makeLoader)) {
    // The model gets a plain pointer, which the destructor takes back before anything else. The
    // two connections pass the model's navigation signals on as the screen's own.
    model_.setPresenter(this);
    connect(&model_, &TVKNimboSetupModel::canContinueChanged, this,
            &TVKNimboSetupViewController::canContinueChanged);
    connect(&model_, &TVKNimboSetupModel::canGoBackChanged, this,
            &TVKNimboSetupViewController::canGoBackChanged);
}

TVKNimboSetupViewController::TVKNimboSetupViewController(const TVKScreenContext &context,
                                                         std::shared_ptr<TVKNimboSetupManager> manager,
                                                         bool checkForAvailableComponents)
    : TVKNimboSetupViewController(context, std::move(manager), nullptr, checkForAvailableComponents) {}

TVKNimboSetupViewController::~TVKNimboSetupViewController() {
    // Comes first, so that the model has no presenter to call while the frame, the sheet and the
    // alert below are being ended.
    model_.setPresenter(nullptr);
    returnToMainFrame();
    // Every challenge is answered: the one on screen and those waiting are cancelled.
    if (userCredentialsController_) {
        if (std::shared_ptr<IKytoPrinterAuthenticationChallenge> challenge =
                endCredentialsSheet(userCredentialsController_.get()))
            challenge->cancelChallenge();
    }
    for (auto &challenge : waitingChallenges_)
        challenge->cancelChallenge();
    waitingChallenges_.clear();
    // An alert ended by the program: its handler gets -1001, as for dismissAlert.
    dismissAlertInWindow(parentWindow());
    callProgressHandler();
    // The informative sheet ends, the info windows are detached and the views taken out go; a
    // task that outlives the screen is answered by the host from here on. The task views shown go
    // with the screen's view.
    viewHost_->detach();
}

TVKNavigationChildControllerPtr TVKNimboSetupViewController::makeControllerForSetupCompletion(
    const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
    bool setupComplete) {
    // The manager works out the step and screenForCompletionStep just turns it into a screen;
    // makeNextScreen uses that second half alone, for a step the model already holds.
    if (!manager)
        return nullptr;
    return screenForCompletionStep(context, manager,
                                   manager->makeControllerForSetupCompletion(setupComplete));
}

TVKNavigationChildControllerPtr
TVKNimboSetupViewController::screenForCompletionStep(const TVKScreenContext &context,
                                                     const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                     const TVKSetupCompletionStep &step) {
    // A further online task gets another screen of this class with the same manager and the step's
    // startup block, but without the check for available components.
    if (step.kind == TVKSetupCompletionStep::Kind::NextOnlineTask)
        return TVKNavigationChildController::make<TVKNimboSetupViewController>(context, manager,
                                                                               step.startupBlock, false);
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        context, manager->printer(), step.setupIsComplete, step.softwareIsInstalled, step.launchUtility,
        step.URLsToOpen);
    // The finish screen may be null and is returned as it is. A step without a printer URL passes
    // on a null string.
    if (finish)
        finish->updatePrinterURL(step.printerURL.value_or(QString()), step.queueName);
    return finish;
}

// The widgets belong to the returned view, so the pointers copied here stay valid after the local
// Ui object is gone.
QWidget *TVKNimboSetupViewController::loadView() {
    auto *view = new QWidget;
    Ui::NimboSetupView ui;
    ui.setupUi(view);
    taskViewHost_ = ui.taskViewHost;
    progressView_ = ui.progressView;
    progressIndicator_ = ui.progressIndicator;
    progressText_ = ui.progressText;
    return view;
}

void TVKNimboSetupViewController::viewDidLoad() {
    TVKNavigationChildController::viewDidLoad();
    TVKViewExtensions::com_qz_tarvik_setupLayerForProgressIndicator(progressView_);
    progressText_->clear();
    progressIndicator_->setState(1);
}

void TVKNimboSetupViewController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    // The base class handles the appearance first, then the model is told; the same order holds in
    // viewDidAppear and viewWillDisappear. viewDidDisappear does not call the model and deals with
    // views alone.
    model_.viewWillAppear();
}

void TVKNimboSetupViewController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    progressIndicator_->update();
    model_.viewDidAppear();
}

void TVKNimboSetupViewController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    model_.viewWillDisappear();
}

void TVKNimboSetupViewController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    // The task may show its view again when the user comes back.
    takeOutView(currentView_);
    // With the old pointer left in place, handing over the same view on a return would end at the
    // same-view test in transitionToView and nothing would be shown.
    currentView_ = nullptr;
    viewHost_->detachInfoWindows();
}

void TVKNimboSetupViewController::displayNextController() {
    model_.displayNextController();
}

// Null while the view is not loaded, and asking does not load it. Callers have to be ready for
// null: an error alert is then aborted, a challenge stays in the queue and a notice is not shown.
QWidget *TVKNimboSetupViewController::parentWindow() {
    return isViewLoaded() && view() ? view()->window() : nullptr;
}

// Task views.

void TVKNimboSetupViewController::transitionToView(QWidget *view, const QString &) {
    viewHost_->adopt(view);
    IKytoTaskController *task = model_.taskController();
    // The running task's identifier picks the route. The web frame holds the view itself, so
    // currentView_ is cleared and a later task's view fades in with no old one to fade out.
    if (task && task->taskIdentifier() == TVKNimboSetupModel::WebFrameTaskIdentifier) {
        displayWebFrameWithView(view);
        currentView_ = nullptr;
        return;
    }
    // A null view passes this test on purpose and goes on to showTaskView, which fades the current
    // view out and leaves the area empty.
    if (view && view == currentView_)
        return;
    QWidget *window = parentWindow();
    if (view && window && window->isMinimized()) {
        // Shown once the window is restored; a later view replaces a waiting one.
        if (pendingView_ && pendingView_ != view)
            takeOutView(pendingView_);
        pendingView_ = view;
        takeOutView(view);
        // Connected once and left in place, since windowStateChanged returns when no view is
        // waiting. The flag is set just when the native window exists, so a later hand-over can
        // try again.
        if (!watchingWindowState_ && window->windowHandle()) {
            watchingWindowState_ = true;
            connect(window->windowHandle(), &QWindow::windowStateChanged, this,
                    &TVKNimboSetupViewController::windowStateChanged);
        }
        return;
    }
    showTaskView(view);
}

// Comes for each change of the window's state, so it checks that the window is really restored and
// that a view waits. The pending pointer is cleared before the view is shown, so one restore shows
// it once.
void TVKNimboSetupViewController::windowStateChanged() {
    QWidget *window = parentWindow();
    if (!window || window->isMinimized() || !pendingView_)
        return;
    QWidget *view = pendingView_;
    pendingView_ = nullptr;
    showTaskView(view);
}

void TVKNimboSetupViewController::showTaskView(QWidget *view) {
    if (!isViewLoaded())
        this->view();
    QWidget *old = currentView_;
    // Set before the fade starts, because the code that runs at its end compares the leaving view
    // with currentView_.
    currentView_ = view;
    if (view) {
        pinToEdges(view, taskViewHost_);
        view->show();
        progressView_->raise();
    }
    // The old and the new view fade at the same time. If either is missing, the group holds one
    // fade or none, and the same code at its end still applies.
    auto *group = new QParallelAnimationGroup(this);
    if (view)
        group->addAnimation(fade(view, 0.0, 1.0, group));
    if (old)
        group->addAnimation(fade(old, 1.0, 0.0, group));
    // The fade outlives this call, and either view or the screen may be deleted meanwhile. Suppose
    // A fades to B and A is handed over again before the end: the first group finds A current and
    // leaves it in place, and the second takes out B.
    QPointer<QWidget> leaving(old);
    QPointer<QWidget> entering(view);
    QPointer<TVKNimboSetupViewController> self(this);
    connect(group, &QAbstractAnimation::finished, this, [self, leaving, entering] {
        // Unless it was handed over again meanwhile, the old view is taken out and kept.
        if (self && leaving && leaving != self->currentView_)
            self->takeOutView(leaving);
        if (entering)
            entering->setGraphicsEffect(nullptr);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
    // The arrival of a view ends the visible progress as soon as the fade starts. The progress
    // handler is kept; it is answered when the task stops the progress, another handler replaces
    // it, or the screen goes.
    hideProgress();
    if (view)
        view->setFocus(Qt::OtherFocusReason);
}

void TVKNimboSetupViewController::takeOutView(QWidget *view) {
    TVKTaskViewHost::takeOut(view);
}

void TVKNimboSetupViewController::taskEnded() {
    // Until now the views taken out were kept because the task could show them again; with its end
    // that reason is gone.
    viewHost_->releaseTakenOutViews();
}

void TVKNimboSetupViewController::displayWebFrameWithView(QWidget *view) {
    // The frame is made with the first view and used again for later ones; with a frame already
    // up, a new view just ends that frame's progress.
    if (webFrameController_) {
        webFrameController_->hideProgress();
    } else if (view) {
        TVKNavigationController *navigation = navigationController();
        webFrameController_ = std::make_unique<TVKNimboWebFrameViewController>(
            navigation ? &navigation->terminationManager() : nullptr,
            navigation ? navigation->host() : nullptr);
        webFrameController_->setActive(true);
        webFrameController_->setDelegate(this);
        QWidget *frame = webFrameController_->view();
        frame->setGeometry(
            QRect(frame->geometry().topLeft(), QSize(TVKNimboWebFrameViewController::ViewWidth,
                                                     TVKNimboWebFrameViewController::ViewHeight)));
        context_.windowServices().displayOverlayView(frame);
        hideProgress();
        // Tells the model that a frame now exists; returnToMainFrame makes the matching call once
        // it is gone.
        model_.webFrameChanged();
    }
    if (webFrameController_)
        webFrameController_->transitionToView(view);
    else
        delete view;
}

// Does nothing without a frame. The overlay is hidden and the task's view taken out before the
// controller is destroyed, and the delegate is cleared so that the frame cannot call back during
// its own end. The model is told last, when webFrameController_ is already null.
void TVKNimboSetupViewController::returnToMainFrame() {
    if (!webFrameController_)
        return;
    context_.windowServices().hideOverlay();
    webFrameController_->transitionToView(nullptr);
    webFrameController_->setDelegate(nullptr);
    webFrameController_->setActive(false);
    webFrameController_.reset();
    model_.webFrameChanged();
}

// Progress.

void TVKNimboSetupViewController::displayProgress(const QString &text) {
    if (!isViewLoaded())
        view();
    // A null text keeps the one shown before, while an empty string that is not null clears it.
    if (!text.isNull()) {
        progressText_->setText(text);
        progressText_->setAccessibleName(text);
    }
    // Raising the view and starting the indicator are needed just when it was hidden; a new text
    // for a progress already showing leaves the running indicator alone.
    if (progressView_->isHidden()) {
        progressView_->show();
        progressView_->raise();
        progressIndicator_->setState(1, true);
    }
    progressIndicator_->update();
}

void TVKNimboSetupViewController::hideProgress() {
    // The loaded check comes first because progressView_ is set in loadView.
    if (!isViewLoaded() || progressView_->isHidden())
        return;
    progressView_->hide();
    progressIndicator_->setState(0);
}

// False means that the old handler's call brought about the end of this screen. The caller must
// then return at once without touching a member.
bool TVKNimboSetupViewController::replaceProgressHandler(ProgressHandler handler) {
    // The progress it replaces has ended: its handler learns so before the new one is kept.
    QPointer<TVKNimboSetupViewController> self(this);
    callProgressHandler();
    if (!self)
        return false;
    progressHandler_ = std::move(handler);
    return true;
}

// The progress offers no stop button; a handler learns only that its progress was stopped
// (StopResponse), when the task stops it or the screen goes, so no task waits on it for ever.
void TVKNimboSetupViewController::startModalProgress(const QString &text, const QString &, const QString &,
                                                     ProgressHandler handler) {
    // A progress started without a handler leaves the earlier handler in place, and the next stop
    // answers that one.
    if (handler && !replaceProgressHandler(std::move(handler)))
        return;
    displayProgress(text);
}

void TVKNimboSetupViewController::stopModalProgress() {
    // Hidden before the handler is called, since the handler may start a new progress at once,
    // which a later hide would take away again.
    hideProgress();
    callProgressHandler();
}

void TVKNimboSetupViewController::startModelessProgress(const QString &text, const QString &, const QString &,
                                                        ProgressHandler handler) {
    if (handler && !replaceProgressHandler(std::move(handler)))
        return;
    // The overlay frame has a progress of its own, so a modeless progress goes there while the
    // frame exists. A modal one uses the screen's own view in either case.
    if (webFrameController_)
        webFrameController_->displayProgress(text);
    else
        displayProgress(text);
}

void TVKNimboSetupViewController::stopModelessProgress() {
    if (webFrameController_)
        webFrameController_->hideProgress();
    else
        hideProgress();
    callProgressHandler();
}

void TVKNimboSetupViewController::callProgressHandler() {
    // A moved-from std::function may still hold something, so the member is set to null
    // explicitly. That happens before the call, because the handler may store a new one that must
    // not be wiped afterwards, and it also means that a handler is answered once.
    if (ProgressHandler handler = std::move(progressHandler_)) {
        progressHandler_ = nullptr;
        handler(StopResponse);
    }
}

void TVKNimboSetupViewController::displayResolveProgress(const QString &text) {
    if (webFrameController_)
        webFrameController_->displayProgress(text);
    else
        displayProgress(text);
}

// With a web frame just its content is cleared and the frame stays up for the next step. Without
// one the progress goes and the current task view is left in place.
void TVKNimboSetupViewController::clearTaskPresentation() {
    if (webFrameController_) {
        webFrameController_->transitionToView(nullptr);
        webFrameController_->hideProgress();
    } else {
        hideProgress();
    }
}

// Alerts.

void TVKNimboSetupViewController::runAlertWithError(const KytoError &error, AlertCompletion completion) {
    QWidget *window = parentWindow();
    // Without a window the answer is given at once, so the task does not wait for an alert that
    // cannot be shown.
    if (!window) {
        if (completion)
            completion(AbortResponse);
        return;
    }
    // An alert still up is ended with AbortResponse first, as errorAlert_ can name just one.
    dismissAlertInWindow(window);
    hideProgress();
    // The plug-in's texts, shown as plain text.
    const TVKAlertContent content{error.error.localizedDescription(),
                                  error.error.userInfo.value(KytoError::RecoverySuggestionKey).toString(),
                                  error.recoveryOptions};
    QPointer<TVKNimboSetupViewController> self(this);
    // The callback is made before the alert exists, so it gets a shared slot that is filled once
    // presentAlert returns. By comparing the slot with errorAlert_, the late end of an older alert
    // does not clear the pointer to a newer one.
    auto shown = std::make_shared<QPointer<TVKAlert>>();
    TVKAlert *alert = presentAlert(window, content, [self, shown, completion](qint64 returnCode) {
        if (self && self->errorAlert_ == *shown)
            self->errorAlert_ = nullptr;
        // Not tied to the screen: the completion runs even if the screen is gone, because the task
        // still waits for its answer.
        if (completion)
            completion(int(returnCode));
    });
    *shown = alert;
    alert->setObjectName(QStringLiteral("ErrorAlert"));
    errorAlert_ = alert;
}

void TVKNimboSetupViewController::dismissAlert() {
    dismissAlertInWindow(parentWindow());
}

void TVKNimboSetupViewController::dismissAlertInWindow(QWidget *window) {
    if (!errorAlert_)
        return;
    TVKAlert *alert = errorAlert_;
    // Cleared before the close, since the closed alert's completion may run another alert, and
    // clearing afterwards would lose the pointer to that one.
    errorAlert_ = nullptr;
    alert->com_qz_tarvik_closeSheetInWindow(window, AbortResponse);
}

// Uses the same errorAlert_ as the task's alerts, so dismissAlert ends a notice as well; it then
// closes with AbortResponse and the given function is not called. Without a window nothing is
// shown and that function is not called either.
void TVKNimboSetupViewController::runNoticeAlert(const QString &message, const QString &information,
                                                 const QString &button, std::function<void()> ended) {
    QWidget *window = parentWindow();
    if (!window)
        return;
    QPointer<TVKNimboSetupViewController> self(this);
    auto shown = std::make_shared<QPointer<TVKAlert>>();
    TVKAlert *alert = presentAlert(window, TVKAlertContent{message, information, {button}},
                                   [self, shown, ended](qint64 returnCode) {
                                       if (self && self->errorAlert_ == *shown)
                                           self->errorAlert_ = nullptr;
                                       // Ended by the program (the screen went away), not by the user.
                                       if (returnCode != AbortResponse && ended)
                                           ended();
                                   });
    *shown = alert;
    alert->setObjectName(QStringLiteral("RestartAlert"));
    errorAlert_ = alert;
}

// Informative presentations (shown by the view host).

QString TVKNimboSetupViewController::presentationTitle() {
    IKytoTaskController *task = model_.taskController();
    return task ? task->taskName() : QString();
}

// Credentials.

void TVKNimboSetupViewController::presentUserCredentialsDialog(
    std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) {
    if (!challenge)
        return;
    // Queued even when no sheet is up, so that challenges take one path and are shown in the order
    // in which they came.
    waitingChallenges_.push_back(std::move(challenge));
    presentNextChallenge();
}

// Shows one sheet at a time, and is called when a challenge arrives and again after each sheet
// ends. Without a window the challenge stays in the queue, where the destructor cancels it if it
// is never shown.
void TVKNimboSetupViewController::presentNextChallenge() {
    if (userCredentialsController_ || waitingChallenges_.empty())
        return;
    QWidget *window = parentWindow();
    if (!window)
        return;
    // Turned into a shared pointer because the sheet keeps it in a std::any, which holds copyable
    // values and so could not take a unique_ptr.
    std::shared_ptr<IKytoPrinterAuthenticationChallenge> challenge(std::move(waitingChallenges_.front()));
    waitingChallenges_.pop_front();
    userCredentialsController_ = TVKUserCredentialsSheetController::controllerForNimboAuthentication(
        challenge->proposedUserName(), challenge->localizedDescriptionText(), challenge);
    userCredentialsController_->setDelegate(this);
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, userCredentialsController_->window(), nullptr);
}

// Takes the sheet down and hands its challenge to the caller, who must answer it. A sheet that is
// not the current one gives null, so a late call from an earlier sheet answers nothing and leaves
// the present one alone.
std::shared_ptr<IKytoPrinterAuthenticationChallenge>
TVKNimboSetupViewController::endCredentialsSheet(TVKUserCredentialsSheetController *sheet) {
    if (!sheet || sheet != userCredentialsController_.get())
        return nullptr;
    TVKMainWindowSheets::com_qz_tarvik_endSheet(parentWindow(), sheet->window());
    sheet->setDelegate(nullptr);
    std::shared_ptr<IKytoPrinterAuthenticationChallenge> challenge;
    // The pointer form of any_cast gives null where the other form would throw, so a sheet that
    // holds something else yields no challenge. The share is copied out before the sheet is given
    // up.
    if (const auto *held =
            std::any_cast<std::shared_ptr<IKytoPrinterAuthenticationChallenge>>(&sheet->representedObject()))
        challenge = *held;
    // The sheet may be in the middle of its own call: it goes on a later turn.
    userCredentialsController_.release()->deleteLater();
    return challenge;
}

// Cancels just the challenge on show; the next one waiting then gets its own sheet.
void TVKNimboSetupViewController::dismissUserCredentialsSheet() {
    if (std::shared_ptr<IKytoPrinterAuthenticationChallenge> challenge =
            endCredentialsSheet(userCredentialsController_.get()))
        challenge->cancelChallenge();
    presentNextChallenge();
}

void TVKNimboSetupViewController::userCredentialsSheetControllerDidEnterCredentials(
    TVKUserCredentialsSheetController *sheet) {
    // Both are copied before the sheet is ended, so that they do not depend on a sheet already
    // given up. The challenge is answered after the sheet has gone, and then the next one is
    // shown.
    const QString login = sheet->login();
    const QString password = sheet->password();
    if (std::shared_ptr<IKytoPrinterAuthenticationChallenge> challenge = endCredentialsSheet(sheet))
        challenge->completeChallenge(login, password);
    presentNextChallenge();
}

void TVKNimboSetupViewController::userCredentialsSheetControllerDidCancel(
    TVKUserCredentialsSheetController *sheet) {
    // The challenge is cancelled after its sheet has been taken down, so whatever the cancel sets
    // off finds no sheet in place and may show the next one.
    if (std::shared_ptr<IKytoPrinterAuthenticationChallenge> challenge = endCredentialsSheet(sheet))
        challenge->cancelChallenge();
    presentNextChallenge();
}

// The web frame's quit sheet.

void TVKNimboSetupViewController::webFrameControllerDidRequestCancel(TVKNimboWebFrameViewController *) {
    model_.webFrameDidRequestCancel();
}

void TVKNimboSetupViewController::webFrameControllerDidRequestContinue(TVKNimboWebFrameViewController *) {}

void TVKNimboSetupViewController::setWebFrameActive(bool active) {
    if (webFrameController_)
        webFrameController_->setActive(active);
}

// Moving on.

void TVKNimboSetupViewController::leaveScreen() {
    // Nothing follows the pop, as the navigation may hold the last share of this screen.
    if (navigationController())
        navigationController()->popChildControllerAimated(true);
}

TVKNavigationChildControllerPtr
TVKNimboSetupViewController::makeNextScreen(const TVKNimboSetupNextScreen &next) {
    const std::shared_ptr<TVKNimboSetupManager> &manager = model_.setupManager();
    // Each kind returns from its own case, so the null below is reached just for a value outside
    // them. replaceScreen turns a null screen into the alert about an unavailable step.
    switch (next.kind) {
    case TVKNimboSetupNextScreen::Kind::SoftwareManagement:
        return TVKWebSetupScreenFactory::makeSoftwareManagementScreen(context_, manager);
    case TVKNimboSetupNextScreen::Kind::SetupCompletion: {
        // Finish steps need nothing more and go through the shared function. The online one is
        // built here, because followsEmptyResolve has to be set on the new screen's model before
        // it is shown.
        if (next.completion.kind != TVKSetupCompletionStep::Kind::NextOnlineTask)
            return screenForCompletionStep(context_, manager, next.completion);
        // The next online task's screen learns whether it follows a resolve that found none.
        auto webSetup = TVKNavigationChildController::make<TVKNimboSetupViewController>(
            context_, manager, next.completion.startupBlock, false);
        webSetup->model().setFollowsEmptyResolve(next.followsEmptyResolve);
        return webSetup;
    }
    case TVKNimboSetupNextScreen::Kind::ConnectToDevice:
    case TVKNimboSetupNextScreen::Kind::ScanTestPage: {
        // Built first, since the connect and scan screens take the screen that follows them. The
        // true and false stand where screenForCompletionStep passes setupIsComplete and
        // softwareIsInstalled.
        TVKNavigationChildControllerPtr finish =
            TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
                context_, manager->printer(), true, false);
        // The setup's manager goes with the device: it names the device's scanner and the wanted
        // driver, and hears of the queue made and of the local setup's end.
        TVKNavigationChildControllerPtr screen;
        if (next.kind == TVKNimboSetupNextScreen::Kind::ConnectToDevice)
            screen = TVKNavigationChildController::make<TVKConnectToDeviceController>(
                context_, manager->printer(), manager, std::move(finish));
        else
            screen = TVKNavigationChildController::make<TVKScanTestPageController>(
                context_, manager->printer(), manager, std::move(finish));
        // The chain is built back to front: with this flag the user meets hardware setup, then
        // connect or scan, then finish.
        if (next.hardwareSetupFirst)
            screen = TVKNavigationChildController::make<TVKHardwareSetupViewController>(context_,
                                                                                        std::move(screen));
        return screen;
    }
    }
    return nullptr;
}

void TVKNimboSetupViewController::replaceScreen(const TVKNimboSetupNextScreen &next) {
    TVKNavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // Made before the stack is touched, so when there is no screen this one stays in place under
    // the alert.
    TVKNavigationChildControllerPtr screen = makeNextScreen(next);
    if (!screen) {
        presentUnavailableStepAlert();
        return;
    }
    navigation->replaceTopWithChildController(screen);
}

void TVKNimboSetupViewController::presentUnavailableStepAlert() {
    QWidget *window = parentWindow();
    // One such alert at a time. It has its own pointer, so dismissAlert, which works on
    // errorAlert_, does not close it.
    if (unavailableStepAlert_ || !window)
        return;
    hideProgress();
    QPointer<TVKNimboSetupViewController> self(this);
    TVKAlert *alert =
        presentAlert(window,
                     TVKAlertContent{localized(QStringLiteral("The next step is not available yet.")),
                                     QString(),
                                     {localized(QStringLiteral("OK"))}},
                     [self](qint64 returnCode) {
                         // The user's OK goes back one screen. An alert ended with AbortResponse
                         // was not answered by the user, so it must not move the navigation.
                         if (self && returnCode != AbortResponse)
                             self->leaveScreen();
                     });
    alert->setObjectName(QStringLiteral("UnavailableStepAlert"));
    unavailableStepAlert_ = alert;
}

// Pushes where replaceScreen replaces, so this screen stays beneath and Back returns to it. The
// new screen shares the manager but gets no startup block and does not check for available
// components.
void TVKNimboSetupViewController::pushFollowingScreen() {
    if (!navigationController())
        return;
    navigationController()->pushChildController(
        TVKNavigationChildController::make<TVKNimboSetupViewController>(context_, model_.setupManager(),
                                                                        false),
        true);
}

} // namespace pravon
