// The welcome screen, the first screen of the setup: greeting, the agreements check box (the
// setup session's licenseAccepted) and Continue, enabled while the agreements are accepted. Its
// logic is TVKSmartSetupModel; its view and toolbar come from SmartSetupView.ui and
// SmartSetupToolbar.ui. It offers the uninstaller item of the menu. The context and its session
// outlive the screen. Main thread only; owns its model, view and toolbar.
// Incomplete: the links to the licence agreement and privacy statement, the usage-data consents
// sheet, the start event and Continue's move to the prepare-printer screen come with the setup
// screens.
#pragma once

#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/model/TVKSmartSetupModel.h"

class QCheckBox;
class QPushButton;

namespace pravon {

class TVKScreenContext;

class TVKSmartSetupViewControllerPlus : public TVKNavigationChildController {
    Q_OBJECT
public:
    explicit TVKSmartSetupViewControllerPlus(const TVKScreenContext &context);
    ~TVKSmartSetupViewControllerPlus() override;

    TVKSmartSetupModel &model() { return model_; }
    const TVKScreenContext &context() const { return context_; }

    QWidget *toolbarView() override;
    bool canContinue() const override { return model_.canContinue(); }
    bool runUninstallerItemAvailable() const override { return true; }
    bool isLicenseAccepted() const { return model_.isLicenseAccepted(); }
    void setLicenseAccepted(bool accepted);
    void viewWillAppear(bool animated) override;
    void displayNextController() override;
    // The check box was clicked: its state becomes the agreements flag.
    void agreementsAcceptedChecked();

    QCheckBox *agreementsAcceptedButton() const { return agreementsAcceptedButton_; }
    QPushButton *setUpNewPrinterButton() const { return setUpNewPrinterButton_; }
    QString smartSetupTitle() const { return model_.title(); }

protected:
    QWidget *loadView() override;

private:
    void canContinueDidChange(bool canContinue);

    const TVKScreenContext &context_;
    TVKSmartSetupModel model_;
    QWidget *toolbar_ = nullptr;
    QCheckBox *agreementsAcceptedButton_ = nullptr;
    QPushButton *setUpNewPrinterButton_ = nullptr;
};

} // namespace pravon
