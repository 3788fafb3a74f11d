/*
 * Decides what the local setup screen may do next and drives the task behind it. The static
 * functions work only from the state or error passed in, while the instance fetches the task from
 * the setup manager and turns its callbacks into signals. The usual path is resolve(), then
 * resolveOutcome() after resolveEnded, then startTask(). A completion announced by taskCompleted
 * reaches the task only through handleTaskCompletion(), which also allows the next start.
 * Callbacks hold the model through guarded pointers, as the task can outlive it.
 */
#include "screens/websetup/model/TVKLocalSetupTaskModel.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "websetup/TVKLocalSetupTask.h"
#include "websetup/TVKNimboSetupManager.h"

#include <QPointer>

namespace pravon {

bool TVKLocalSetupTaskModel::canContinue(const State &state) {
    return state.controllerCanComplete && !state.displayingProgressRequested && !state.waitingForNextView &&
           !state.transitionInProgress;
}

// The order of the tests matters. A running transition blocks going back whatever else is set, and
// while the next view is awaited only requested progress, which can be ended, allows it. A
// resolved task needs one of three ways back; an unresolved one can be left at any time.
bool TVKLocalSetupTaskModel::canGoBack(const State &state) {
    if (state.transitionInProgress)
        return false;
    if (state.waitingForNextView)
        return state.displayingProgressRequested;
    if (state.taskResolved)
        return state.controllerCanReturn || state.hasProgressHandler || state.displayingProgressRequested;
    return true;
}

// Requested progress is tested before the task view, so with progress up and no view yet the
// answer is EndRequestedProgress, not NoTaskView.
TVKLocalSetupTaskModel::BackAction TVKLocalSetupTaskModel::backAction(const State &state) {
    if (!state.taskResolved)
        return BackAction::NotHandled;
    if (state.displayingProgressRequested)
        return BackAction::EndRequestedProgress;
    if (!state.hasTaskView)
        return BackAction::NoTaskView;
    return BackAction::ReturnInTask;
}

bool TVKLocalSetupTaskModel::isDeviceUnreachable(const Error &error) {
    // Codes have meaning only within their domain, so code 8 from another domain does not count.
    return error.domain == KytoError::Domain && error.code == 8;
}

TVKLocalSetupTaskModel::ResolveOutcome
TVKLocalSetupTaskModel::resolveOutcome(bool hasController, const std::optional<Error> &error) {
    // A controller wins even if an error is present. Without one, code 8 in the Kyto domain gives
    // OfferRetry, while another code or no error at all gives Skip.
    if (hasController)
        return ResolveOutcome::StartTask;
    if (error && isDeviceUnreachable(*error))
        return ResolveOutcome::OfferRetry;
    return ResolveOutcome::Skip;
}

TVKLocalSetupTaskModel::CompletionStep TVKLocalSetupTaskModel::completionStep(int status) {
    switch (status) {
    case IKytoTaskController::Completed:
        return CompletionStep::PushNext;
    case IKytoTaskController::Returned:
    case IKytoTaskController::Cancelled:
        return CompletionStep::Pop;
    // A status other than the three named leaves the user on the current screen.
    default:
        return CompletionStep::Stay;
    }
}

QString TVKLocalSetupTaskModel::communicationErrorDescription() {
    return localized(QStringLiteral("Unable to communicate with the device."));
}

QString TVKLocalSetupTaskModel::communicationErrorRecoverySuggestion() {
    // The button title is inserted from tryAgainTitle(), so the instructions name the button
    // exactly as it is labelled. The blank and empty entries become spacing lines once the list is
    // joined with newlines.
    const QStringList lines = {
        localized(
            QStringLiteral("To connect the device, complete the following steps. After you complete each "
                           "step, click ")) +
            QLatin1Char('"') + tryAgainTitle() + QStringLiteral("\"."),
        QStringLiteral(" "),
        localized(QStringLiteral(
            "1. Make sure all cables are securely connected or that the wireless connection is "
            "working properly.")),
        QString(),
        localized(QStringLiteral("2. Turn the device off, and then turn it on again")),
    };
    return lines.join(QLatin1Char('\n'));
}

QString TVKLocalSetupTaskModel::tryAgainTitle() {
    return localized(QStringLiteral("Try Again"));
}
QString TVKLocalSetupTaskModel::cancelTitle() {
    return localized(QStringLiteral("Cancel"));
}
QString TVKLocalSetupTaskModel::unknownErrorDescription() {
    return localized(QStringLiteral("The operation couldn't be completed."));
}
QString TVKLocalSetupTaskModel::okTitle() {
    return localized(QStringLiteral("OK"));
}
QString TVKLocalSetupTaskModel::loadingText() {
    return localized(QStringLiteral("Loading..."));
}

KytoError TVKLocalSetupTaskModel::communicationError(const Error &source, bool canRetry) {
    KytoError result;
    // The source's code is kept but placed in the Kyto domain; the source itself, with its own
    // domain, stays available as the underlying error.
    result.error = Error(KytoError::Domain, source.code,
                         {{Error::LocalizedDescriptionKey, communicationErrorDescription()},
                          {KytoError::RecoverySuggestionKey, communicationErrorRecoverySuggestion()}});
    result.error.setUnderlyingError(source);
    // The position of Cancel depends on canRetry: it is option 1 after Try Again, but option 0
    // when it stands alone. Code that maps a chosen index back to an action has to allow for this.
    result.recoveryOptions =
        canRetry ? QStringList{tryAgainTitle(), cancelTitle()} : QStringList{cancelTitle()};
    return result;
}

// --- The task, driven ---

TVKLocalSetupTaskModel::TVKLocalSetupTaskModel(std::shared_ptr<TVKNimboSetupManager> setupManager, QObject *parent)
    : QObject(parent), setupManager_(std::move(setupManager)) {}

TVKLocalSetupTaskModel::~TVKLocalSetupTaskModel() = default;

std::shared_ptr<TVKLocalSetupTask> TVKLocalSetupTaskModel::task() const {
    // Fetched on first use and then kept, so later calls work on the same task. A null result is
    // not remembered as final: the manager is asked again on the next call.
    if (!task_ && setupManager_)
        task_ = setupManager_->localSetupTask();
    return task_;
}

bool TVKLocalSetupTaskModel::isTaskResolved() const {
    const std::shared_ptr<TVKLocalSetupTask> t = task();
    return t && t->isTaskResolved();
}

IKytoTaskController *TVKLocalSetupTaskModel::taskController() const {
    const std::shared_ptr<TVKLocalSetupTask> t = task();
    return t ? t->taskController() : nullptr;
}

QString TVKLocalSetupTaskModel::taskName() const {
    IKytoTaskController *controller = taskController();
    return controller ? controller->taskName() : QString();
}

// Sets just the three fields that come from the task. The progress, transition and view flags that
// the decisions also read are left for the caller to fill.
void TVKLocalSetupTaskModel::fillTaskState(State &state) const {
    IKytoTaskController *controller = taskController();
    state.taskResolved = isTaskResolved();
    state.controllerCanComplete = controller && controller->canComplete();
    state.controllerCanReturn = controller && controller->canReturn();
}

void TVKLocalSetupTaskModel::resolve() {
    const std::shared_ptr<TVKLocalSetupTask> t = task();
    if (!t)
        return;
    TVKLog(LogLevel::Debug, "LocalSetupTask - Start resolving");
    QPointer<TVKLocalSetupTaskModel> self(this);
    // Neither callback carries the result. A listener to resolveEnded reads it from
    // resolveOutcome() and resolveError().
    t->startResolveTask(
        [self](const QString &text) {
            if (self)
                emit self->resolveProgress(text);
        },
        [self] {
            if (self)
                emit self->resolveEnded();
        });
}

TVKLocalSetupTaskModel::ResolveOutcome TVKLocalSetupTaskModel::resolveOutcome() const {
    return resolveOutcome(taskController() != nullptr, resolveError());
}

std::optional<Error> TVKLocalSetupTaskModel::resolveError() const {
    const std::shared_ptr<TVKLocalSetupTask> t = task();
    return t ? t->taskResolveError() : std::nullopt;
}

void TVKLocalSetupTaskModel::startTask(IKytoTaskViewHost *host, std::function<bool()> hostTakesCompletion) {
    IKytoTaskController *controller = taskController();
    // taskStarted_ blocks a second start until handleTaskCompletion() clears it.
    if (!controller || taskStarted_)
        return;
    TVKLog(LogLevel::Debug, "LocalSetupTask - Starting resloved task");
    taskStarted_ = true;
    QPointer<TVKLocalSetupTaskModel> self(this);
    // Set before the task starts, so changes reported during the start are not missed.
    controller->setObserver([self](const QString &) {
        if (self)
            emit self->taskChanged();
    });
    // Held weakly, so that the handler kept by the controller does not itself keep the task alive.
    std::weak_ptr<TVKLocalSetupTask> weakTask = task();
    // Shared, because the handler may be copied and the copies must agree on whether it has run.
    // Each start makes its own flag, so a late repeat from an earlier run does not use up the
    // completion of the next.
    auto ended = std::make_shared<bool>(false);
    // The task may outlive the screen in its manager: then it takes its own completion.
    controller->startTask(host, [self, weakTask, ended, hostTakesCompletion = std::move(hostTakesCompletion)](
                                    int status, const KytoTaskResults &results) {
        // exchange() returns the old value: the first call reads false and goes on, a second reads
        // true and stops here.
        if (std::exchange(*ended, true)) {
            TVKLog(LogLevel::Warning, "LocalSetupTask - Ignoring a repeated task completion: %ld", long(status));
            return;
        }
        // With the model alive, an empty hostTakesCompletion counts as yes. If the model is gone
        // or the host declines, the completion goes straight to the task, provided that still
        // exists.
        if (self && (!hostTakesCompletion || hostTakesCompletion()))
            emit self->taskCompleted(status, results);
        else if (const std::shared_ptr<TVKLocalSetupTask> t = weakTask.lock())
            t->handleTaskCompletion(status, results);
    });
}

void TVKLocalSetupTaskModel::handleTaskCompletion(int status, const KytoTaskResults &results) {
    TVKLog(LogLevel::Debug, "LocalSetupTask - Task completed: %ld", long(status));
    // Cleared before the task is told, so that its handling of the completion already finds the
    // model ready for another start.
    taskStarted_ = false;
    if (const std::shared_ptr<TVKLocalSetupTask> t = task())
        t->handleTaskCompletion(status, results);
}

// False means either that there is no controller or that the controller itself refused.
bool TVKLocalSetupTaskModel::performComplete() {
    IKytoTaskController *controller = taskController();
    return controller && controller->performComplete();
}

bool TVKLocalSetupTaskModel::performReturn() {
    IKytoTaskController *controller = taskController();
    // True from this method says only that the return was requested, since performReturn() gives
    // no result.
    if (!controller || !controller->canReturn())
        return false;
    controller->performReturn();
    return true;
}

void TVKLocalSetupTaskModel::resolveAgain() {
    if (!task())
        return;
    // The earlier result is cleared before the new resolve begins, so the second try does not
    // start on top of it.
    clearResolvedState();
    resolve();
}

void TVKLocalSetupTaskModel::clearResolvedState() {
    if (const std::shared_ptr<TVKLocalSetupTask> t = task())
        t->clearResolvedState();
}

void TVKLocalSetupTaskModel::cancelUnfinishedResolve() {
    // A resolved task is left alone, so its result survives this call.
    if (const std::shared_ptr<TVKLocalSetupTask> t = task(); t && !t->isTaskResolved())
        t->cancelTaskResolve();
}

} // namespace pravon
