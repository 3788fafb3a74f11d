// The connect screen: a device that can print gets its print queue on the local print server
// (step 1: find the device's queue, or let the user add, update, switch or keep it) and is then
// verified with a test page (step 2). Continue is on while step 2 is open and pushes the next
// screen given, else the web-setup manager's screen for the end of its local stage, else a finish
// screen. The screen only shows: every decision, the workers, the session's queue, the web-setup
// manager and the usage events are TVKConnectToDeviceModel's. The screen forwards its moments and
// the user's actions to it and, each time it changes, draws its values (step 1's progress, content,
// buttons and texts, the open step, step 2's queue, papers and scan test, the one alert, the
// credentials sheet, whose password goes straight to the model). View: ConnectToDeviceController.ui.
//
// Keyboard: after a sheet or an alert closes, the focus goes back to the step 1 button that opened
// it, or to the step's next control; while step 1's buttons are off the step itself holds it (no
// key reaches Back meanwhile), and once they come back, or step 2 opens, it goes on to a control
// that takes keys.
//
// Main thread only. Owns both steps, the container, the model (which owns the workers), the
// credentials sheet, the alert while shown and the timers of the steps' deselection.
#pragma once

#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "platform/foundation/Duration.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKDeviceQueueSetupStepControllerDelegate.h"
#include "screens/setup/TVKUserCredentialsSheetControllerDelegate.h"
#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace pravon {

class ITVKConfigurationStepController;
class TVKConfigurationStepsContainer;
class TVKDeviceQueueSetupStepController;
class TVKDeviceTestPageStepController;
class TVKNimboSetupManager;
class TVKUserCredentialsSheetController;

class TVKConnectToDeviceController : public TVKNavigationChildController,
                                     public TVKConnectToDeviceModel::Listener,
                                     public TVKDeviceQueueSetupStepControllerDelegate,
                                     public TVKUserCredentialsSheetControllerDelegate {
    Q_OBJECT
public:
    static inline const QString PrintingProtocolsAttribute = TVKConnectToDeviceModel::PrintingProtocolsAttribute;
    using Alert = TVKConnectToDeviceModel::CreationAlert;
    static constexpr int kDeselectDelayMs = 1000;
    // The room the title leaves at the sides, and the smallest size it shrinks to.
    static constexpr int kTitleMargin = 38;
    static constexpr int kSmallestTitlePointSize = 14;

    // Without a web-setup manager.
    TVKConnectToDeviceController(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> device,
                                 TVKNavigationChildControllerPtr nextController);
    // initWithDevice:setupManager:nextController: (the manager may be null).
    TVKConnectToDeviceController(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> device,
                                 std::shared_ptr<TVKNimboSetupManager> setupManager,
                                 TVKNavigationChildControllerPtr nextController);
    ~TVKConnectToDeviceController() override;

    const std::shared_ptr<ITVKPrinter> &device() const { return model_.device(); }
    const std::shared_ptr<TVKNimboSetupManager> &NimboSetupManager() const { return setupManager_; }
    const TVKNavigationChildControllerPtr &nextController() const { return nextController_; }
    TVKDeviceQueueSetupStepController *queueSetupController() const { return queueSetupController_.get(); }
    TVKDeviceTestPageStepController *testPageController() const { return testPageController_.get(); }
    TVKConfigurationStepsContainer *stepsContainer() const { return stepsContainer_; }
    TVKUserCredentialsSheetController *userCredentialsController() const { return credentials_.get(); }
    // The alert shown, by what it tells (null when another one, or none, is shown).
    TVKAlert *problemsWithConnectionAlert() const { return alertFor(Alert::ProblemsWithConnection); }
    TVKAlert *printServerAlert() const { return alertFor(Alert::PrintServerProblem); }
    TVKAlert *QZSoftwareInstalledImproperAlert() const { return alertFor(Alert::SoftwareInstalledImproper); }
    TVKAlert *credentialsNotAcceptedAlert() const { return alertFor(Alert::CredentialsNotAccepted); }
    // The limits of the queue's service check and of the queue choice (tests shorten them).
    void setQueueAccessibilityTimeout(Seconds timeout) { model_.setQueueAccessibilityTimeout(timeout); }
    void setQueueChoiceTimeLimit(Seconds limit) { model_.setQueueChoiceTimeLimit(limit); }
    ITVKConfigurationStepController *openedStepController() const { return openedStepController_; }
    const std::optional<bool> &scanIsSupported() const { return model_.scanIsSupported(); }
    const QStringList &loggedQueuesIDs() const { return model_.loggedQueuesIDs(); }
    bool userRequestedNewQueueCreation() const { return model_.userRequestedNewQueueCreation(); }
    QString screenTitle() const { return model_.title(); }
    QString screenDescription() const { return model_.description(); }
    QLabel *screenTitleLabel() const { return screenTitleLabel_; }
    TVKQueueType determineQueueTypeForCurrentDevice() const { return model_.queueTypeForDevice(); }
    TVKConnectToDeviceModel &model() { return model_; }
    const TVKConnectToDeviceModel &model() const { return model_; }

    bool canContinue() const override { return canContinue_; }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void displayNextController() override;
    bool handleBackButtonPressed(QObject *sender) override;

    // The model's reports.
    void connectModelChanged(TVKConnectToDeviceModel &model) override;
    void connectModelDidResetTestPage(TVKConnectToDeviceModel &model) override;

    // TVKDeviceQueueSetupStepControllerDelegate and the steps' progress
    void
    deviceQueueSetupStepControllerDidRequestAddNewDevice(TVKDeviceQueueSetupStepController *step) override;
    void deviceQueueSetupStepControllerDidRequestSwitchToQZDriver(
        TVKDeviceQueueSetupStepController *step) override;
    void deviceQueueSetupStepControllerDidRequestUseCurrentDriver(
        TVKDeviceQueueSetupStepController *step) override;
    void deviceQueueSetupStepControllerDidRequestRetry(TVKDeviceQueueSetupStepController *step) override;
    bool deviceQueueSetupStepControllerIsBusy(TVKDeviceQueueSetupStepController *) override {
        return model_.isCreatingQueue();
    }
    void configurationStepControllerDidChangeProgressState(TVKConfigurationStepController *step,
                                                           unsigned state) override;

    // TVKUserCredentialsSheetControllerDelegate
    void userCredentialsSheetControllerDidEnterCredentials(TVKUserCredentialsSheetController *sheet) override;
    void userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *sheet) override;

protected:
    QWidget *loadView() override;

private:
    TVKAlert *alertFor(Alert alert) const { return shownAlert_ == alert ? alert_.data() : nullptr; }
    // Draws the model's values; `animated_` says whether changes animate.
    void draw();
    void drawOpenStep();
    // Forwards a step 1 button's action to the model.
    void act(QWidget *button, void (TVKConnectToDeviceModel::*action)());
    void expandStep(ITVKConfigurationStepController *step, bool animated);
    void drawAlert();
    void drawCredentialsSheet();
    void dismissAlert();
    void dismissUserCredentialsSheet();
    // The focus after a sheet or alert of step 1 closed: the button that opened it, or the
    // step's next control.
    void restoreQueueStepFocus();
    // The focus rests on step 1 itself (its buttons were off) or nowhere: it goes on.
    void moveParkedFocus();
    void fitTitle();
    QWidget *sheetWindow() const;
    void cancelDeselect();

    const TVKScreenContext &context_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    TVKNavigationChildControllerPtr nextController_;
    TVKConnectToDeviceModel model_;
    std::shared_ptr<TVKDeviceQueueSetupStepController> queueSetupController_;
    std::shared_ptr<TVKDeviceTestPageStepController> testPageController_;
    std::unique_ptr<TVKUserCredentialsSheetController> credentials_;
    QPointer<TVKAlert> alert_;
    TVKConnectToDeviceModel::CreationAlert shownAlert_ = TVKConnectToDeviceModel::CreationAlert::None;
    // The step 1 button that asked for the work whose sheet or alert is shown.
    QPointer<QWidget> focusBeforeSheet_;
    ITVKConfigurationStepController *openedStepController_ = nullptr;
    std::optional<TVKConnectToDeviceModel::StepProgress> shownQueueProgress_;
    bool animated_ = true;
    bool canContinue_ = false;
    TVKConfigurationStepsContainer *stepsContainer_ = nullptr;
    QPointer<QWidget> rootView_;
    QLabel *screenTitleLabel_ = nullptr;
    QLabel *screenDescriptionLabel_ = nullptr;
    QPointer<QTimer> deselectQueueStepTimer_;
    QPointer<QTimer> deselectTestPageStepTimer_;
};

} // namespace pravon
