// The web-setup screen's flow, without widgets: for one device's web-setup manager it optionally
// compares the essential software loaded in this process with the software listing (and has the
// program relaunched when newer essential software comes), then asks the setup session for one
// task after another and starts each with the screen as its view host; it hands the web setup's
// software task over, handles the session's errors (the missing internet connection with the
// choice to go on offline) and answers, as a value, which screen replaces the web-setup screen.
//
// The screen is the presenter: it shows progress, alerts and credentials sheets, returns from the
// web frame to the main window and turns the next-screen values into screens. Without a model
// name the listing cannot tell whether software exists; a missing connection is then retried a
// few times with a growing delay before the connection alert shows.
//
// Main thread only. Owns the hosted task controller, the listing loader and the delayed retry;
// shares the manager; the presenter and the context outlive it. Blocks it hands out reach it
// through a guarded pointer, so late answers after its release are ignored.
#pragma once

#include "platform/foundation/Duration.h"
#include "software/listing/TVKSoftwareComponentsInfoLoaderDelegate.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/IKytoTaskController.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class ITVKPrinter;
class TVKModelContext;
class TVKSoftwareComponentsInfoLoader;

// The screen that replaces the web-setup screen.
struct TVKNimboSetupNextScreen {
    enum class Kind {
        // The software management screen for the manager.
        SoftwareManagement,
        // What the manager answers when a local stage ends (`completion`).
        SetupCompletion,
        // Offline: the connect screen (a device that prints) or the scan test, each followed by
        // the finish screen with the setup complete and no software installed.
        ConnectToDevice,
        ScanTestPage,
    };
    Kind kind = Kind::SoftwareManagement;
    TVKSetupCompletionStep completion;
    // Offline: the ink-and-paper screen goes in front (the plug-in left an out-of-box status).
    bool hardwareSetupFirst = false;
    // A new web-setup screen made because a resolve answered nothing while the online setup was
    // not completed: should its own first resolve answer nothing again, it does not make another.
    bool followsEmptyResolve = false;
};

class TVKNimboSetupModel : public QObject, private TVKSoftwareComponentsInfoLoaderDelegate {
    Q_OBJECT
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.kyto");
    static inline const QString SoftwareTaskIdentifier = QStringLiteral("SetupDeviceSoftware");
    static inline const QString WebFrameTaskIdentifier = QStringLiteral("NimboWebFrame");
    static inline const QString OutOfBoxStatusAttribute = QStringLiteral("KytoOOBEStatus");
    static constexpr Seconds ListingTimeout = Seconds(20.0);
    // Resolves that meet no connection while the listing cannot be asked (no model name): after
    // this many further tries the connection alert shows. The delay before try n is
    // retryDelay * 2^(n-1).
    static constexpr int MaxConnectionRetriesWithoutModel = 3;
    static constexpr Seconds DefaultRetryDelay = Seconds(2.0);

    // What the flow asks of its screen.
    class Presenter {
    public:
        virtual ~Presenter() = default;
        // The host the tasks are started with.
        virtual IKytoTaskViewHost *taskViewHost() = 0;
        virtual bool isWebFrameShown() const = 0;
        virtual bool isScreenVisible() const = 0;
        // The screen's own progress panel.
        virtual void displayProgress(const QString &text) = 0;
        virtual void hideProgress() = 0;
        // A session's progress text: into the web frame while it is shown, else the screen's.
        virtual void displayResolveProgress(const QString &text) = 0;
        // Before an error alert: the web frame (when shown) is emptied and its progress hidden,
        // else the screen's progress stops.
        virtual void clearTaskPresentation() = 0;
        virtual void runAlertWithError(const KytoError &error,
                                       IKytoTaskViewHost::AlertCompletion completion) = 0;
        // Closes an alert sheet without calling its completion's further steps.
        virtual void dismissAlert() = 0;
        // An alert with one button; `ended` runs when the user pressed it.
        virtual void runNoticeAlert(const QString &message, const QString &information, const QString &button,
                                    std::function<void()> ended) = 0;
        virtual void
        presentUserCredentialsDialog(std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) = 0;
        virtual void returnToMainFrame() = 0;
        virtual void setWebFrameActive(bool active) = 0;
        // Pops the screen, animated.
        virtual void leaveScreen() = 0;
        // Replaces the screen with the next one.
        virtual void replaceScreen(const TVKNimboSetupNextScreen &next) = 0;
        // Pushes a new web-setup screen for the manager, without the components check.
        virtual void pushFollowingScreen() = 0;
        // The hosted task ended (or was dropped): the views it handed over and the screen took
        // out are no longer wanted.
        virtual void taskEnded() {}
    };

    // Makes the listing loader for a model name; may answer null. Without one the listing is the
    // context's, with the supported fallback schemes and ListingTimeout.
    using LoaderMaker = std::function<std::shared_ptr<TVKSoftwareComponentsInfoLoader>(
        const QString &modelName, const std::shared_ptr<ITVKPrinter> &device)>;

    TVKNimboSetupModel(TVKModelContext &models, std::shared_ptr<TVKNimboSetupManager> manager,
                       std::function<void()> startupBlock, bool checkForAvailableComponents,
                       LoaderMaker makeLoader = {});
    // Cancels a running resolve and listing.
    ~TVKNimboSetupModel() override;

    void setPresenter(Presenter *presenter) { presenter_ = presenter; }
    // Test seam: the first retry's delay (DefaultRetryDelay).
    void setRetryDelay(Seconds delay) { retryDelay_ = delay; }
    // Test seam: what schedules a retry after its delay (by default the model's single-shot
    // timer). The scheduler runs `retry` when it likes; a retry the screen no longer wants (it
    // disappeared, or one came after) does nothing.
    using RetryScheduler = std::function<void(Seconds delay, std::function<void()> retry)>;
    void setRetryScheduler(RetryScheduler scheduler) { retryScheduler_ = std::move(scheduler); }
    // This screen replaces one whose resolve answered nothing while the online setup was not
    // completed (TVKNimboSetupNextScreen::followsEmptyResolve).
    void setFollowsEmptyResolve(bool follows) { followsEmptyResolve_ = follows; }
    bool followsEmptyResolve() const { return followsEmptyResolve_; }

    // The screen's appearance.
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    // Continue.
    void displayNextController();
    // "Skip to Software Download" in the web frame's quit sheet.
    void webFrameDidRequestCancel();

    bool canContinue() const;
    bool canGoBack() const;
    // The web frame came or went (canGoBack depends on it).
    void webFrameChanged() { emit canGoBackChanged(); }

    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return manager_; }
    IKytoTaskController *taskController() const { return taskController_.get(); }
    bool isTaskCompleted() const { return taskCompleted_; }
    bool continuesSetup() const { return continueSetup_; }
    bool isResolveInProgress() const { return resolveInProgress_; }
    bool checksForAvailableComponents() const { return checkForAvailableComponents_; }
    bool isListingRunning() const { return infoLoader_ != nullptr; }
    bool isRetryScheduled() const { return retryTimer_.isActive() || retryPending_; }
    int connectionRetries() const { return connectionRetries_; }

    // An error of ErrorDomain with the code; the texts, options and attempter when given, the
    // source under the underlying-error key.
    static KytoError makeErrorWithSource(const std::optional<Error> &source, int code,
                                         const QString &description, const QString &recoverySuggestion,
                                         const QStringList &recoveryOptions,
                                         std::function<bool(int)> recoveryAttempter);
    // The connection alert's error: an own one (Try Again, Continue Offline, Cancel) when
    // software is available or the device prints over AirPrint, else none (the connection error
    // is shown unchanged).
    static std::optional<KytoError> connectionAlertError(const KytoError &connectionError,
                                                         bool softwareIsAvailable, bool airPrintCapable);

signals:
    void canContinueChanged();
    void canGoBackChanged();

private:
    void componentsInfoLoaderDidLoadComponents(
        TVKSoftwareComponentsInfoLoader *loader,
        const std::optional<QList<TVKSoftwareComponent>> &components) override;
    void componentsInfoLoaderDidReportError(TVKSoftwareComponentsInfoLoader *loader,
                                            const Error &error) override;

    void processComponentsChecking();
    void processNimboTask();
    void resolveTaskController();
    void handleTaskResolveCompletion(std::unique_ptr<IKytoTaskController> task,
                                     std::optional<KytoResolveError> error);
    void hostTask(std::unique_ptr<IKytoTaskController> task);
    void startHostedTask();
    void handleTaskCompletion(int result);
    void handleResolveError(const KytoResolveError &error);
    void handleInternetConnectionError(const KytoError &error, bool softwareIsAvailable);
    void continueOffline(bool softwareIsAvailable);
    void showRestartAlert();
    void scheduleRetry(Seconds delay);
    void cancelRetry();
    // The online setup answers nothing again and again: the generic error, which leaves.
    void stopEmptyResolves();
    void leave();
    // Drops the hosted task on a later turn (a task may end inside its own calls).
    void forgetTask();
    void dropLoader();
    void setTaskCompleted(bool completed);

    TVKModelContext &models_;
    std::shared_ptr<TVKNimboSetupManager> manager_;
    std::function<void()> startupBlock_;
    LoaderMaker makeLoader_;
    Presenter *presenter_ = nullptr;

    bool taskCompleted_ = false;
    bool continueSetup_ = false;
    bool resolveInProgress_ = false;
    bool checkForAvailableComponents_ = false;
    std::unique_ptr<IKytoTaskController> taskController_;
    std::shared_ptr<TVKSoftwareComponentsInfoLoader> infoLoader_;
    std::optional<KytoError> internetConnectionError_;
    QTimer retryTimer_;
    Seconds retryDelay_ = DefaultRetryDelay;
    int connectionRetries_ = 0;
    RetryScheduler retryScheduler_;
    // A retry handed to retryScheduler_ is wanted while this is set and its generation is current.
    bool retryPending_ = false;
    quint64 retryGeneration_ = 0;
    bool followsEmptyResolve_ = false;
    // Bumped whenever a resolve is started or abandoned: a completion of an older one is stale.
    quint64 resolveGeneration_ = 0;
};

} // namespace pravon
