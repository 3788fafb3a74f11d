// The "Connect" screen that moves a device onto the user's Wi-Fi network: a device in Wi-Fi setup
// mode (after the flow decision) or on USB (after the wireless setup proposal). Its model makes
// the configuration processor for the device (through the context) and is its only listener;
// the networks button opens the control kit's Wi-Fi chooser, the rename button (the device's
// picture with the name it is to carry under it) the rename popover, Join starts the
// configuration; the password, hidden-network and device-credentials sheets and the alerts follow
// the model's requests. Continue, once the device was found on the network (or when the
// configuration may be skipped), leads to the web setup or the software screen. The screen never
// talks to the system's network services itself. The keyboard focus never falls to the toolbar's
// Back when the screen's controls are turned off (Join pressed, a sheet up): the view holds it,
// and gives it back to the control that had it once that is on again, or to Continue once the
// device has joined.
//
// Logic: TVKPrinterConfigurationModel; view: PrinterConfigurationViewPlus.ui. The screen is a
// termination agent while shown: a quit waits for the processor's shutdown during a
// configuration and is refused while the processor cannot cancel.
// Continue has the model start a web-setup manager for the configured device through the managers
// cache and goes on to the web-setup family's first screen with it, else to the software
// family's, and tells the user when neither exists.
//
// Main thread only; owns its model (and through it the processor and the web-setup manager),
// view, popovers, sheets and alerts. The context outlives the screen.
#pragma once

#include "base/termination/ITVKTerminationAgent.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMoreInfoView.h"
#include "controls/TVKMoreInfoViewDelegate.h"
#include "controls/TVKPopover.h"
#include "controls/TVKWiFiNetworkMenuPopoverController.h"
#include "controls/TVKWiFiNetworkMenuPopoverControllerDelegate.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "platform/foundation/Observation.h"
#include "screens/setup/TVKJoinHiddenNetworkSheet.h"
#include "screens/setup/TVKNetworkPasswordSheetController.h"
#include "screens/setup/TVKRenamePrinterViewControllerPlusDelegate.h"
#include "screens/setup/TVKUserCredentialsSheetControllerDelegate.h"
#include "screens/setup/model/TVKPrinterConfigurationModel.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace pravon {

class ITVKPrinter;

class TVKProgressIndicator;
class TVKScreenContext;
class TVKUserCredentialsSheetController;

class TVKPrinterConfigurationViewControllerPlus : public TVKNavigationChildController,
                                                  public TVKWiFiNetworkMenuPopoverControllerDelegate,
                                                  public TVKRenamePrinterViewControllerPlusDelegate,
                                                  public TVKUserCredentialsSheetControllerDelegate,
                                                  public TVKMoreInfoViewDelegate,
                                                  public ITVKTerminationAgent {
    Q_OBJECT
public:
    struct Options {
        TVKPrinterConfigurationModel::Timing timing;
        // Makes the port over the processor; empty: the context's processor for the device.
        std::function<std::unique_ptr<TVKConfigurationProcessorPort>(TVKPrinterConfigurationModel *)> makePort;
    };

    // `printer`: a device in Wi-Fi setup mode or on USB. `deviceBonjourName`: the name the device
    // carries (its readable name when empty). `shutdownCompletionBlock` runs once the processor
    // has shut down after the screen disappeared.
    TVKPrinterConfigurationViewControllerPlus(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer,
                                              const QString &deviceBonjourName = {},
                                              std::function<void()> shutdownCompletionBlock = {}, Options options = {});
    ~TVKPrinterConfigurationViewControllerPlus() override;

    TVKPrinterConfigurationModel &model() { return *model_; }
    bool canContinue() const override { return model_->canContinue(); }
    bool canGoBack() const override { return model_->canGoBack(); }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillBeRemoved() override;
    void displayNextController() override;
    void prepareForAppTermination() override;

    // The interface file's three actions.
    void displayAvailableNetworks();
    void printerInfoRequested();
    void joinPrinterToNetwork();

    QPushButton *WiFiNetworksButton() const { return WiFiNetworksButton_; }
    QToolButton *renamePrinterButton() const { return renamePrinterButton_; }
    QPushButton *joinButton() const { return joinButton_; }
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    QLabel *progressText() const { return progressText_; }
    TVKPopover *selectNetworkPopover() const { return selectNetworkPopover_; }
    TVKPopover *renamePrinterPopover() const { return renamePrinterPopover_; }
    TVKNetworkPasswordSheetController *passwordSheetController() const { return passwordSheet_; }
    TVKJoinHiddenNetworkSheet *hiddenNetworkSheetController() const { return hiddenSheet_; }
    TVKAlert *errorAlert() const { return errorAlert_; }
    TVKAlert *configurationMessageAlert() const { return messageAlert_; }
    // The controls that a popover keeps from taking the focus while it is open: Join, rename,
    // networks, and the toolbar's Back and Continue.
    QList<QWidget *> focusedControls() const;
    // While a popover is open, none of the focused controls but the one holding the focus can
    // take it (a popover's closing must not hand the focus to another control); afterwards all
    // can again.
    void blockAutomaticFocus();
    void unblockAutomaticFocus();
    bool isAutomaticFocusBlocked() const { return !blockedFocus_.isEmpty(); }

    // TVKWiFiNetworkMenuPopoverControllerDelegate
    void networksPopoverControllerDidSelectNetwork(TVKWiFiNetworkMenuPopoverController *chooser,
                                                   const std::shared_ptr<const ITVKWirelessNetwork> &network) override;
    void networksPopoverControllerDidSelectJoiningHiddenNetwork(TVKWiFiNetworkMenuPopoverController *chooser) override;
    void networksPopoverControllerDidClose(TVKWiFiNetworkMenuPopoverController *chooser) override;
    // TVKRenamePrinterViewControllerPlusDelegate
    void renamePrinterControllerDidClose(TVKRenamePrinterViewControllerPlus *controller) override;
    // TVKUserCredentialsSheetControllerDelegate
    void userCredentialsSheetControllerDidEnterCredentials(TVKUserCredentialsSheetController *sheet) override;
    void userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *sheet) override;
    // TVKMoreInfoViewDelegate
    void moreInfoViewDidRequestMoreInfo(TVKMoreInfoView *view) override;
    // ITVKTerminationAgent
    int terminationManagerShouldTerminate(TVKAppTerminationManager *manager) override;
    bool canTerminate() const override { return model_->canTerminate(); }
    std::optional<QString> localizedTerminationDenialDescription() const override {
        return TVKPrinterConfigurationModel::localizedTerminationDenialDescription();
    }

protected:
    QWidget *loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    // The screen's own controls (Join, networks, rename), which the model turns off while a
    // configuration works.
    QList<QWidget *> screenControls() const;
    // Before the model's state is shown on them: a control of the screen that holds the window's
    // focus and is about to be turned off hands the focus to the screen's view, which holds it
    // meanwhile (the window would pass it on along its chain, to the toolbar's Back, and the
    // next Space would go back).
    void holdFocusBefore();
    // Once the state is shown: a focus the view holds goes back to the control that had it, else
    // to the one that comes next (Continue, once the device has joined; another control of the
    // screen); it stays with the view while none of them can take it.
    void giveBackHeldFocus();
    // The rename button's picture: the device's own image, else the device tiles' generic one.
    void refreshDevicePicture();
    void closeNetworksPopover();
    void closeRenamePopover();
    void showAlert(TVKPrinterConfigurationModel::AlertSlot slot, const TVKAlertContent &content);
    void closeAlert(TVKPrinterConfigurationModel::AlertSlot slot);
    void showPasswordSheet(const QString &networkName, const QString &encryptionType);
    void showHiddenNetworkSheet(const QByteArrayList &names, const QString &presetName,
                                const QByteArray &presetSSID);
    void showCredentialsSheet(const VKURLAuthenticationChallengeRef &challenge);
    void dismissCredentialsSheet();

    const TVKScreenContext &context_;
    std::function<void()> shutdownCompletionBlock_;
    std::unique_ptr<TVKPrinterConfigurationModel> model_;
    std::shared_ptr<ITVKPrinter> printer_;
    Observation printerImageObservation_; // refreshes the rename button's picture
    QPointer<QWidget> watchedWindow_;
    // The termination manager it is an agent of while shown.
    QPointer<TVKAppTerminationManager> agentManager_;
    // The controls whose focus is blocked, with their own focus policy.
    QList<QPair<QPointer<QWidget>, Qt::FocusPolicy>> blockedFocus_;
    // The control whose focus the view holds (see holdFocusBefore).
    QPointer<QWidget> focusBeforeWork_;
    bool lastCanContinue_ = false;
    bool lastCanGoBack_ = true;

    QPushButton *WiFiNetworksButton_ = nullptr;
    QToolButton *renamePrinterButton_ = nullptr;
    QPushButton *joinButton_ = nullptr;
    TVKProgressIndicator *progressIndicator_ = nullptr;
    QLabel *progressText_ = nullptr;
    QPointer<TVKMoreInfoView> connectionNotesView_;

    QPointer<TVKPopover> selectNetworkPopover_;
    QPointer<TVKWiFiNetworkMenuPopoverController> chooser_;
    QPointer<TVKPopover> renamePrinterPopover_;
    QPointer<TVKNetworkPasswordSheetController> passwordSheet_;
    QPointer<TVKJoinHiddenNetworkSheet> hiddenSheet_;
    std::unique_ptr<TVKUserCredentialsSheetController> credentialsSheet_;
    QPointer<TVKAlert> errorAlert_;
    QPointer<TVKAlert> messageAlert_;
};

} // namespace pravon
