// The setup-flow screen that downloads and installs the components ticked on the software
// management screen. That screen makes it with the ticked components and the screen to follow,
// has it prepare the installation (space check, Pakrun's start) while it is still on top, and
// pushes it only once the preparation succeeded. This screen shows the installation list, starts
// the run once it is on screen, refuses Back and quitting while packages are installed (Back
// stays possible during a download, which it stops), shows a failure in an alert and then pops
// back, and on success enables Continue, which pushes the next screen and takes this one off the
// stack (Back on the next screen returns to the software management screen).
//
// Its logic is TVKDownloadAndInstallSoftwareModel; its view comes from
// TVKDownloadAndInstallSoftwareViewController.ui. Main thread only; owns its model, the
// installation list and its alert.
#pragma once

#include "base/termination/ITVKTerminationAgent.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/software/model/TVKDownloadAndInstallSoftwareModel.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace pravon {

class ITVKPrinter;
class TVKAppTerminationManager;
class TVKNimboSetupManager;
class TVKScreenContext;
class TVKSoftwareInstallationViewController;

class TVKDownloadAndInstallSoftwareViewController : public TVKNavigationChildController,
                                                    public ITVKTerminationAgent {
    Q_OBJECT
public:
    using Ptr = std::shared_ptr<TVKDownloadAndInstallSoftwareViewController>;

    static Ptr make(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer,
                    QList<TVKSoftwareComponentRef> selectedComponents,
                    TVKNavigationChildControllerPtr nextController);
    static Ptr make(const TVKScreenContext &context, std::shared_ptr<TVKNimboSetupManager> setupManager,
                    QList<TVKSoftwareComponentRef> selectedComponents,
                    TVKNavigationChildControllerPtr nextController);
    ~TVKDownloadAndInstallSoftwareViewController() override;

    TVKDownloadAndInstallSoftwareModel &model() { return model_; }
    const std::shared_ptr<ITVKPrinter> &printer() const { return model_.printer(); }
    QString modelName() const { return model_.modelName(); }
    const QList<TVKSoftwareComponentRef> &selectedComponents() const { return model_.selectedComponents(); }
    const TVKNavigationChildControllerPtr &nextController() const { return nextController_; }
    QStringList supportedFallbackURLSchemes() const { return model_.supportedFallbackURLSchemes(); }
    void setSupportedFallbackURLSchemes(const QStringList &schemes) {
        model_.setSupportedFallbackURLSchemes(schemes);
    }

    // The preparation, before the screen is pushed (see the model).
    void performInitialInstallationActivityWithCompletion(
        std::function<void(const std::optional<Error> &)> completion);
    void cancelInitialInstallationActivity();

    TVKSoftwareInstallationModel *installationController() const { return model_.installationController(); }
    TVKSoftwareInstallationViewController *installationView() const { return installationView_.get(); }
    // The failure alert while it shows.
    TVKAlert *errorAlert() const { return errorAlert_; }
    // Test seam: the progress rows' stall time.
    void setInstallationStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }

    bool canGoBack() const override { return model_.canGoBack(); }
    bool canContinue() const override { return model_.canContinue(); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillBeRemoved() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void displayNextController() override;
    void prepareForAppTermination() override;

    // Termination agent.
    int terminationManagerShouldTerminate(TVKAppTerminationManager *manager) override;
    bool canTerminate() const override { return model_.canTerminate(); }
    std::optional<QString> localizedTerminationDenialDescription() const override {
        return model_.localizedTerminationDenialDescription();
    }

    void presentErrorAlert(const Error &error, std::function<void(qint64 returnCode)> completion);
    void dismissErrorAlert();

protected:
    TVKDownloadAndInstallSoftwareViewController(const TVKScreenContext &context,
                                                std::shared_ptr<ITVKPrinter> printer,
                                                std::shared_ptr<TVKNimboSetupManager> setupManager,
                                                QList<TVKSoftwareComponentRef> selectedComponents,
                                                TVKNavigationChildControllerPtr nextController);
    QWidget *loadView() override;

private:
    friend class TVKNavigationChildController;
    void placeViewIntoContainer(QWidget *view);
    void installationDidFail(const Error &error);
    void deleteDownloadedFiles();

    const TVKScreenContext &context_;
    TVKDownloadAndInstallSoftwareModel model_;
    TVKNavigationChildControllerPtr nextController_;
    std::unique_ptr<TVKSoftwareInstallationViewController> installationView_;
    QPointer<QWidget> container_;
    QPointer<TVKAlert> errorAlert_;
    QPointer<QWidget> errorAlertWindow_;
    QPointer<TVKAppTerminationManager> agentManager_;
    std::optional<std::chrono::milliseconds> stallTimeout_;
};

} // namespace pravon
