// The welcome screen, the first screen of the setup: greeting, the agreements check box (the
// setup session's licenseAccepted) framed by the links to the licence agreement and the privacy
// statement, the link that opens the usage-data consents sheet, and Continue, enabled while the
// agreements are accepted, which leads to the prepare-printer screen. Its logic is
// TVKSmartSetupModel; its view and toolbar come from SmartSetupView.ui and SmartSetupToolbar.ui,
// laid out with the control kit's controls so that the content stays centred in a window of any
// size. It offers the uninstaller item of the menu. The context and its session outlive the
// screen. Main thread only; owns its model, view, toolbar and the consents sheet once made.
#pragma once

#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/model/TVKSmartSetupModel.h"

#include <QUrl>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace pravon {

class TVKScreenContext;
class TVKUserSettingsViewController;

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
    void endUserLicenseLinkClicked();
    void privacyStatementLinkClicked();
    // Opens the consents sheet (made on first use and kept).
    void userSettingsLinkClicked();

    QAbstractButton *agreementsAcceptedButton() const { return agreementsAcceptedButton_; }
    QPushButton *setUpNewPrinterButton() const { return setUpNewPrinterButton_; }
    QAbstractButton *endUserLicenseLinkButton() const { return endUserLicenseLinkButton_; }
    QAbstractButton *privacyStatementLinkButton() const { return privacyStatementLinkButton_; }
    QAbstractButton *userSettingsLinkButton() const { return userSettingsLinkButton_; }
    TVKUserSettingsViewController *userSettingsViewController() const { return userSettingsViewController_.get(); }
    QString smartSetupTitle() const { return model_.title(); }

protected:
    QWidget *loadView() override;

private:
    void canContinueDidChange(bool canContinue);
    void openLink(const QUrl &url);
    void linkCouldNotBeOpened(const QUrl &url);

    const TVKScreenContext &context_;
    TVKSmartSetupModel model_;
    QWidget *toolbar_ = nullptr;
    QAbstractButton *agreementsAcceptedButton_ = nullptr;
    QPushButton *setUpNewPrinterButton_ = nullptr;
    QAbstractButton *endUserLicenseLinkButton_ = nullptr;
    QAbstractButton *privacyStatementLinkButton_ = nullptr;
    QAbstractButton *userSettingsLinkButton_ = nullptr;
    std::unique_ptr<TVKUserSettingsViewController> userSettingsViewController_;
};

} // namespace pravon
