// The screen shown for a device on USB before the software: it asks the device (over Vesk, through
// the USB transport) whether it can move onto Wi-Fi, shows the progress meanwhile, and offers
// "Connect device to the wireless network" or "Continue with USB connection"; when Wi-Fi setup
// makes no sense it replaces itself by the next screen at once. Wi-Fi leads to the Wi-Fi
// configuration screen with the device's Bonjour name; USB to the web setup or the software.
//
// Logic: TVKWirelessSetupProposalModel; view: TVKWirelessSetupProposalView.ui.
// The USB route has the context's web-setup managers cache start a manager for the device (handed
// to the setup session and kept by the screen as NimboSetupManager) and goes on with the web-setup
// family's first screen, else the software family's, and tells the user when neither exists.
//
// Main thread only; owns its model (and through it the device's engine), view and alert, and
// shares the manager it started with the screens that follow. The context outlives the screen.
#pragma once

#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/model/TVKWirelessSetupProposalModel.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QRadioButton;

namespace pravon {

class ITVKPrinter;
class TVKNimboSetupManager;
class TVKProgressIndicator;
class TVKScreenContext;

class TVKWirelessSetupProposalViewController : public TVKNavigationChildController {
    Q_OBJECT
public:
    struct Options {
        // The port over the device; empty: the context's (an engine on the device's Vesk URL).
        std::function<std::unique_ptr<TVKWirelessSetupDevicePort>()> makePort;
        // What the Wi-Fi configuration screen that follows is made with.
        TVKPrinterConfigurationViewControllerPlus::Options configurationOptions;
    };

    TVKWirelessSetupProposalViewController(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> device,
                                           Options options = {});
    ~TVKWirelessSetupProposalViewController() override;

    TVKWirelessSetupProposalModel &model() { return *model_; }
    bool canContinue() const override { return model_->canContinue(); }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillBeRemoved() override;
    void displayNextController() override;
    // The screen that follows for the present choice; null when none is available.
    TVKNavigationChildControllerPtr nextControllerForCurrentDevice();

    QWidget *progressView() const { return progressView_; }
    QWidget *proposalView() const { return proposalView_; }
    QRadioButton *wirelessChoice() const { return wirelessChoice_; }
    QRadioButton *USBChoice() const { return USBChoice_; }
    TVKAlert *errorAlert() const { return errorAlert_; }
    // The web-setup manager started for the USB route; null until then.
    const std::shared_ptr<TVKNimboSetupManager> &NimboSetupManager() const { return setupManager_; }

protected:
    QWidget *loadView() override;

private:
    void refresh();
    void showConnectionError();
    void showUnavailable();

    const TVKScreenContext &context_;
    std::shared_ptr<ITVKPrinter> device_;
    Options options_;
    std::unique_ptr<TVKWirelessSetupProposalModel> model_;
    bool lastCanContinue_ = false;
    QWidget *progressView_ = nullptr;
    QWidget *proposalView_ = nullptr;
    TVKProgressIndicator *progressIndicator_ = nullptr;
    QRadioButton *wirelessChoice_ = nullptr;
    QRadioButton *USBChoice_ = nullptr;
    QPointer<TVKAlert> errorAlert_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
};

} // namespace pravon
