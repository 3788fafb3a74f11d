// The connect screen: a chosen device that can print gets its print queue on the local print
// server and is then verified with a test page. Two steps are stacked in a steps container: step 1
// the print-queue step (find the device's queue, or let the user add, update, switch or keep it),
// step 2 the test-page step. While the screen is shown, the device connection manager polls the
// print server's queues for the device's one and resolves whether the device scans; a suitable
// queue completes step 1 and opens step 2, anything else opens step 1. Queues are made (and old
// ones removed) by a device queue processor from the model context, which the model drives (it
// also chooses the queues that Switch and Update remove or make again, off the main thread, and
// checks the service of a queue that needs an update: the screen only shows the outcome); when
// the print server wants an administrator, the credentials sheet asks for one (the password is
// handed to the processor, which keeps it in memory while it lives: until the creation ends or is
// cancelled; the screen keeps no copy). The queue found goes into the setup session (device URI
// and queue identifier), where the finish screen takes it. Continue is enabled while step 2 is the open step and
// pushes the next screen given at construction, else the screen the web-setup manager
// names for the end of its local stage, else a finish screen.
//
// With the device's web-setup manager (the software screens' road; the flow decision's road has
// none) the screen reads the setup task host's device attributes over the setup session's device
// URIs: whether the device scans ("KytoSupportsScanning") and, for a device that asks for them,
// its printing protocols ("KytoPrintingProtocols"). The manager's word that the maker's software
// is installed makes the maker's driver the wanted one (else the AirPrint driver is), the manager
// hears of the queue found, of the software step's end and of the local stage's state.
//
// Its decisions (texts, queue type, judging a found queue, progress texts, usage events) are
// TVKConnectToDeviceModel, which also follows the queue search for it (and says when the print
// server cannot be read: step 1 then shows why, with Retry); its view comes from
// ConnectToDeviceController.ui.
//
// Threads: main thread only; every delegate call arrives there. Delayed work (deselecting a step,
// opening step 2, giving step 1 its buttons back after a creation) runs on timers owned by the
// screen, cancelled when it disappears or is released. Owns both steps, the container, the model
// (which owns the workers), the credentials sheet and the alerts while shown. After a sheet or an
// alert closes, the keyboard focus goes back to the step 1 button that opened it, or to the
// step's next control when that button is gone.
#pragma once

#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "platform/foundation/Duration.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKDeviceQueueSetupStepControllerDelegate.h"
#include "screens/setup/TVKUserCredentialsSheetControllerDelegate.h"
#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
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
class TVKPrinterQueue;
class TVKUserCredentialsSheetController;

class TVKConnectToDeviceController : public TVKNavigationChildController,
                                     public TVKConnectToDeviceModel::Listener,
                                     public TVKDeviceQueueSetupStepControllerDelegate,
                                     public TVKUserCredentialsSheetControllerDelegate {
    Q_OBJECT
public:
    // The setup task host's device attribute with the printing protocols a device serves.
    static inline const QString PrintingProtocolsAttribute = QStringLiteral("KytoPrintingProtocols");
    static constexpr int kDeselectDelayMs = 1000;
    static constexpr int kTestPageExpandDelayMs = 1000;
    static constexpr int kEnableControlsDelayMs = 3000;
    // The room the title leaves at the sides, and the smallest size it shrinks to.
    static constexpr int kTitleMargin = 38;
    static constexpr int kSmallestTitlePointSize = 14;

    // Without a web-setup manager.
    TVKConnectToDeviceController(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> device,
                                 TVKNavigationChildControllerPtr nextController);
    // initWithDevice:setupManager:nextController: (the manager may be null). The connection
    // manager comes from the context.
    TVKConnectToDeviceController(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> device,
                                 std::shared_ptr<TVKNimboSetupManager> setupManager,
                                 TVKNavigationChildControllerPtr nextController);
    ~TVKConnectToDeviceController() override;

    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const std::shared_ptr<TVKNimboSetupManager> &NimboSetupManager() const { return setupManager_; }
    const TVKNavigationChildControllerPtr &nextController() const { return nextController_; }
    TVKDeviceQueueSetupStepController *queueSetupController() const { return queueSetupController_.get(); }
    TVKDeviceTestPageStepController *testPageController() const { return testPageController_.get(); }
    TVKConfigurationStepsContainer *stepsContainer() const { return stepsContainer_; }
    TVKUserCredentialsSheetController *userCredentialsController() const { return credentials_.get(); }
    TVKAlert *problemsWithConnectionAlert() const { return problemsWithConnectionAlert_; }
    // How long the check for the service of a queue that needs an update looks before it counts
    // the service as gone (TVKPrinterQueue::kAccessibilityTimeout unless set).
    void setQueueAccessibilityTimeout(Seconds timeout) { model_.setQueueAccessibilityTimeout(timeout); }
    // How long Switch and Update wait for the print server's queue list before they say it does
    // not answer (TVKQueueChoiceOperation::kDefaultTimeLimit unless set).
    void setQueueChoiceTimeLimit(Seconds limit) { model_.setQueueChoiceTimeLimit(limit); }
    // Shown when the print server could not be read or failed while the queue was made.
    TVKAlert *printServerAlert() const { return printServerAlert_; }
    TVKAlert *QZSoftwareInstalledImproperAlert() const { return QZSoftwareInstalledImproperAlert_; }
    // Shown when the print server refused the administrator's name and password.
    TVKAlert *credentialsNotAcceptedAlert() const { return credentialsNotAcceptedAlert_; }
    ITVKConfigurationStepController *openedStepController() const { return openedStepController_; }
    const std::optional<bool> &scanIsSupported() const { return scanIsSupported_; }
    const QStringList &loggedQueuesIDs() const { return loggedQueuesIDs_; }
    bool userRequestedNewQueueCreation() const { return userRequestedNewQueueCreation_; }
    const QString &screenTitle() const { return screenTitle_; }
    const QString &screenDescription() const { return screenDescription_; }
    QLabel *screenTitleLabel() const { return screenTitleLabel_; }
    // The queue type asked of the queue processor for this device.
    TVKQueueType determineQueueTypeForCurrentDevice() const;
    TVKConnectToDeviceModel &model() { return model_; }

    bool canContinue() const override { return canContinue_; }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void displayNextController() override;
    bool handleBackButtonPressed(QObject *sender) override;

    const TVKConnectToDeviceModel &model() const { return model_; }

    // The model's reports of the queue search (it is the connection manager's delegate).
    void connectModelDidUpdateQueueSearchResult(TVKConnectToDeviceModel &model) override;
    void connectModelDidResolveScanCapabilities(TVKConnectToDeviceModel &model) override;
    void connectModelQueueSearchDidFail(TVKConnectToDeviceModel &model) override;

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

    // The model's reports of the queue creation (it is the queue processor's delegate).
    void connectModelCreationDidChangeProgress(TVKConnectToDeviceModel &model) override;
    void connectModelCreationNeedsCredentials(TVKConnectToDeviceModel &model) override;
    void connectModelCreationDidFinish(TVKConnectToDeviceModel &model, bool succeeded, int alert) override;
    void connectModelQueueChoiceDidFail(TVKConnectToDeviceModel &model) override;
    void connectModelQueueAccessibilityDidEnd(TVKConnectToDeviceModel &model, bool accessible) override;
    void connectModelDidReadPapers(TVKConnectToDeviceModel &model) override;

    // TVKUserCredentialsSheetControllerDelegate
    void userCredentialsSheetControllerDidEnterCredentials(TVKUserCredentialsSheetController *sheet) override;
    void userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *sheet) override;

protected:
    QWidget *loadView() override;

private:
    std::shared_ptr<TVKPrinterQueue> targetQueue() const;
    TVKDriverOrigin existedQueueOrigin() const;
    TVKQueueMatchResult existedQueueMatchResult() const;
    void handleDeviceQueueDiscovered();
    void reloadQueueSetupStepController();
    void openQueueSetupStepController();
    void expandStep(ITVKConfigurationStepController *step, bool animated);
    void expandTestPageStep();
    void updateStateOnPrinterChange();
    void cancelQueueCreation();
    void trackQueueCreationWithOrigin(TVKDriverOrigin origin);
    // The queue found or made: into the session and to the web-setup manager.
    void announceQueue(const QString &deviceURI, const QString &queueIdentifier);
    void presentProblemsWithConnectionAlert();
    void dismissProblemsWithConnectionAlert();
    void presentQZSoftwareInstalledImproperAlert();
    void dismissQZSoftwareInstalledImproperAlert();
    void presentCredentialsNotAcceptedAlert();
    // Dismisses every other alert and shows this one in its slot (nothing when it is shown).
    void presentOnly(QPointer<TVKAlert> &slot, const TVKConnectToDeviceModel::AlertText &text);
    void presentAlert(QPointer<TVKAlert> &slot, const TVKConnectToDeviceModel::AlertText &text);
    // The focus after a sheet or alert of step 1 closed: the button that opened it, or the
    // step's next control.
    void restoreQueueStepFocus();
    void dismissAlert(QPointer<TVKAlert> &slot);
    void presentUserCredentialsSheet(const QString &userName, const QString &password, bool administrator);
    void dismissUserCredentialsSheet();
    void cancelDiscovering();
    void fitTitle();
    QWidget *sheetWindow() const;
    // Runs `work` once after `ms` on the main run loop; the timer is owned by the screen (a
    // running one in `slot` is replaced).
    void schedule(QPointer<QTimer> &slot, int ms, std::function<void()> work);
    void cancelScheduled(QPointer<QTimer> &slot);
    void cancelAllScheduled();

    // The first value of a device attribute of the setup task host over the setup session's
    // device URIs; invalid without a manager, a host or a value.
    QVariant firstDeviceAttribute(const QString &name) const;

    const TVKScreenContext &context_;
    std::shared_ptr<ITVKPrinter> device_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    QStringList deviceURIs_;
    TVKNavigationChildControllerPtr nextController_;
    TVKConnectToDeviceModel model_;
    std::shared_ptr<TVKDeviceQueueSetupStepController> queueSetupController_;
    std::shared_ptr<TVKDeviceTestPageStepController> testPageController_;
    std::unique_ptr<TVKUserCredentialsSheetController> credentials_;
    QPointer<TVKAlert> problemsWithConnectionAlert_;
    QPointer<TVKAlert> printServerAlert_;
    // The step 1 button that asked for the work whose sheet or alert is shown.
    QPointer<QWidget> focusBeforeSheet_;
    QPointer<TVKAlert> QZSoftwareInstalledImproperAlert_;
    QPointer<TVKAlert> credentialsNotAcceptedAlert_;
    ITVKConfigurationStepController *openedStepController_ = nullptr;
    std::optional<bool> scanIsSupported_;
    QStringList loggedQueuesIDs_;
    bool userRequestedNewQueueCreation_ = false;
    bool canContinue_ = false;
    QString screenTitle_;
    QString screenDescription_;
    TVKConfigurationStepsContainer *stepsContainer_ = nullptr;
    QPointer<QWidget> rootView_;
    QLabel *screenTitleLabel_ = nullptr;
    QLabel *screenDescriptionLabel_ = nullptr;
    QPointer<QTimer> enableControlsTimer_;
    QPointer<QTimer> testPageExpandTimer_;
    QPointer<QTimer> deselectQueueStepTimer_;
    QPointer<QTimer> deselectTestPageStepTimer_;
};

} // namespace pravon
