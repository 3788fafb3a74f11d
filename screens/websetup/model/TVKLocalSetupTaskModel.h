// The local setup-task screen's model. It owns what the screen drives: the screen's web-setup
// manager and, through it, the manager's local setup task: it resolves the task (its progress
// texts and its end are signals), starts the resolved task with the screen's view host (each
// start completes once), hands the task's completion back to the task, asks the task to go on
// or back, offers a retry of the resolve and cancels a resolve that is still running when the
// screen goes. Its static part decides as values: whether Continue and Back are possible, what
// Back does, what the end of the resolve and the end of the task lead to, the connection-error
// alert for a device that cannot be reached (with "Try Again" when a retry is possible), and the
// screen's texts. The screen (TVKLocalSetupTaskController) shows what it says.
//
// Threads: main thread only (the task calls back on the main thread); the static part on any
// thread. Owns a share of the manager; the task belongs to the manager.
#pragma once

#include "platform/foundation/Error.h"
#include "websetup/plugins/IKytoTaskController.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKLocalSetupTask;
class TVKNimboSetupManager;

class TVKLocalSetupTaskModel : public QObject {
    Q_OBJECT
public:
    // What the screen knows when it is asked.
    struct State {
        bool taskResolved = false;
        bool controllerCanComplete = false; // false without a controller
        bool controllerCanReturn = false;
        bool hasProgressHandler = false;
        bool displayingProgressRequested = false;
        bool waitingForNextView = false;
        bool transitionInProgress = false;
        bool hasTaskView = false;
    };

    enum class BackAction {
        // Before the resolve ended: the stack pops the screen (which cancels the resolve).
        NotHandled,
        // A progress the task asked for ends: its handler gets the first-button response.
        EndRequestedProgress,
        // Handled, nothing to do: no task view yet.
        NoTaskView,
        // The task goes back a view (its progress handler, if any, gets the first-button
        // response first).
        ReturnInTask,
    };
    enum class ResolveOutcome { StartTask, OfferRetry, Skip };
    enum class CompletionStep { PushNext, Pop, Stay };

    // The slide directions of the screen's view flipper.
    static constexpr int NoSlide = 0;
    static constexpr int SlideForward = 1;
    static constexpr int SlideBack = 2;

    static bool canContinue(const State &state);
    static bool canGoBack(const State &state);
    static BackAction backAction(const State &state);

    // Code 8 of "com.qz.kyto": the device could not be reached.
    static bool isDeviceUnreachable(const Error &error);
    static ResolveOutcome resolveOutcome(bool hasController, const std::optional<Error> &error);
    // Status 1 moves on, 0 and -1 go back; anything else leaves the screen where it is.
    static CompletionStep completionStep(int status);

    // The error the alert shows for an unreachable device: the source's domain and code, the
    // texts below and the source as the underlying error; "Try Again" and "Cancel" when a retry
    // is possible, else "Cancel" alone.
    static KytoError communicationError(const Error &source, bool canRetry);
    static QString communicationErrorDescription();
    static QString communicationErrorRecoverySuggestion();
    static QString tryAgainTitle();
    static QString cancelTitle();
    // What an alert shows for an error without a description of its own.
    static QString unknownErrorDescription();
    static QString okTitle();
    static QString loadingText();

    // --- The task, driven ---

    explicit TVKLocalSetupTaskModel(std::shared_ptr<TVKNimboSetupManager> setupManager, QObject *parent = nullptr);
    ~TVKLocalSetupTaskModel() override;

    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return setupManager_; }
    // Whether the manager has a local setup task (decided once by the manager; asked again only
    // while it has none).
    bool hasTask() const { return task() != nullptr; }
    bool isTaskResolved() const;
    // The resolved task's controller, or null.
    IKytoTaskController *taskController() const;
    // The controller's name; empty without one.
    QString taskName() const;
    bool isTaskStarted() const { return taskStarted_; }
    // The task's part of the screen's state (resolved, can complete, can return).
    void fillTaskState(State &state) const;

    // Resolves the task: its progress texts come as resolveProgress, its end as resolveEnded.
    void resolve();
    // What the end of the resolve leads to, and the resolve's error (none without one).
    ResolveOutcome resolveOutcome() const;
    std::optional<Error> resolveError() const;
    // Starts the resolved controller with the screen's view host, unless it was started and has
    // not completed since. The completion comes as taskCompleted while `hostTakesCompletion`
    // answers true; after that (the screen is gone) the task takes it itself. Each start
    // completes once: a repeated completion is logged and ignored.
    void startTask(IKytoTaskViewHost *host, std::function<bool()> hostTakesCompletion);
    // The screen took the completion: the task gets the status and results; the model forgets
    // the start.
    void handleTaskCompletion(int status, const KytoTaskResults &results);
    // Continue: asks the controller to complete; true when it took the request.
    bool performComplete();
    // Back within the task: asks the controller to return when it can; true when it did.
    bool performReturn();
    // The retry of an unreachable device: the resolve's outcome is forgotten and it starts again.
    void resolveAgain();
    // The retry was declined: the resolve's outcome is forgotten.
    void clearResolvedState();
    // The screen went: a resolve that has not ended is cancelled.
    void cancelUnfinishedResolve();

signals:
    void resolveProgress(const QString &text);
    void resolveEnded();
    // A property of the running controller changed (what Continue and Back may do).
    void taskChanged();
    // The started task completed while the screen takes its completion.
    void taskCompleted(int status, const KytoTaskResults &results);

private:
    std::shared_ptr<TVKLocalSetupTask> task() const;

    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    mutable std::shared_ptr<TVKLocalSetupTask> task_;
    bool taskStarted_ = false;
};

} // namespace pravon
