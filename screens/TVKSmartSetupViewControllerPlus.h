// The welcome screen, the first screen of the setup: greeting, the agreements check box (the
// application delegate's licenseAccepted) and Continue, enabled while the agreements are
// accepted. The setup session outlives the screen. Main thread only; owns its view and toolbar.
// Incomplete: the links to the licence agreement and privacy statement, the usage-data consents
// sheet, the start event and Continue's move to the prepare-printer screen come with the setup
// screens; this stand-in carries the agreements flag and the screen's place in the stack.
#pragma once

#include "navigation/ITVKSetupSession.h"
#include "navigation/TVKNavigationChildController.h"

class QCheckBox;
class QPushButton;

namespace pravon {

class TVKSmartSetupViewControllerPlus : public TVKNavigationChildController {
    Q_OBJECT
public:
    explicit TVKSmartSetupViewControllerPlus(ITVKSetupSession *session = nullptr);
    ~TVKSmartSetupViewControllerPlus() override;

    QWidget *toolbarView() override;
    bool canContinue() const override { return canContinue_; }
    bool isLicenseAccepted() const;
    void setLicenseAccepted(bool accepted);
    void viewWillAppear(bool animated) override;
    void displayNextController() override;
    void agreementsAcceptedChecked();

    QCheckBox *agreementsAcceptedButton() const { return agreementsAcceptedButton_; }
    QPushButton *setUpNewPrinterButton() const { return setUpNewPrinterButton_; }
    QString smartSetupTitle() const;

protected:
    QWidget *loadView() override;

private:
    void setCanContinue(bool value);
    void applyControlsState();

    ITVKSetupSession *session_;
    QWidget *toolbar_ = nullptr;
    QCheckBox *agreementsAcceptedButton_ = nullptr;
    QPushButton *setUpNewPrinterButton_ = nullptr;
    bool canContinue_ = false;
};

} // namespace pravon
