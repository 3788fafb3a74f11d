/*
 * Runs one device's local setup task inside the navigation stack: a progress view fills the
 * container while the model resolves the task, then the started task drives the screen through the
 * view-host calls. Control comes in from the navigation callbacks, the model's signals and the
 * task's own calls. They share currentView_, taskView_, waitingForNextView_ and
 * viewFlipDirection_, so a change to one of these affects sliding, progress and the Continue and
 * Back states together. Stored handlers and completions are moved out of their members before they
 * are called, because the call may start a new progress or alert, or end the screen.
 */
#include "screens/websetup/TVKLocalSetupTaskController.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/logging/TVKLog.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKViewFlipper.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/websetup/TVKInformativeText.h"

#include "ui_NimboLocalTaskView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

namespace pravon {

namespace {

using Model = TVKLocalSetupTaskModel;

} // namespace

TVKLocalSetupTaskController::Ptr
TVKLocalSetupTaskController::controllerWithSetupManager(const TVKScreenContext &context,
                                                        std::shared_ptr<TVKNimboSetupManager> setupManager,
                                                        NextControllerFactory nextControllerFactory) {
    // Past this check the factory is known to be callable, so handleTaskCompletion calls it
    // without testing it again.
    if (!setupManager || !nextControllerFactory)
        return nullptr;
    return make<TVKLocalSetupTaskController>(context, std::move(setupManager),
                                             std::move(nextControllerFactory));
}

TVKLocalSetupTaskController::TVKLocalSetupTaskController(const TVKScreenContext &context,
                                                         std::shared_ptr<TVKNimboSetupManager> setupManager,
                                                         NextControllerFactory nextControllerFactory)
    : context_(context), model_(std::move(setupManager)), nextControllerFactory_(std::move(nextControllerFactory)),
      viewHost_(std::make_shared<TVKTaskViewHost>(*this, context.windowServices())) {
    connect(&model_, &Model::resolveProgress, this, [this](const QString &text) { displayProgress(text); });
    // The signal carries no result; startResolvedTask reads the outcome from the model, so a task
    // that was found and a failed resolve arrive by the same route.
    connect(&model_, &Model::resolveEnded, this, &TVKLocalSetupTaskController::startResolvedTask);
    connect(&model_, &Model::taskChanged, this, &TVKLocalSetupTaskController::updateNavigationState);
    connect(&model_, &Model::taskCompleted, this, &TVKLocalSetupTaskController::handleTaskCompletion);
}

TVKLocalSetupTaskController::~TVKLocalSetupTaskController() {
    stopObservingDeminiaturise();
    QWidget *window = view() ? view()->window() : nullptr;
    if (TVKAlert *alert = errorAlert_) {
        // Ended by the program (no sheet completion); the task still gets its answer.
        alert->com_qz_tarvik_closeSheetInWindow(window);
        delete alert;
        alertRecoveryBlock_ = nullptr;
        if (auto completion = std::exchange(alertCompletion_, nullptr))
            completion(AbortResponse);
    }
    // The informative sheet ends, the info windows are detached and the views taken out go; a
    // task that outlives the screen is answered by the host from here on.
    viewHost_->detach();
    // A progress still shown ends with the screen: its handler learns that it stopped.
    if (auto handler = std::exchange(progressCompletionHandler_, nullptr))
        handler(StopResponse);
    // Once a task view has taken its place the progress view has no parent, so no widget tree
    // would delete it. While it sits in the container it goes with the screen's view and must not
    // be deleted here.
    if (progressView_ && !progressView_->parentWidget())
        delete progressView_.data();
}

// The Ui object is a local, but its widgets are children of the returned view and outlive it, so
// the pointers needed later are copied into members.
QWidget *TVKLocalSetupTaskController::loadView() {
    auto *view = new QWidget;
    Ui::NimboLocalTaskView ui;
    ui.setupUi(view);
    progressView_ = ui.progressView;
    progressIndicator_ = ui.progressIndicator;
    progressText_ = ui.progressText;
    containerView_ = ui.containerView;
    progressView_->hide();
    return view;
}

void TVKLocalSetupTaskController::viewDidLoad() {
    TVKNavigationChildController::viewDidLoad();
    // The flipper works on containerView_, which loadView has just filled. Until then viewFlipper_
    // is null, which is why state() tests it.
    viewFlipper_ = new TVKViewFlipper(containerView_, this);
    progressText_->clear();
    progressIndicator_->setState(1);
}

// Takes a snapshot: the model fills in what it knows of the task, then the screen adds what it
// alone knows. canContinue, canGoBack and the back button pass it to the model's rules, so a new
// input for a rule has to be filled in here as well.
TVKLocalSetupTaskModel::State TVKLocalSetupTaskController::state() const {
    Model::State s;
    model_.fillTaskState(s);
    s.hasProgressHandler = static_cast<bool>(progressCompletionHandler_);
    s.displayingProgressRequested = displayingProgressRequested_;
    s.waitingForNextView = waitingForNextView_;
    s.transitionInProgress = viewFlipper_ && viewFlipper_->isTransitionInProgress();
    s.hasTaskView = taskView_ != nullptr;
    return s;
}

bool TVKLocalSetupTaskController::canContinue() const {
    return Model::canContinue(state());
}

bool TVKLocalSetupTaskController::canGoBack() const {
    return Model::canGoBack(state());
}

// The signals carry no value; a listener asks canContinue and canGoBack, which take a fresh
// state(). Call this after a step has changed its fields, or listeners read the old ones.
void TVKLocalSetupTaskController::updateNavigationState() {
    emit canContinueChanged();
    emit canGoBackChanged();
}

void TVKLocalSetupTaskController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    // Put up before the screen is on show, so that it comes in with the loading text and not with
    // an empty container.
    displayProgress(Model::loadingText());
}

void TVKLocalSetupTaskController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    if (!model_.hasTask()) {
        skip();
        return;
    }
    // The size is read here and not in viewDidLoad because the layout has settled once the screen
    // has appeared. The flag keeps the first size for later appearances.
    if (!containerConstraintsAreApplied_) {
        // The task's views slide within a container of one size.
        containerConstraintsAreApplied_ = true;
        containerView_->setFixedSize(containerView_->size());
    }
    // On a return to the screen a finished resolve is used again; viewDidDisappear cancels just an
    // unfinished one.
    if (model_.isTaskResolved())
        startResolvedTask();
    else
        startResolving();
}

void TVKLocalSetupTaskController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    // A view still waiting for the window to be restored is dropped too, or the restore would
    // slide it into a screen that has left.
    stopObservingDeminiaturise();
    pendingTaskView_ = nullptr;
    pendingTaskViewTitle_.clear();
    if (ITVKUsageTracker *tracker = context_.models().usageTracker())
        tracker->dispatch();
}

void TVKLocalSetupTaskController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    if (taskView_)
        viewFlipper_->removeView(taskView_);
    model_.cancelUnfinishedResolve();
    // The test needs the old taskView_, so it comes before the reset. If the progress was showing,
    // currentView_ stays on it, and the next displayProgress finds it in place and does not flip
    // it in again.
    if (currentView_ == taskView_)
        currentView_ = nullptr;
    taskView_ = nullptr;
    // Detached: the application answers a completion still waiting now, and a later closing of
    // the window reaches nobody; the informative view leaves with the screen, the task is told it
    // was dismissed.
    viewHost_->detachInfoWindows();
    viewHost_->endInformativeViewSheet();
    updateNavigationState();
}

void TVKLocalSetupTaskController::startResolving() {
    if (!model_.hasTask())
        return;
    model_.resolve();
    updateNavigationState();
}

// Reached from resolveEnded and, for a task resolved earlier, straight from viewDidAppear. It
// either starts the task, skips the screen, or shows a connection alert that offers another try.
void TVKLocalSetupTaskController::startResolvedTask() {
    if (!model_.hasTask())
        return;
    updateNavigationState();
    const Model::ResolveOutcome outcome = model_.resolveOutcome();
    if (outcome == Model::ResolveOutcome::StartTask) {
        // The lambda holds a share of the host and not the screen, so the question whether the
        // host is attached can still be asked after the screen is gone.
        std::shared_ptr<TVKTaskViewHost> host = viewHost_;
        model_.startTask(host.get(), [host] { return host->isAttached(); });
        return;
    }
    TVKLog(LogLevel::Debug, "LocalSetupTask - Task resolving error: %@", model_.resolveError());
    if (outcome == Model::ResolveOutcome::Skip) {
        skip();
        return;
    }
    // The device could not be reached: offer to try again.
    const Error resolveError = *model_.resolveError();
    QPointer<TVKLocalSetupTaskController> self(this);
    // On the first button alertEnded runs this block and then the completion below, which returns
    // at once for that answer; so a retry neither clears the resolved state nor goes back.
    auto recoveryBlock = [self] {
        if (self)
            self->model_.resolveAgain();
    };
    // The copy keeps domain, code and userInfo and carries the resolve error as its underlying
    // error. runAlert keeps the recovery block just when isDeviceUnreachable holds for this copy.
    KytoError retry;
    retry.error = Error(resolveError.domain, resolveError.code, resolveError.userInfo);
    retry.error.setUnderlyingError(resolveError);
    runAlert(retry, recoveryBlock, [self](int response) {
        if (!self || response == FirstButtonResponse)
            return; // tried again
        // Other answers give up, and so does the AbortResponse that runAlert sends when there is
        // no window for the alert. The model forgets the resolve before the screen goes back.
        self->model_.clearResolvedState();
        if (TVKNavigationController *navigation = self->navigationController())
            navigation->popChildControllerAimated(true);
    });
}

// Replaces this screen where handleTaskCompletion pushes, so going back from the next one does not
// land on a screen without a task. If the factory gives no screen, this one stays, with its
// progress hidden.
void TVKLocalSetupTaskController::skip() {
    hideProgress(Model::NoSlide);
    TVKNavigationChildControllerPtr next = nextControllerFactory_ ? nextControllerFactory_(false) : nullptr;
    if (next && navigationController())
        navigationController()->replaceTopWithChildController(next);
}

// The model takes in the status and results before the factory is asked, so the next screen is
// made after the end of the task has been recorded.
void TVKLocalSetupTaskController::handleTaskCompletion(int status, const KytoTaskResults &results) {
    // The views the task took back are not shown again.
    viewHost_->releaseTakenOutViews();
    model_.handleTaskCompletion(status, results);
    switch (Model::completionStep(status)) {
    case Model::CompletionStep::PushNext:
        if (TVKNavigationChildControllerPtr next = nextControllerFactory_(false);
            next && navigationController())
            navigationController()->pushChildController(next, true);
        break;
    case Model::CompletionStep::Pop:
        if (navigationController())
            navigationController()->popChildControllerAimated(true);
        break;
    case Model::CompletionStep::Stay:
        break;
    }
    // No further view is expected from the ended task. If the flag stayed set on a screen that
    // stays, stopModalProgress would leave the progress up.
    waitingForNextView_ = false;
    updateNavigationState();
}

void TVKLocalSetupTaskController::displayNextController() {
    // Set before the model is asked, because the task may hand over its next view during that call
    // and transitionToView slides by this direction.
    viewFlipDirection_ = Model::SlideForward;
    if (model_.performComplete())
        waitingForNextView_ = true;
    updateNavigationState();
}

// Returns false just for NotHandled, which leaves the press to the caller; in the other cases the
// press is used up here, even when no return can be performed.
bool TVKLocalSetupTaskController::handleBackButtonPressed(QObject *) {
    switch (Model::backAction(state())) {
    case Model::BackAction::NotHandled:
        TVKLog(LogLevel::Debug, "LocalSetup - Going back is requested, task isn't resolved");
        return false;
    case Model::BackAction::EndRequestedProgress:
        // FirstButtonResponse tells the task that the user stopped the progress; an end without
        // the user is reported as StopResponse.
        if (auto handler = std::exchange(progressCompletionHandler_, nullptr))
            handler(FirstButtonResponse);
        hideProgress(Model::SlideBack);
        displayingProgressRequested_ = false;
        waitingForNextView_ = false;
        updateNavigationState();
        return true;
    case Model::BackAction::NoTaskView:
        TVKLog(LogLevel::Debug, "LocalSetup - Going back is requested, but no task view");
        return true;
    case Model::BackAction::ReturnInTask:
        break;
    }
    // Both are set before the handler and performReturn run. Either may make the task hand over a
    // view at once, which has to slide backwards and clear the flag; set afterwards, the flag
    // would stay on with nothing left to wait for.
    waitingForNextView_ = true;
    viewFlipDirection_ = Model::SlideBack;
    if (auto handler = std::exchange(progressCompletionHandler_, nullptr)) {
        TVKLog(LogLevel::Debug, "LocalSetup - Going back is requested, calling completion handler");
        handler(FirstButtonResponse);
    }
    // The state is taken anew, since the handler just called may have changed whether the task can
    // return.
    if (state().controllerCanReturn) {
        TVKLog(LogLevel::Debug, "LocalSetup - Going back is requested performing task return");
        model_.performReturn();
    } else {
        TVKLog(LogLevel::Debug, "LocalSetup - Going back is requested but return can't be performed");
    }
    updateNavigationState();
    return true;
}

bool TVKLocalSetupTaskController::isWindowMinimised() const {
    // isViewLoaded comes first so that the question does not itself load the view; the const_cast
    // is needed because view() is not const.
    QWidget *root = isViewLoaded() ? const_cast<TVKLocalSetupTaskController *>(this)->view() : nullptr;
    return root && (root->window()->windowState() & Qt::WindowMinimized);
}

// One connection serves however many views arrive while the window is minimised, as a later one
// just replaces pendingTaskView_. A window without a native handle cannot be observed, and then
// nothing is connected.
void TVKLocalSetupTaskController::observeDeminiaturise() {
    if (deminiaturiseObservation_)
        return;
    QWindow *window = view()->window()->windowHandle();
    if (!window)
        return;
    deminiaturiseObservation_ =
        connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState windowState) {
            // The signal comes for other state changes too. Qt's minimised state is 1 and
            // maximised is 2, so a window restored to maximised gives 2 & 1 = 0 and counts as
            // restored.
            if (!(windowState & Qt::WindowMinimized))
                windowDidDeminiaturize();
        });
}

void TVKLocalSetupTaskController::stopObservingDeminiaturise() {
    if (deminiaturiseObservation_)
        disconnect(deminiaturiseObservation_);
    deminiaturiseObservation_ = {};
}

void TVKLocalSetupTaskController::windowDidDeminiaturize() {
    stopObservingDeminiaturise();
    // The members are emptied before the transition, which may fill them again. The pointer is
    // null if the task's view was deleted while it waited, and then nothing is shown.
    QPointer<QWidget> view = std::exchange(pendingTaskView_, nullptr);
    const QString title = std::exchange(pendingTaskViewTitle_, QString());
    if (view)
        transitionToView(view, title);
}

// A null view is allowed: the current one is replaced by nothing and taskView_ becomes null, after
// which hideProgress removes the progress without putting a view in its place.
void TVKLocalSetupTaskController::transitionToView(QWidget *view, const QString &title) {
    if (view)
        TVKLog(LogLevel::Debug, "[TVKLocalSetupTaskController] - View displaying requested");
    else
        TVKLog(LogLevel::Debug, "[TVKLocalSetupTaskController] - View displaying requested: nil");
    // Called for its effect: it loads the view if need be, since progressView_ and the flipper are
    // null until then.
    this->view();
    viewHost_->adopt(view);
    // The view is put off just while the progress is showing, which then stays up until the
    // restore. Without a progress the change is made at once, minimised or not.
    if (isWindowMinimised() && !progressView_->isHidden()) {
        // Shown once the window is restored; a later view replaces this one.
        if (view)
            view->hide();
        pendingTaskView_ = view;
        pendingTaskViewTitle_ = title;
        observeDeminiaturise();
        return;
    }
    // The same view handed over again ends the waiting without a slide. A different one slides in,
    // and the flag is cleared when the slide ends. With nothing shown before, the view is put in
    // directly.
    if (view == currentView_) {
        waitingForNextView_ = false;
    } else if (currentView_) {
        QPointer<TVKLocalSetupTaskController> self(this);
        viewFlipper_->replaceView(currentView_, view, viewFlipDirection_, nullptr, [self] {
            if (!self)
                return;
            self->waitingForNextView_ = false;
            // Once the flipper has finished its slide.
            QMetaObject::invokeMethod(self.data(), &TVKLocalSetupTaskController::updateNavigationState,
                                      Qt::QueuedConnection);
        });
    } else {
        viewFlipper_->replaceView(nullptr, view);
        waitingForNextView_ = false;
    }
    // Recorded at once and not at the end of the slide, so that a call made during the slide
    // already compares with the new view.
    taskView_ = view;
    currentView_ = view;
    taskViewTitle_ = title;
    if (view)
        view->setFocus(Qt::OtherFocusReason);
    updateNavigationState();
}

// Without a text the former one stays; the accessible description is renewed in both cases.
void TVKLocalSetupTaskController::displayProgress(const std::optional<QString> &text) {
    view();
    if (text)
        progressText_->setText(*text);
    progressView_->setAccessibleDescription(progressText_->text());
    if (progressView_->parentWidget() == containerView_)
        progressView_->show();
    // A task view may have pushed the progress view out of the container, so its parent is checked
    // as well as currentView_.
    if (currentView_ != progressView_ || progressView_->parentWidget() != containerView_) {
        QWidget *window = view()->window();
        // With nothing to slide away, or when the window reports scrollable content, the view is
        // swapped without a slide.
        if (!currentView_ || TVKMainWindowSheets::com_qz_scrollableContent(window)) {
            viewFlipper_->replaceView(currentView_, progressView_);
        } else {
            QPointer<TVKLocalSetupTaskController> self(this);
            viewFlipper_->replaceView(currentView_, progressView_, viewFlipDirection_, nullptr, [self] {
                if (self)
                    QMetaObject::invokeMethod(self.data(),
                                              &TVKLocalSetupTaskController::updateNavigationState,
                                              Qt::QueuedConnection);
            });
        }
    }
    progressIndicator_->setState(1, false);
    // The direction is used up here: the view that follows the progress comes without a slide
    // unless displayNextController or the back button sets a direction in between.
    viewFlipDirection_ = Model::NoSlide;
    currentView_ = progressView_;
    updateNavigationState();
}

// Gives the container back to the task view, or empties it if there is none. The views are touched
// just when the progress is the current one, so a surplus call merely resets the waiting flag and
// refreshes the buttons.
void TVKLocalSetupTaskController::hideProgress(int direction) {
    waitingForNextView_ = false;
    if (progressView_ && progressView_->parentWidget() == containerView_ && currentView_ == progressView_) {
        if (taskView_) {
            QPointer<TVKLocalSetupTaskController> self(this);
            viewFlipper_->replaceView(progressView_, taskView_, direction, nullptr, [self] {
                if (self)
                    QMetaObject::invokeMethod(self.data(),
                                              &TVKLocalSetupTaskController::updateNavigationState,
                                              Qt::QueuedConnection);
            });
        } else {
            viewFlipper_->removeView(progressView_);
        }
    }
    currentView_ = taskView_;
    updateNavigationState();
}

// The title is what the progress shows, with the loading text in place of an empty one; the text
// and the stop button's title are not used.
void TVKLocalSetupTaskController::startModalProgress(const QString &, const QString &title, const QString &,
                                                     ProgressHandler handler) {
    TVKLog(LogLevel::Debug, "[TVKLocalSetupTaskController] - Start model progress: %@",
           title.isNull() ? QStringLiteral("nil") : title);
    if (errorAlert_) {
        // Ends as an answer that is none of the alert's buttons.
        errorAlert_->com_qz_tarvik_closeSheetInWindow(view()->window(), StopResponse);
    }
    if (handler) {
        // The progress it replaces has ended: its handler learns so before the new one is kept.
        if (auto replaced = std::exchange(progressCompletionHandler_, nullptr)) {
            // The replaced handler is the task's code and may bring about the end of this screen,
            // so the members are touched again just if the screen still exists.
            QPointer<TVKLocalSetupTaskController> self(this);
            replaced(StopResponse);
            if (!self)
                return;
        }
        progressCompletionHandler_ = std::move(handler);
    }
    displayProgress(title.isEmpty() ? Model::loadingText() : title);
    // Set just when a task view lies behind the progress, so that there is a view to slide back to
    // when Back ends it.
    displayingProgressRequested_ = taskView_ != nullptr;
    updateNavigationState();
}

void TVKLocalSetupTaskController::stopModalProgress() {
    TVKLog(LogLevel::Debug, "[TVKLocalSetupTaskController] - Stop modal progress");
    ProgressHandler handler = std::exchange(progressCompletionHandler_, nullptr);
    // While the task's next view is awaited the progress stays up, so that the view replaces it
    // directly and the old task view does not flash up in between.
    if (!waitingForNextView_)
        hideProgress(viewFlipDirection_);
    displayingProgressRequested_ = false;
    updateNavigationState();
    // Called last, when the flags and views are settled, because the handler may start another
    // progress at once.
    if (handler)
        handler(StopResponse);
}

// Both kinds of progress share the one view and the one handler here, so starting either replaces
// the other.
void TVKLocalSetupTaskController::startModelessProgress(const QString &text, const QString &title,
                                                        const QString &stopTitle, ProgressHandler handler) {
    startModalProgress(text, title, stopTitle, std::move(handler));
}

void TVKLocalSetupTaskController::stopModelessProgress() {
    stopModalProgress();
}

KytoError TVKLocalSetupTaskController::makeCommunicationErrorWithSource(const Error &source,
                                                                        bool hasRecoveryBlock) {
    return Model::communicationError(source, hasRecoveryBlock);
}

void TVKLocalSetupTaskController::runAlertWithError(const KytoError &error, AlertCompletion completion) {
    runAlert(error, nullptr, std::move(completion));
}

void TVKLocalSetupTaskController::runAlert(const KytoError &error, std::function<void()> recoveryBlock,
                                           AlertCompletion completion) {
    TVKLog(LogLevel::Debug, "[TVKLocalSetupTaskController] - Run alert with error: %@",
           error.error.domain.isEmpty() ? QStringLiteral("nil") : error.error.toString());
    // There is one errorAlert_ and one stored completion, so an alert still up is closed with
    // AbortResponse before they are filled again.
    dismissAlert();
    if (progressView_->parentWidget() == containerView_)
        progressView_->hide();
    KytoError shown = error;
    // An unreachable device gets the connection texts and keeps its retry block. For other errors
    // the block is dropped, so the first button of the task's own alert never starts a new
    // resolve.
    if (Model::isDeviceUnreachable(error.error))
        shown = makeCommunicationErrorWithSource(error.error, static_cast<bool>(recoveryBlock));
    else
        recoveryBlock = nullptr;
    QWidget *window = isVisible() ? view()->window() : nullptr;
    // Without a visible window the completion is answered at once, so the task does not wait for
    // an alert that will not come.
    if (!window) {
        if (completion)
            completion(AbortResponse);
        return;
    }
    // A task may ask for an alert without an error of its own. The plug-in's texts are shown as
    // plain text.
    const bool described = !shown.error.userInfo.value(Error::LocalizedDescriptionKey).toString().isEmpty();
    // The unknown-error text is used just when description and domain are both empty; an error
    // with a domain but no description still goes through localizedDescription. Without recovery
    // options there is a single OK button.
    const TVKAlertContent content{
        !described && shown.error.domain.isEmpty() ? Model::unknownErrorDescription()
                                                   : shown.error.localizedDescription(),
        shown.error.userInfo.value(KytoError::RecoverySuggestionKey).toString(),
        shown.recoveryOptions.isEmpty() ? QStringList{Model::okTitle()} : shown.recoveryOptions};
    alertCompletion_ = std::move(completion);
    alertRecoveryBlock_ = std::move(recoveryBlock);
    QPointer<TVKLocalSetupTaskController> self(this);
    errorAlert_ = presentAlert(window, content, [self](qint64 returnCode) {
        if (self)
            self->alertEnded(int(returnCode));
    });
}

// The members are emptied before anything is called, since the recovery block or the completion
// may run a new alert that fills them. After a retry the task view is not brought back; otherwise
// it slides back in if the progress had covered it.
void TVKLocalSetupTaskController::alertEnded(int response) {
    errorAlert_ = nullptr;
    AlertCompletion completion = std::exchange(alertCompletion_, nullptr);
    std::function<void()> recoveryBlock = std::exchange(alertRecoveryBlock_, nullptr);
    if (recoveryBlock && response == FirstButtonResponse)
        recoveryBlock();
    else if (taskView_)
        hideProgress(Model::SlideBack);
    if (completion)
        completion(response);
}

void TVKLocalSetupTaskController::dismissAlert() {
    TVKLog(LogLevel::Debug, "[TVKLocalSetupTaskController] - Dismiss alert");
    if (errorAlert_)
        errorAlert_->com_qz_tarvik_closeSheetInWindow(view()->window(), AbortResponse);
}

QWidget *TVKLocalSetupTaskController::presentationWindow() {
    // Null while the screen is not on show, the same condition under which runAlert aborts.
    return isVisible() ? view()->window() : nullptr;
}

QString TVKLocalSetupTaskController::presentationTitle() {
    if (!taskViewTitle_.isEmpty())
        return taskViewTitle_;
    return model_.taskName();
}

QFont TVKLocalSetupTaskController::infoTextTitleFont() {
    return TVKInformativeText::titleFont();
}

QFont TVKLocalSetupTaskController::infoTextPrimaryFont() {
    return TVKInformativeText::primaryFont();
}

std::unique_ptr<QTextDocument> TVKLocalSetupTaskController::adjustInformativeText(const QTextDocument &text) {
    return TVKInformativeText::adjusted(text);
}

} // namespace pravon
