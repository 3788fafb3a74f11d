// The software screen of the setup flow, for a device (no web-setup manager) or for a web-setup
// manager's device. Every time it shows it loads the device model's component list from the
// software-listing service and then shows the selection list of the installable packages, or a
// message (with the link to the maker's support page unless setup goes on with AirPrint). A load
// failure shows the "Try Again" alert. Continue builds the chain of later screens (download and
// install when packages are ticked, the local setup task, connect or scan test, reminders,
// finish) from the model's plan through the maker; the download-and-install screen prepares its
// installation while this screen stays on top (Continue and Back are disabled meanwhile, a Back
// request cancels the preparation), and a preparation failure is reported here, after which the
// list loads again.
//
// Logic: TVKSoftwareManagementModel; view: SoftwareManagementViewPlus.ui; the screens it makes:
// an ITVKSoftwareManagementScreenMaker (TVKSoftwareManagementScreenMaker unless given).
// Main thread only; owns its model, view, selection view, maker and alert; the preparation's
// completion holds the download-and-install screen until it is pushed or dropped.
#pragma once

#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/software/ITVKSoftwareManagementScreenMaker.h"
#include "screens/software/model/TVKSoftwareManagementModel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKNimboSetupManager;
class TVKScreenContext;

class TVKSoftwareManagementViewControllerPlus : public TVKNavigationChildController {
    Q_OBJECT
public:
    // The maker's support page (a plain web address) and the address shown on the button (without
    // a scheme) are settings; these are their keys and defaults.
    static inline const QString SupportPageURLKey = QStringLiteral("SupportPageURL");
    static inline const QString DefaultSupportPageURL = QStringLiteral("https://support.qz.com/");
    static inline const QString SupportPageTitleKey = QStringLiteral("SupportPageTitle");
    static inline const QString DefaultSupportPageTitle = QStringLiteral("support.qz.com");
    // Read through the context; a value that is not a plain web address counts as unset.
    QUrl supportPageURL() const;
    QString supportPageTitle() const;

    struct Options {
        // Empty: TVKSoftwareManagementScreenMaker.
        std::shared_ptr<ITVKSoftwareManagementScreenMaker> maker;
        // Empty: the listing factory.
        TVKSoftwareManagementModel::LoaderMaker makeLoader;
    };

    // initWithPrinter: the device, no manager.
    TVKSoftwareManagementViewControllerPlus(const TVKScreenContext &context,
                                            std::shared_ptr<ITVKPrinter> printer, Options options = {});
    // initWithSetupManager: the manager's device.
    TVKSoftwareManagementViewControllerPlus(const TVKScreenContext &context,
                                            std::shared_ptr<TVKNimboSetupManager> manager,
                                            Options options = {});
    ~TVKSoftwareManagementViewControllerPlus() override;

    TVKSoftwareManagementModel &model() { return *model_; }
    const std::shared_ptr<ITVKPrinter> &printer() const { return model_->printer(); }
    const QString &modelName() const { return model_->modelName(); }
    const std::shared_ptr<TVKNimboSetupManager> &NimboSetupManager() const { return model_->setupManager(); }
    quint64 state() const { return model_->state(); }
    ITVKSoftwareSelection *selectionController() const { return selection_.get(); }

    bool canContinue() const override { return model_->canContinue(); }
    bool canGoBack() const override { return model_->canGoBack(); }
    QString continueActionTitle() const override { return model_->continueActionTitle(); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillBeRemoved() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void displayNextController() override;
    bool handleBackButtonPressed(QObject *sender) override;
    void prepareForAppTermination() override;

    void openSupportLink(QObject *sender = nullptr);
    void startLoadingInfo();
    // The screen Continue shows next (the chain), or null.
    TVKNavigationChildControllerPtr makeNextController();
    bool isInitialInstallationActivityInProgress() const { return bool(cancelPreparation_); }

    // Outlets.
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    QLabel *messageTextField() const { return messageTextField_; }
    QWidget *container() const { return container_; }
    QAbstractButton *supportLinkButton() const { return supportLinkButton_; }
    TVKAlert *errorAlert() const { return errorAlert_; }

protected:
    QWidget *loadView() override;

private:
    void connectModel();
    void refresh();
    void showSelection();
    void showLoadFailure();
    void switchToScanTestPageController();
    TVKNavigationChildControllerPtr makeFinishConfigurationController(bool softwareInstalled);
    void displayDownloadAndInstallSoftwareViewController(TVKInstallationScreen screen);
    void presentErrorAlert(const Error &error);
    void dismissErrorAlert();
    void presentInstallationUnavailable();
    void cleanContainer(bool animated);
    void placeViewIntoContainer(QWidget *view);

    const TVKScreenContext &context_;
    Options options_;
    std::unique_ptr<TVKSoftwareManagementModel> model_;
    std::unique_ptr<ITVKSoftwareSelection> selection_;
    std::function<void()> cancelPreparation_;
    // The download-and-install screen made by the last chain, and the one preparing.
    std::optional<TVKInstallationScreen> pendingInstallation_;
    TVKNavigationChildControllerPtr preparingScreen_;
    bool lastCanContinue_ = false;
    bool lastCanGoBack_ = true;
    QPointer<QWidget> rootView_;
    QPointer<TVKProgressIndicator> progressIndicator_;
    QPointer<QWidget> progressView_;
    QPointer<QLabel> messageTextField_;
    QPointer<QLabel> credentialsTextField_;
    QPointer<QWidget> container_;
    QPointer<QAbstractButton> supportLinkButton_;
    QPointer<TVKAlert> errorAlert_;
};

} // namespace pravon
