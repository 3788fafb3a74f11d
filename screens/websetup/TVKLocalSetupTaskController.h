// The local setup-task screen: runs the local setup task of one device (its web-setup manager's)
// inside the main window's screen stack. It shows a progress view while the local setup-task
// plug-in is resolved, then hands itself to the resolved task controller as its view host, so
// that the plug-in's views (slid in and out by a view flipper), progress, alerts (sheets of the
// main window) and informative texts (info windows) and views (a sheet) appear in the flow. When
// the task ends it moves on to the screen the factory gives, or goes back; an unreachable device
// gets a connection alert whose "Try Again" resolves again; no local task skips to the factory's
// screen. Its model, TVKLocalSetupTaskModel, holds the manager and drives its local setup task
// (resolve, start, completion, retry) and decides; its view comes from NimboLocalTaskView.ui.
//
// The task controller is handed the screen's view host (TVKTaskViewHost, shared with the
// web-setup screen), which shows the informative texts and views and goes quiet when the screen
// is gone (the task may outlive the screen in its manager); a view handed to it then is deleted,
// a progress handler gets the stop response, an alert the abort response, and a presentation's
// completion runs at once. A progress handler still kept when the screen goes, or replaced by a
// later progress's, gets the stop response then.
//
// Threads: main thread only; the plug-in calls the view host on the main thread. Owns its model
// (and through it a share of the manager), its view, the task views shown and its alert; shares
// the view host (which keeps a view taken out while its task runs, since the task may show it
// again).
#pragma once

#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/websetup/TVKTaskViewHost.h"
#include "screens/websetup/model/TVKLocalSetupTaskModel.h"
#include "websetup/plugins/IKytoTaskController.h"

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QFont;
class QLabel;
class QTextDocument;

namespace pravon {

class TVKNimboSetupManager;
class TVKProgressIndicator;
class TVKScreenContext;
class TVKViewFlipper;

class TVKLocalSetupTaskController : public TVKNavigationChildController, public TVKTaskViewHost::Screen {
    Q_OBJECT
public:
    // The screen that follows; the flag is whether the device is task-capable, which this screen
    // always passes as false.
    using NextControllerFactory = std::function<TVKNavigationChildControllerPtr(bool)>;
    using Ptr = std::shared_ptr<TVKLocalSetupTaskController>;

    // The screen for the manager's local setup task; null without a manager or a factory.
    static Ptr controllerWithSetupManager(const TVKScreenContext &context,
                                          std::shared_ptr<TVKNimboSetupManager> setupManager,
                                          NextControllerFactory nextControllerFactory);
    ~TVKLocalSetupTaskController() override;

    // Informative text as the screen shows it (TVKInformativeText, as the web-setup screen shows
    // it): text-style runs get the info fonts; without any, every run's font grows by the factor
    // 1.23 (rounded up) and its paragraph's proportional line height by the same factor (rounded
    // down to a whole multiple).
    static std::unique_ptr<QTextDocument> adjustInformativeText(const QTextDocument &text);
    // The alert for an unreachable device; with a recovery block it offers "Try Again".
    static KytoError makeCommunicationErrorWithSource(const Error &source, bool hasRecoveryBlock);
    static QFont infoTextTitleFont();
    static QFont infoTextPrimaryFont();

    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return model_.setupManager(); }
    TVKLocalSetupTaskModel &model() { return model_; }

    // IKytoTaskViewHost.
    void transitionToView(QWidget *view, const QString &title) override;
    void transitionToView(QWidget *view) { transitionToView(view, QString()); }
    void startModalProgress(const QString &text, const QString &title, const QString &stopTitle,
                            ProgressHandler handler) override;
    void stopModalProgress() override;
    void startModelessProgress(const QString &text, const QString &title, const QString &stopTitle,
                               ProgressHandler handler) override;
    void stopModelessProgress() override;
    void runAlertWithError(const KytoError &error, AlertCompletion completion) override;
    void dismissAlert() override;
    QWidget *presentationWindow() override;
    // The task view's title, else the task's name.
    QString presentationTitle() override;

    // TVKNavigationChildController.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool canContinue() const override;
    bool canGoBack() const override;
    void displayNextController() override;
    bool handleBackButtonPressed(QObject *sender) override;

    // What the screen shows and knows (for tests).
    QWidget *progressView() const { return progressView_; }
    QLabel *progressText() const { return progressText_; }
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    QWidget *containerView() const { return containerView_; }
    TVKViewFlipper *viewFlipper() const { return viewFlipper_; }
    QWidget *taskView() const { return taskView_; }
    const QString &taskViewTitle() const { return taskViewTitle_; }
    QWidget *currentView() const { return currentView_; }
    QWidget *pendingTaskView() const { return pendingTaskView_; }
    TVKAlert *errorAlert() const { return errorAlert_; }
    QDialog *informativeViewSheet() const { return viewHost_->informativeViewSheet(); }
    TVKTaskViewHost &viewHost() const { return *viewHost_; }
    int viewFlipDirection() const { return viewFlipDirection_; }
    bool isTaskStarted() const { return model_.isTaskStarted(); }
    bool isDisplayingProgressRequested() const { return displayingProgressRequested_; }
    bool isWaitingForNextView() const { return waitingForNextView_; }
    bool hasProgressCompletionHandler() const { return static_cast<bool>(progressCompletionHandler_); }
    const QSet<QString> &infoWindowIdentifiers() const { return viewHost_->infoWindowIdentifiers(); }

protected:
    TVKLocalSetupTaskController(const TVKScreenContext &context,
                                std::shared_ptr<TVKNimboSetupManager> setupManager,
                                NextControllerFactory nextControllerFactory);
    QWidget *loadView() override;

private:
    friend class TVKNavigationChildController;

    TVKLocalSetupTaskModel::State state() const;
    void updateNavigationState();
    void startResolving();
    void startResolvedTask();
    void skip();
    void handleTaskCompletion(int status, const KytoTaskResults &results);
    void displayProgress(const std::optional<QString> &text);
    void hideProgress(int direction);
    void runAlert(const KytoError &error, std::function<void()> recoveryBlock, AlertCompletion completion);
    void alertEnded(int response);
    bool isWindowMinimised() const;
    void observeDeminiaturise();
    void stopObservingDeminiaturise();
    void windowDidDeminiaturize();

    const TVKScreenContext &context_;
    TVKLocalSetupTaskModel model_;
    NextControllerFactory nextControllerFactory_;
    std::shared_ptr<TVKTaskViewHost> viewHost_;

    // Out of the view tree (parentless) while a task view is shown.
    QPointer<QWidget> progressView_;
    TVKProgressIndicator *progressIndicator_ = nullptr;
    QLabel *progressText_ = nullptr;
    QWidget *containerView_ = nullptr;
    TVKViewFlipper *viewFlipper_ = nullptr;
    int viewFlipDirection_ = TVKLocalSetupTaskModel::NoSlide;

    QPointer<QWidget> taskView_;
    QString taskViewTitle_;
    QPointer<QWidget> currentView_;
    QPointer<QWidget> pendingTaskView_;
    QString pendingTaskViewTitle_;
    QMetaObject::Connection deminiaturiseObservation_;

    QPointer<TVKAlert> errorAlert_;
    // The shown alert's completion and, for a connection error that may be retried, its block.
    AlertCompletion alertCompletion_;
    std::function<void()> alertRecoveryBlock_;
    ProgressHandler progressCompletionHandler_;

    bool displayingProgressRequested_ = false;
    bool waitingForNextView_ = false;
    bool containerConstraintsAreApplied_ = false;
};

} // namespace pravon
