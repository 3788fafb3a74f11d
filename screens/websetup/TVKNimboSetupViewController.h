// The web-setup screen: the screen of the main window's stack through which the online setup
// sequence runs for one device, and the view host of the tasks it starts. Its flow (components
// check, resolving, task completion, errors, continuing offline, the screen that follows) is
// TVKNimboSetupModel; this class shows what the flow and the tasks ask for:
// - task views in the screen, faded in over 0.3 s; the views of a "NimboWebFrame" task in the web
//   frame, laid over the main window's content until the flow returns to the main window. A task
//   may hand the same view again (going back within its pages, or started again when the user
//   comes back to the screen): a view taken out is kept, hidden, until its task ends;
// - the progress panel over the task view (or the web frame's progress); it has no stop button,
//   and a task's progress handler gets StopResponse once the progress is stopped (or the screen
//   goes);
// - error alerts as sheets of the window (return codes 1000, 1001, 1002; -1001 when closed by
//   the program or when there is no window);
// - credentials sheets for printer authentication challenges, one at a time: a challenge that
//   arrives while a sheet is shown waits and is presented after it, so that every challenge is
//   answered exactly once (those still waiting when the screen goes are cancelled);
// - informative text and views, as its view host (TVKTaskViewHost, shared with the local
//   setup-task screen) shows them; the info windows are detached when the screen disappears.
// A view that arrives while the window is minimised waits until the window is restored.
//
// Main thread only. Owns its view, the task views shown, the web frame, the alert, the
// credentials sheet, the waiting challenges and its model; shares its view host with the tasks
// (detached when the screen goes); the context outlives it.
#pragma once

#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/TVKUserCredentialsSheetControllerDelegate.h"
#include "screens/websetup/TVKNimboWebFrameViewController.h"
#include "screens/websetup/TVKTaskViewHost.h"
#include "screens/websetup/model/TVKNimboSetupModel.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QTextDocument;

namespace pravon {

class TVKProgressIndicator;
class TVKScreenContext;
class TVKUserCredentialsSheetController;

class TVKNimboSetupViewController : public TVKNavigationChildController,
                                    public TVKTaskViewHost::Screen,
                                    private TVKNimboSetupModel::Presenter,
                                    private TVKNimboWebFrameViewControllerDelegate,
                                    private TVKUserCredentialsSheetControllerDelegate {
    Q_OBJECT
public:
    static constexpr int FadeMs = 300;

    TVKNimboSetupViewController(
        const TVKScreenContext &context, std::shared_ptr<TVKNimboSetupManager> manager,
        std::function<void()> startupBlock, bool checkForAvailableComponents,
        TVKNimboSetupModel::LoaderMaker makeLoader = {});
    TVKNimboSetupViewController(const TVKScreenContext &context,
                                std::shared_ptr<TVKNimboSetupManager> manager,
                                bool checkForAvailableComponents);
    ~TVKNimboSetupViewController() override;

    // The screen that follows a local stage of the manager's setup (the finish screen, or a new
    // web-setup screen that first finishes the software task).
    static TVKNavigationChildControllerPtr
    makeControllerForSetupCompletion(const TVKScreenContext &context,
                                     const std::shared_ptr<TVKNimboSetupManager> &manager,
                                     bool setupComplete = true);

    static TVKNavigationChildControllerPtr
    screenForCompletionStep(const TVKScreenContext &context,
                            const std::shared_ptr<TVKNimboSetupManager> &manager,
                            const TVKSetupCompletionStep &step);

    TVKNimboSetupModel &model() { return model_; }
    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return model_.setupManager(); }

    // Navigation.
    bool canContinue() const override { return model_.canContinue(); }
    bool canGoBack() const override { return model_.canGoBack(); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void displayNextController() override;

    // The host the tasks are handed.
    TVKTaskViewHost &viewHost() const { return *viewHost_; }

    // The screen's side of the task view host.
    void transitionToView(QWidget *view, const QString &title) override;
    void startModalProgress(const QString &text, const QString &title, const QString &stopTitle,
                            ProgressHandler handler) override;
    void stopModalProgress() override;
    void startModelessProgress(const QString &text, const QString &title, const QString &stopTitle,
                               ProgressHandler handler) override;
    void stopModelessProgress() override;
    void runAlertWithError(const KytoError &error, AlertCompletion completion) override;
    void dismissAlert() override;
    QWidget *presentationWindow() override { return parentWindow(); }
    QString presentationTitle() override;
    bool offersUserCredentialsDialog() const override { return true; }
    void
    presentUserCredentialsDialog(std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) override;

    // The screen's own.
    void displayProgress(const QString &text) override;
    void hideProgress() override;
    void displayWebFrameWithView(QWidget *view);
    void returnToMainFrame() override;
    void dismissAlertInWindow(QWidget *window);
    void dismissUserCredentialsSheet();
    QWidget *parentWindow();

    // The parts (for tests).
    QWidget *currentView() const { return currentView_; }
    QFrame *progressView() const { return progressView_; }
    QLabel *progressText() const { return progressText_; }
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    TVKNimboWebFrameViewController *webFrameController() const { return webFrameController_.get(); }
    TVKAlert *errorAlert() const { return errorAlert_; }
    TVKUserCredentialsSheetController *userCredentialsController() const {
        return userCredentialsController_.get();
    }
    std::size_t waitingChallenges() const { return waitingChallenges_.size(); }
    QDialog *informativeViewSheet() const { return viewHost_->informativeViewSheet(); }
    const QSet<QString> &infoWindowIdentifiers() const { return viewHost_->infoWindowIdentifiers(); }
    // Whether the view was handed over and taken out again, kept for its task.
    bool keepsTakenOutView(const QWidget *view) const { return viewHost_->keepsTakenOutView(view); }

protected:
    QWidget *loadView() override;

private:
    // Presenter.
    IKytoTaskViewHost *taskViewHost() override { return viewHost_.get(); }
    void taskEnded() override;
    bool isWebFrameShown() const override { return webFrameController_ != nullptr; }
    bool isScreenVisible() const override { return isVisible(); }
    void displayResolveProgress(const QString &text) override;
    void clearTaskPresentation() override;
    void runNoticeAlert(const QString &message, const QString &information, const QString &button,
                        std::function<void()> ended) override;
    void setWebFrameActive(bool active) override;
    void leaveScreen() override;
    void replaceScreen(const TVKNimboSetupNextScreen &next) override;
    void pushFollowingScreen() override;

    // The web frame's quit sheet.
    void webFrameControllerDidRequestCancel(TVKNimboWebFrameViewController *controller) override;
    void webFrameControllerDidRequestContinue(TVKNimboWebFrameViewController *controller) override;
    // The credentials sheet.
    void userCredentialsSheetControllerDidEnterCredentials(TVKUserCredentialsSheetController *sheet) override;
    void userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *sheet) override;

    void showTaskView(QWidget *view);
    // Takes a task view out of the screen: hidden, kept by the view host for its task.
    void takeOutView(QWidget *view);
    void callProgressHandler();
    // Answers the stored handler, then keeps this one; false when the answer destroyed the screen.
    bool replaceProgressHandler(ProgressHandler handler);
    void presentNextChallenge();
    std::shared_ptr<IKytoPrinterAuthenticationChallenge>
    endCredentialsSheet(TVKUserCredentialsSheetController *sheet);
    TVKNavigationChildControllerPtr makeNextScreen(const TVKNimboSetupNextScreen &next);
    void presentUnavailableStepAlert();
    void windowStateChanged();

    const TVKScreenContext &context_;
    // Declared before the model: it outlives the model's task.
    std::shared_ptr<TVKTaskViewHost> viewHost_;
    TVKNimboSetupModel model_;
    QWidget *taskViewHost_ = nullptr;
    QFrame *progressView_ = nullptr;
    TVKProgressIndicator *progressIndicator_ = nullptr;
    QLabel *progressText_ = nullptr;
    QPointer<QWidget> currentView_;
    // A view handed over while the window was minimised.
    QPointer<QWidget> pendingView_;
    bool watchingWindowState_ = false;
    std::unique_ptr<TVKNimboWebFrameViewController> webFrameController_;
    QPointer<TVKAlert> errorAlert_;
    std::unique_ptr<TVKUserCredentialsSheetController> userCredentialsController_;
    std::deque<std::unique_ptr<IKytoPrinterAuthenticationChallenge>> waitingChallenges_;
    ProgressHandler progressHandler_;
    QPointer<TVKAlert> unavailableStepAlert_;
};

} // namespace pravon
