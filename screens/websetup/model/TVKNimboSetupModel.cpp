/*
 * Drives one device's web setup from an optional software check to the last online task. An
 * appearance starts the software listing or goes straight to the session, whose answer is hosted,
 * handed to the manager, turned into a next screen or shown as an error. A hosted task's
 * completion leads to the next resolve, unless the task was cancelled or waits for Continue. A
 * missing connection is parked in internetConnectionError_ while the listing runs, and the
 * listing's outcome shapes the alert. Answers may come late or inside the asking call, so flags
 * and generations change before control passes on.
 */
#include "screens/websetup/model/TVKNimboSetupModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKFallbackURLs.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "screens/context/TVKModelContext.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKSoftwareLoadingConfiguration.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

namespace pravon {

namespace {

// A missing printer and a printer without a URI both give an empty string, so continueOffline can
// ask for the device's attribute without checking either case first.
QString printerURIText(const ITVKPrinter *printer) {
    if (!printer)
        return {};
    const std::optional<QUrl> uri = printer->printerURI();
    return uri ? uri->toString(QUrl::FullyEncoded) : QString();
}

} // namespace

// The presenter is not passed here and stays null until setPresenter, which is why the methods
// below test presenter_ before using it.
TVKNimboSetupModel::TVKNimboSetupModel(TVKModelContext &models, std::shared_ptr<TVKNimboSetupManager> manager,
                                       std::function<void()> startupBlock, bool checkForAvailableComponents,
                                       LoaderMaker makeLoader)
    : models_(models), manager_(std::move(manager)), startupBlock_(std::move(startupBlock)),
      makeLoader_(std::move(makeLoader)), checkForAvailableComponents_(checkForAvailableComponents) {
    // One timeout per scheduled retry; a repeating timer would start the task flow again and
    // again.
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &TVKNimboSetupModel::processNimboTask);
}

TVKNimboSetupModel::~TVKNimboSetupModel() {
    // A resolve that has already ended is left alone; the flag tells the two cases apart.
    if (resolveInProgress_ && manager_ && manager_->setupSession())
        manager_->setupSession()->cancelResolve();
    // The loader holds this model as a plain delegate pointer and may be shared, so it has to be
    // detached before the model goes.
    dropLoader();
    // The controller is destroyed with the members, before the QObject base clears guarded
    // pointers. An observer still set could then emit signals on a half-destroyed model.
    if (taskController_)
        taskController_->setObserver({});
}

// Appearance.

void TVKNimboSetupModel::viewWillAppear() {
    // The block is moved out and the member emptied before the call, so it runs once, even if the
    // screen appears again or the block itself leads back here.
    if (startupBlock_) {
        std::function<void()> block = std::move(startupBlock_);
        startupBlock_ = nullptr;
        block();
    }
    if (presenter_)
        presenter_->displayProgress(localized(QStringLiteral("Gathering device information...")));
}

void TVKNimboSetupModel::viewDidAppear() {
    // The flag stays set when the listing fails or is dropped by a disappearance, so the next
    // appearance checks again; a listing that loads clears it.
    if (checkForAvailableComponents_ && TVKNimboSetupManager::areEssentialComponentsLoaded()) {
        processComponentsChecking();
    } else {
        // With no essential software loaded there is nothing to compare, and later appearances
        // skip the check as well.
        checkForAvailableComponents_ = false;
        processNimboTask();
    }
    if (presenter_)
        presenter_->setWebFrameActive(true);
}

// Stops what should not go on behind another screen: the pending retry, the listing, and either
// the running resolve or the unfinished task. Once the software task was handed over
// (continueSetup_), resolve and task are left alone.
void TVKNimboSetupModel::viewWillDisappear() {
    cancelRetry();
    if (presenter_)
        presenter_->setWebFrameActive(false);
    if (!continueSetup_) {
        if (!taskController_) {
            if (resolveInProgress_ && manager_->setupSession()) {
                // The generation moves on before the cancel, so a completion delivered from inside
                // cancelResolve already counts as stale and shows no error.
                ++resolveGeneration_;
                resolveInProgress_ = false;
                manager_->setupSession()->cancelResolve();
            }
        } else if (!taskCompleted_) {
            // Suspended rather than dropped: the controller stays hosted, and processNimboTask
            // starts it again when the user comes back. A completed task needs no suspending.
            taskController_->suspendTask();
        }
    }
    dropLoader();
    internetConnectionError_.reset();
    if (ITVKUsageTracker *tracker = models_.usageTracker())
        tracker->dispatch();
}

// Components check.

void TVKNimboSetupModel::processComponentsChecking() {
    // Reached in two ways: from viewDidAppear, before any resolve, and from a resolve that met no
    // connection, with the error waiting in internetConnectionError_. Every way out below first
    // looks at that waiting error.
    const std::shared_ptr<ITVKPrinter> &device = manager_->printer();
    const QString modelName = device ? device->modelName() : QString();
    if (modelName.isEmpty()) {
        TVKLog(LogLevel::Warning, "[TVKNimboSetupViewController] - Incorrect model");
        // Without a model the listing cannot say whether software exists. A connection error
        // waiting for its answer is retried a few times, later and later, then shown.
        if (internetConnectionError_) {
            if (connectionRetries_ < MaxConnectionRetriesWithoutModel) {
                // With the default of 2 seconds the waits are 2, 4 and 8 seconds for
                // connectionRetries_ 0, 1 and 2. A fourth failure in a row finds the count at 3
                // and goes on to the alert.
                const Seconds delay = retryDelay_ * std::pow(2.0, connectionRetries_);
                ++connectionRetries_;
                internetConnectionError_.reset();
                scheduleRetry(delay);
                return;
            }
            // Moved into a local because the handler takes a reference, which would dangle if it
            // named the member that is reset next.
            const KytoError error = std::move(*internetConnectionError_);
            internetConnectionError_.reset();
            // Back to zero, so that a new attempt after the alert gets its full number of retries
            // again.
            connectionRetries_ = 0;
            handleInternetConnectionError(error, false);
            return;
        }
        processNimboTask();
        return;
    }
    TVKLog(LogLevel::Info, "[TVKNimboSetupViewController] - Start loading SW components");
    // At most one listing runs at a time; an earlier one must not answer for the new one.
    dropLoader();
    infoLoader_ = makeLoader_ ? makeLoader_(modelName, device)
                              : models_.makeComponentsListing(modelName, TVKFallbackURLs::supportedFallbackSchemes(),
                                                              ListingTimeout.count(), device);
    // No loader counts as a failed listing, so the flow still goes on: to the alert if a
    // connection error waits, otherwise to the resolve.
    if (!infoLoader_) {
        componentsInfoLoaderDidReportError(nullptr, Error(ErrorDomain, 0));
        return;
    }
    // Set before loading starts, so that an answer given during the start call is not lost.
    infoLoader_->setDelegate(this);
    infoLoader_->startLoadingWithConfiguration(
        TVKSoftwareLoadingConfiguration::configurationForCurrentUserSettings(), true);
}

void TVKNimboSetupModel::componentsInfoLoaderDidLoadComponents(
    TVKSoftwareComponentsInfoLoader *, const std::optional<QList<TVKSoftwareComponent>> &components) {
    // Dropped before the steps below, since they can lead to a new resolve and from there to a new
    // listing, which a later drop would cancel.
    dropLoader();
    checkForAvailableComponents_ = false;
    // An answer without a list is treated like an empty list.
    const QList<TVKSoftwareComponent> listed = components.value_or(QList<TVKSoftwareComponent>());
    TVKLog(LogLevel::Info, "[TVKNimboSetupViewController] - Finishing loading %ld components",
           static_cast<long>(listed.size()));
    // A waiting connection error comes before the restart check: this listing was started to
    // answer it.
    if (internetConnectionError_) {
        const KytoError error = std::move(*internetConnectionError_);
        internetConnectionError_.reset();
        handleInternetConnectionError(error, true);
        return;
    }
    if (TVKNimboSetupManager::isEssentialSoftwareUpdatedWithComponents(listed)) {
        TVKLog(LogLevel::Info, "[TVKNimboSetupViewController] - Essettials will be updated, need to restart");
        showRestartAlert();
        return;
    }
    TVKLog(LogLevel::Info,
           "[TVKNimboSetupViewController] - Essettials will not be updated, restart is not needed");
    processNimboTask();
}

void TVKNimboSetupModel::componentsInfoLoaderDidReportError(TVKSoftwareComponentsInfoLoader *,
                                                            const Error &error) {
    // As after a successful load, the loader goes first, because the next step may start another
    // one.
    dropLoader();
    TVKLog(LogLevel::Error,
           "[TVKNimboSetupViewController] - Can't load SW components: %@, starting Nimbo task",
           error.toString());
    // The listing failed too, so the alert is built without available software and offers to go on
    // offline only for an AirPrint device.
    if (internetConnectionError_) {
        const KytoError waiting = std::move(*internetConnectionError_);
        internetConnectionError_.reset();
        handleInternetConnectionError(waiting, false);
        return;
    }
    processNimboTask();
}

void TVKNimboSetupModel::showRestartAlert() {
    if (!presenter_)
        return;
    // Clears the screen for the notice. No resolve is started here, so the flow rests until the
    // user presses the button and the program is relaunched for the device.
    presenter_->dismissAlert();
    presenter_->hideProgress();
    const QString application = QStringLiteral("Pravon");
    QPointer<TVKNimboSetupModel> self(this);
    presenter_->runNoticeAlert(
        localized(QStringLiteral("%@ Needs To Be Restarted"), application),
        localized(
            QStringLiteral("Setup of the selected device requires QZ software update and restart of %@."),
            application),
        localized(QStringLiteral("Continue")), [self] {
            if (self)
                self->models_.relaunch(self->manager_->printer());
        });
}

void TVKNimboSetupModel::scheduleRetry(Seconds delay) {
    // Replaces an earlier retry, so at most one is pending, whichever way it was scheduled.
    cancelRetry();
    if (!retryScheduler_) {
        // The timer takes whole milliseconds: a delay of 2.0 seconds becomes 2000.
        retryTimer_.start(std::chrono::round<std::chrono::milliseconds>(delay));
        return;
    }
    retryPending_ = true;
    // Read after cancelRetry has raised it, so blocks from earlier calls carry a smaller number
    // and do nothing.
    const quint64 generation = retryGeneration_;
    QPointer<TVKNimboSetupModel> self(this);
    retryScheduler_(delay, [self, generation] {
        if (!self || !self->retryPending_ || generation != self->retryGeneration_)
            return;
        // Cleared before the flow goes on: a scheduler that runs the same block twice starts it
        // once, and a retry scheduled from within processNimboTask keeps its own flag.
        self->retryPending_ = false;
        self->processNimboTask();
    });
}

// Covers both ways of scheduling. A block already given to the scheduler cannot be taken back, so
// the raised generation makes it void instead.
void TVKNimboSetupModel::cancelRetry() {
    retryTimer_.stop();
    retryPending_ = false;
    ++retryGeneration_;
}

void TVKNimboSetupModel::dropLoader() {
    if (!infoLoader_)
        return;
    // The member is emptied first, so isListingRunning is already false if cancelling calls back
    // into the model.
    std::shared_ptr<TVKSoftwareComponentsInfoLoader> loader = std::move(infoLoader_);
    infoLoader_.reset();
    // Detached before the cancel; otherwise a loader that reports its cancellation as an error
    // would push the flow on to the next resolve.
    loader->setDelegate(nullptr);
    loader->cancelLoading();
}

// The online tasks.

void TVKNimboSetupModel::processNimboTask() {
    // The common entry for appearances, retries and finished listings: nothing hosted means asking
    // the session, otherwise the hosted task is started again.
    if (!taskController_) {
        resolveTaskController();
        return;
    }
    // The user came back to this screen: its task is hosted again as if just resolved.
    if (taskController_->taskIdentifier() != WebFrameTaskIdentifier && presenter_)
        presenter_->returnToMainFrame();
    // Reset before the start, because the task may complete inside startTask and would then have
    // its new completed state wiped.
    setTaskCompleted(false);
    startHostedTask();
}

void TVKNimboSetupModel::resolveTaskController() {
    // Without a session nothing is asked and the state stays unchanged.
    INimboSetupSession *session = manager_->setupSession();
    if (!session)
        return;
    // Flag and generation are set before the session is called, so a completion that arrives
    // during the call is accepted. The new generation also makes the completion of a resolve still
    // running stale.
    resolveInProgress_ = true;
    const quint64 generation = ++resolveGeneration_;
    QPointer<TVKNimboSetupModel> self(this);
    session->resolveNextTask(
        [self](const QString &text) {
            if (self && self->presenter_)
                self->presenter_->displayResolveProgress(text);
        },
        [self](std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) {
            // A challenge nobody can show is still answered.
            if (!self || !self->presenter_) {
                if (challenge)
                    challenge->cancelChallenge();
                return;
            }
            self->presenter_->presentUserCredentialsDialog(std::move(challenge));
        },
        [self, generation](std::unique_ptr<IKytoTaskController> task, std::optional<KytoResolveError> error) {
            // A resolve cancelled or replaced since changes nothing; nor does a repeated
            // completion of the current one (its task would replace the one started).
            if (!self || generation != self->resolveGeneration_)
                return;
            if (!self->resolveInProgress_) {
                TVKLog(LogLevel::Warning,
                       "[TVKNimboSetupViewController] - Ignoring a repeated resolve completion");
                return;
            }
            // Cleared before the outcome is handled: handling can start the next resolve, which
            // sets the flag again.
            self->resolveInProgress_ = false;
            self->handleTaskResolveCompletion(std::move(task), std::move(error));
        });
}

void TVKNimboSetupModel::handleTaskResolveCompletion(std::unique_ptr<IKytoTaskController> task,
                                                     std::optional<KytoResolveError> error) {
    // An error decides the outcome by itself; a task delivered along with it is not hosted.
    if (error) {
        if (error->error.domain == ErrorDomain && error->error.code == KytoError::NoInternetConnectionCode) {
            // The listing tells whether software for the device can be had.
            internetConnectionError_ = std::move(*error);
            processComponentsChecking();
            return;
        }
        handleResolveError(*error);
        return;
    }
    // Any resolve without an error ends the series of connection failures, so a later loss of
    // connection starts again at the shortest delay.
    connectionRetries_ = 0;
    if (task && task->taskIdentifier() == SoftwareTaskIdentifier) {
        forgetTask();
        if (presenter_)
            presenter_->hideProgress();
        // The software task is never hosted or started here; the manager takes it over and the
        // software management screen goes on with it.
        manager_->startSetupDeviceSoftware(std::move(task));
        // Set before the screen is replaced, so that viewWillDisappear already sees that the setup
        // continues.
        continueSetup_ = true;
        if (presenter_) {
            presenter_->replaceScreen(
                TVKNimboSetupNextScreen{TVKNimboSetupNextScreen::Kind::SoftwareManagement, {}, false});
            presenter_->returnToMainFrame();
        }
        return;
    }
    if (task) {
        // A real task breaks the chain of empty answers, so a later empty one may again make one
        // more screen.
        followsEmptyResolve_ = false;
        hostTask(std::move(task));
        return;
    }
    // The online setup is done.
    forgetTask();
    if (!presenter_)
        return;
    TVKNimboSetupNextScreen next;
    // With no online task completed, next keeps its default kind, SoftwareManagement; otherwise
    // the manager chooses the step that follows.
    if (manager_->completedNimboTasksCount() != 0) {
        next.kind = TVKNimboSetupNextScreen::Kind::SetupCompletion;
        next.completion = manager_->makeControllerForSetupCompletion();
        // Not completed, yet no further task: the screen that follows would resolve again. One
        // such screen in a row; a second empty answer would make them for ever.
        if (next.completion.kind == TVKSetupCompletionStep::Kind::NextOnlineTask) {
            // The first empty answer makes a screen marked followsEmptyResolve. If that screen's
            // resolve is empty as well, the mark is found here and the error is shown instead of a
            // third screen.
            if (followsEmptyResolve_) {
                stopEmptyResolves();
                return;
            }
            next.followsEmptyResolve = true;
        }
    }
    presenter_->hideProgress();
    presenter_->replaceScreen(next);
    presenter_->returnToMainFrame();
}

void TVKNimboSetupModel::stopEmptyResolves() {
    TVKLog(LogLevel::Error,
           "[TVKNimboSetupViewController] - The setup sequence answers no task and is not completed");
    // The error has no recovery attempter, so whatever the user presses in the alert leaves the
    // screen.
    KytoResolveError error;
    error.error = Error(ErrorDomain, 0,
                        {{Error::LocalizedDescriptionKey,
                          localized(QStringLiteral("The operation couldn't be completed."))}});
    handleResolveError(error);
}

void TVKNimboSetupModel::handleResolveError(const KytoResolveError &error) {
    if (!presenter_)
        return;
    presenter_->clearTaskPresentation();
    QPointer<TVKNimboSetupModel> self(this);
    // Copied, because the error is a reference that need not live until the user answers. An
    // attempter that returns true has dealt with the answer and the screen stays; false or no
    // attempter leaves it.
    std::function<bool(int)> attempter = error.recoveryAttempter;
    presenter_->runAlertWithError(error, [self, attempter](int returnCode) {
        if (attempter && attempter(returnCode))
            return;
        if (self)
            self->leave();
    });
}

void TVKNimboSetupModel::hostTask(std::unique_ptr<IKytoTaskController> task) {
    // A task other than the web frame's shows its views in the main window, so the web frame has
    // to make way first.
    if (task->taskIdentifier() != WebFrameTaskIdentifier && presenter_)
        presenter_->returnToMainFrame();
    // The previous controller is released before the new one is stored; a plain assignment would
    // delete it at once, possibly inside one of its own calls.
    forgetTask();
    taskController_ = std::move(task);
    QPointer<TVKNimboSetupModel> self(this);
    // Observed before the start, so that changes the task makes while starting already reach
    // Continue and Back.
    taskController_->setObserver([self](const QString &property) {
        if (!self)
            return;
        if (property == QLatin1String("canComplete"))
            emit self->canContinueChanged();
        else if (property == QLatin1String("canCancel"))
            emit self->canGoBackChanged();
    });
    setTaskCompleted(false);
    // Announced even if the values happen to be equal: the answers now come from another
    // controller.
    emit canContinueChanged();
    emit canGoBackChanged();
    startHostedTask();
}

void TVKNimboSetupModel::startHostedTask() {
    if (!taskController_)
        return;
    QPointer<TVKNimboSetupModel> self(this);
    // Kept in the completion for comparison only and never dereferenced there, since the
    // controller may be gone by then.
    IKytoTaskController *task = taskController_.get();
    // Each start ends once: a repeat (a Cancelled after Completed would leave the screen) is
    // ignored, as is a completion of a task the screen no longer hosts.
    auto ended = std::make_shared<bool>(false);
    task->startTask(presenter_ ? presenter_->taskViewHost() : nullptr,
                    [self, task, ended](int result, const KytoTaskResults &) {
                        // The exchange returns the old value: false for the first completion,
                        // which goes on, and true for each later one. Every start makes its own
                        // flag, so a restarted task can complete again.
                        if (std::exchange(*ended, true)) {
                            TVKLog(LogLevel::Warning,
                                   "[TVKNimboSetupViewController] - Ignoring a repeated task completion: %ld",
                                   long(result));
                            return;
                        }
                        // The completion of a task that was forgotten or replaced in the meantime
                        // must not end the current one.
                        if (self && self->taskController_.get() == task)
                            self->handleTaskCompletion(result);
                    });
}

void TVKNimboSetupModel::handleTaskCompletion(int result) {
    // A cancelled task takes the user back, but only from a visible screen: one that is already
    // covered or leaving must not pop the stack. The controller stays hosted.
    if (result == IKytoTaskController::Cancelled) {
        if (presenter_ && presenter_->isScreenVisible()) {
            presenter_->returnToMainFrame();
            presenter_->leaveScreen();
        }
        return;
    }
    // This mode keeps the task on screen until the user presses Continue; in other modes the next
    // task is resolved at once.
    if (taskController_->mode() == IKytoTaskController::WaitsForContinueMode) {
        setTaskCompleted(true);
        emit canContinueChanged();
        return;
    }
    forgetTask();
    resolveTaskController();
}

void TVKNimboSetupModel::forgetTask() {
    if (!taskController_)
        return;
    // The controller lives on until the event loop turns, so it must stop reporting to the model
    // now.
    taskController_->setObserver({});
    // The task may be inside one of its own calls (its completion runs from startTask).
    IKytoTaskController *task = taskController_.release();
    // By the time this runs, taskController_ is already null. The presenter and the signals below
    // therefore see no task: canContinue is false, and canGoBack is true unless the web frame is
    // shown.
    QTimer::singleShot(0, [task] { delete task; });
    if (presenter_)
        presenter_->taskEnded();
    emit canContinueChanged();
    emit canGoBackChanged();
}

void TVKNimboSetupModel::setTaskCompleted(bool completed) {
    // Signals only real changes, and only for Back, because canContinue does not depend on this
    // flag.
    if (taskCompleted_ == completed)
        return;
    taskCompleted_ = completed;
    emit canGoBackChanged();
}

void TVKNimboSetupModel::leave() {
    if (!presenter_)
        return;
    presenter_->returnToMainFrame();
    presenter_->leaveScreen();
}

// Continue and the web frame's choices.

bool TVKNimboSetupModel::canContinue() const {
    return taskController_ && taskController_->canComplete();
}

bool TVKNimboSetupModel::canGoBack() const {
    // The order matters: a shown web frame blocks Back even after the task has completed. Then a
    // completed or missing task allows it, and a running task decides for itself.
    if (presenter_ && presenter_->isWebFrameShown())
        return false;
    if (taskCompleted_ || !taskController_)
        return true;
    return taskController_->canCancelTask();
}

void TVKNimboSetupModel::displayNextController() {
    // Checked again here rather than relying on the button's state, so a late press does nothing
    // once the task can no longer complete.
    if (!taskController_ || taskController_->mode() != IKytoTaskController::WaitsForContinueMode ||
        !taskController_->canComplete())
        return;
    // Finished before the next screen is pushed. The controller stays hosted, so coming back
    // starts it again through processNimboTask.
    taskController_->finishTask();
    if (presenter_)
        presenter_->pushFollowingScreen();
}

void TVKNimboSetupModel::webFrameDidRequestCancel() {
    // A hosted task is only asked to cancel; what follows depends on the completion it reports to
    // startHostedTask.
    if (taskController_) {
        taskController_->cancelTask();
        return;
    }
    // Recorded before resolving, so that the session is asked after the skip. A resolve still
    // running becomes stale through the new generation.
    manager_->skipOnlineSetup(false);
    resolveTaskController();
}

// Connection errors.

KytoError TVKNimboSetupModel::makeErrorWithSource(const std::optional<Error> &source, int code,
                                                  const QString &description,
                                                  const QString &recoverySuggestion,
                                                  const QStringList &recoveryOptions,
                                                  std::function<bool(int)> recoveryAttempter) {
    KytoError made;
    made.error = Error(ErrorDomain, code);
    // Tests for null, not for empty: a default-made QString leaves the key out, while an empty but
    // non-null text is stored.
    if (!description.isNull())
        made.error.userInfo.insert(Error::LocalizedDescriptionKey, description);
    if (!recoverySuggestion.isNull())
        made.error.userInfo.insert(KytoError::RecoverySuggestionKey, recoverySuggestion);
    if (source)
        made.error.setUnderlyingError(*source);
    made.recoveryOptions = recoveryOptions;
    made.recoveryAttempter = std::move(recoveryAttempter);
    return made;
}

std::optional<KytoError> TVKNimboSetupModel::connectionAlertError(const KytoError &connectionError,
                                                                  bool softwareIsAvailable,
                                                                  bool airPrintCapable) {
    // Ends with a space because one of the two closing sentences is appended directly.
    const QString start = QStringLiteral(
        "Some of the device setup steps including QZ software installation require Internet connection. Make "
        "sure your computer is connected to the Internet, and then click Try Again. ");
    QString suggestion;
    // Available software takes precedence over AirPrint, so a device with both gets the shorter
    // text without the driver.
    if (softwareIsAvailable)
        suggestion = localized(start + QStringLiteral("Click Continue Offline to skip the online setup."));
    else if (airPrintCapable)
        suggestion =
            localized(start + QStringLiteral("Click Continue Offline to skip the online setup steps and "
                                             "setup your device with AirPrint driver."));
    else
        return std::nullopt;
    // The alert keeps the connection error's code and attempter and carries the original as its
    // underlying error. The order of the options is fixed: handleInternetConnectionError takes the
    // second button for Continue Offline.
    return makeErrorWithSource(
        connectionError.error, connectionError.error.code,
        localized(QStringLiteral("Cannot establish connection for online setup.")), suggestion,
        {localized(QStringLiteral("Try Again")), localized(QStringLiteral("Continue Offline")),
         localized(QStringLiteral("Cancel"))},
        connectionError.recoveryAttempter);
}

void TVKNimboSetupModel::handleInternetConnectionError(const KytoError &error, bool softwareIsAvailable) {
    if (!presenter_)
        return;
    presenter_->clearTaskPresentation();
    const std::shared_ptr<ITVKPrinter> &device = manager_->printer();
    const std::optional<KytoError> own =
        connectionAlertError(error, softwareIsAvailable, device && device->isAirPrintCapable());
    // Refers to the local own or to the caller's error; both outlive this function's call to the
    // presenter, and the attempter is copied for the later answer.
    const KytoError &shown = own ? *own : error;
    QPointer<TVKNimboSetupModel> self(this);
    std::function<bool(int)> attempter = shown.recoveryAttempter;
    // In an error shown unchanged the second button is not ours and must not be read as Continue
    // Offline.
    const bool isOwn = own.has_value();
    presenter_->runAlertWithError(shown, [self, attempter, isOwn, softwareIsAvailable](int returnCode) {
        // The attempter is asked first, and true ends the matter. If it declines, the second
        // button of the model's own alert goes on offline and any other answer leaves.
        if (attempter && attempter(returnCode))
            return;
        if (!self)
            return;
        if (isOwn && returnCode == IKytoTaskViewHost::SecondButtonResponse)
            self->continueOffline(softwareIsAvailable);
        else
            self->leave();
    });
}

void TVKNimboSetupModel::continueOffline(bool softwareIsAvailable) {
    // The manager learns of the skip even when no presenter is left to show the next screen.
    manager_->skipOnlineSetup(true);
    const std::shared_ptr<ITVKPrinter> &device = manager_->printer();
    TVKNimboSetupNextScreen next;
    // With software available the default kind, SoftwareManagement, stays. Without it a printing
    // device goes to the connect screen, and any other, or none, to the scan test.
    if (!softwareIsAvailable)
        next.kind = device && device->isPrintCapable() ? TVKNimboSetupNextScreen::Kind::ConnectToDevice
                                                       : TVKNimboSetupNextScreen::Kind::ScanTestPage;
    const QVariant status = manager_->taskHost() ? manager_->taskHost()->deviceAttributeForName(
                                                       OutOfBoxStatusAttribute, printerURIText(device.get()))
                                                 : QVariant();
    // The presence of the attribute counts, not its value: even a stored 0 puts the hardware setup
    // first. Without a task host the variant is invalid and the answer is false.
    next.hardwareSetupFirst = status.isValid() && !status.isNull();
    if (!presenter_)
        return;
    presenter_->replaceScreen(next);
    presenter_->returnToMainFrame();
}

} // namespace pravon
