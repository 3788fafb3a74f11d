/*
 * Builds the welcome view and its toolbar from their forms and keeps both in step with the model,
 * which supplies the texts, the agreements flag and the next step. A click on the box writes the
 * flag to the model, and the model's signal comes back to enable or disable Continue and to tell
 * the listeners of this screen. View and toolbar are made separately, so code that reacts to the
 * model checks that the control exists. Web links, those of the consents sheet included, go
 * through one function that reports a failure to the user.
 */
#include "screens/setup/TVKSmartSetupViewControllerPlus.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKButtonAccessibility.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKPreparePrinterControllerPlus.h"
#include "screens/setup/TVKUserSettingsViewController.h"

#include "ui_SmartSetupToolbar.h"
#include "ui_SmartSetupView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace pravon {

TVKSmartSetupViewControllerPlus::TVKSmartSetupViewControllerPlus(const TVKScreenContext &context)
    : context_(context), model_(context.models()) {
    // Connected before the view or the toolbar exists, so the slot has to cope with a button that
    // is still null.
    connect(&model_, &TVKSmartSetupModel::canContinueChanged, this,
            &TVKSmartSetupViewControllerPlus::canContinueDidChange);
}

TVKSmartSetupViewControllerPlus::~TVKSmartSetupViewControllerPlus() {
    // Still null when toolbarView() was never called; deleting null does nothing.
    delete toolbar_;
}

// The form object is a local that only places the widgets: they are children of the returned view,
// so the pointers kept in members do not own them. The model hears of the load last, when every
// control is filled and connected.
QWidget *TVKSmartSetupViewControllerPlus::loadView() {
    auto *view = new QWidget;
    Ui::SmartSetupView ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ui.appIconLabel->setPixmap(icon.pixmap(128, 128));
    else
        ui.appIconLabel->hide();
    ui.titleLabel->setText(model_.title());
    ui.titleLabel->setFont(fonts.headerFont());
    ui.detailsLabel->setText(model_.details());
    ui.detailsLabel->setFont(fonts.descriptionRegularFont());
    // The label's own palette is copied, changed and set back, so only the text colour differs
    // from what the label had.
    QPalette secondary = ui.detailsLabel->palette();
    secondary.setColor(QPalette::WindowText, TVKControlColorsCollection::sharedCollection().secondaryTextColor());
    ui.detailsLabel->setPalette(secondary);

    // In a button's text a single ampersand marks the mnemonic, so those in the prefix are doubled
    // and one is put in front: "A & B" becomes "&A && B", which shows as "A & B" with A as its
    // key.
    agreementsAcceptedButton_ = ui.agreementsAcceptedButton;
    // The prefix of the agreements sentence is the box's title, with its mnemonic.
    agreementsAcceptedButton_->setText(QStringLiteral("&") + model_.agreementPrefix().replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The sentence around the links is set in the links' size.
    agreementsAcceptedButton_->setFont(fonts.inlineLinkFont());
    // The visible sentence is split over the box, two links and two labels; the accessible name
    // gives a screen reader the model's agreements text in one piece.
    agreementsAcceptedButton_->setAccessibleName(model_.agreementsText());
    // clicked comes from the user and not from setChecked(), so setting the box in viewWillAppear
    // does not write back into the model.
    connect(agreementsAcceptedButton_, &QAbstractButton::clicked, this,
            &TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked);

    endUserLicenseLinkButton_ = ui.endUserLicenseLinkButton;
    privacyStatementLinkButton_ = ui.privacyStatementLinkButton;
    userSettingsLinkButton_ = ui.userSettingsLinkButton;
    endUserLicenseLinkButton_->setText(model_.endUserLicenseTitle());
    privacyStatementLinkButton_->setText(model_.privacyStatementTitle());
    userSettingsLinkButton_->setText(model_.clickHereTitle());
    ui.andLabel->setText(model_.andTitle());
    ui.agreementSuffixLabel->setText(model_.agreementSuffix());
    ui.userSettingsPrefixLabel->setText(model_.userSettingsPrefix());
    ui.userSettingsSuffixLabel->setText(model_.userSettingsSuffix());
    for (QWidget *part : std::initializer_list<QWidget *>{endUserLicenseLinkButton_, privacyStatementLinkButton_,
                                                          userSettingsLinkButton_, ui.andLabel, ui.agreementSuffixLabel,
                                                          ui.userSettingsPrefixLabel, ui.userSettingsSuffixLabel})
        part->setFont(fonts.inlineLinkFont());
    // "click here" alone says nothing to a screen reader: it is named after what it opens.
    userSettingsLinkButton_->setAccessibleName(model_.userSettingsTitle());
    connect(endUserLicenseLinkButton_, &QAbstractButton::clicked, this,
            &TVKSmartSetupViewControllerPlus::endUserLicenseLinkClicked);
    connect(privacyStatementLinkButton_, &QAbstractButton::clicked, this,
            &TVKSmartSetupViewControllerPlus::privacyStatementLinkClicked);
    connect(userSettingsLinkButton_, &QAbstractButton::clicked, this,
            &TVKSmartSetupViewControllerPlus::userSettingsLinkClicked);
    model_.viewDidLoad();
    return view;
}

// Made on the first call and returned again on later ones, so the button and its connection exist
// once.
QWidget *TVKSmartSetupViewControllerPlus::toolbarView() {
    if (!toolbar_) {
        toolbar_ = new QWidget;
        Ui::SmartSetupToolbar ui;
        ui.setupUi(toolbar_);
        setUpNewPrinterButton_ = ui.setUpNewPrinterButton;
        setUpNewPrinterButton_->setText(QStringLiteral("&") + model_.continueTitle());
        // Changes the model reported before the button existed did not reach it, so the current
        // state is read here.
        setUpNewPrinterButton_->setEnabled(model_.canContinue());
        // The screen's Continue: Return presses it once it is enabled.
        setUpNewPrinterButton_->setDefault(true);
        // The plain title, without the mnemonic's ampersand, is what assistive tools get.
        TVKButtonAccessibility::com_qz_tarvik_setAccessibilityTitle(setUpNewPrinterButton_,
                                                                    model_.continueTitle());
        // A click is dropped unless the screen is in a navigation controller that allows
        // navigation now and is itself visible. These checks belong to the button: a direct call
        // of displayNextController() does not pass through them.
        connect(setUpNewPrinterButton_, &QPushButton::clicked, this, [this] {
            if (navigationController() && navigationController()->checkNavigationAvailability() &&
                isVisible())
                displayNextController();
        });
    }
    return toolbar_;
}

// Changes the model only; the check box takes the value over in viewWillAppear.
void TVKSmartSetupViewControllerPlus::setLicenseAccepted(bool accepted) {
    model_.setLicenseAccepted(accepted);
}

void TVKSmartSetupViewControllerPlus::canContinueDidChange(bool canContinue) {
    if (setUpNewPrinterButton_)
        setUpNewPrinterButton_->setEnabled(canContinue);
    // Sent even while there is no toolbar, since listeners may follow the screen's canContinue()
    // without using its button.
    emit canContinueChanged();
}

void TVKSmartSetupViewControllerPlus::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    // The model applies its state before the box reads the flag, so the box shows whatever value
    // results from that.
    model_.applyControlsState();
    if (agreementsAcceptedButton_)
        agreementsAcceptedButton_->setChecked(model_.isLicenseAccepted());
}

void TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked() {
    // Without a box the agreements count as not accepted.
    model_.setLicenseAccepted(agreementsAcceptedButton_ && agreementsAcceptedButton_->isChecked());
}

void TVKSmartSetupViewControllerPlus::endUserLicenseLinkClicked() { openLink(model_.endUserLicenseURL()); }

void TVKSmartSetupViewControllerPlus::privacyStatementLinkClicked() {
    openLink(model_.privacyStatementURL());
}

void TVKSmartSetupViewControllerPlus::openLink(const QUrl &url) {
    // The failure may be reported after the screen is gone. The guarded pointer turns such a late
    // call into nothing, and the URL is captured by value so that it does not depend on the
    // caller's.
    auto failed = [self = QPointer<TVKSmartSetupViewControllerPlus>(this), url](const QString &) {
        if (self)
            self->linkCouldNotBeOpened(url);
    };
    context_.openURL(url, failed);
}

void TVKSmartSetupViewControllerPlus::linkCouldNotBeOpened(const QUrl &url) {
    // Nothing fails in silence: the user learns that no browser took the page, and where it is.
    presentAlert(
        view() ? view()->window() : nullptr,
        TVKAlertContent{localized(QStringLiteral("The page cannot be opened.")),
                        localized(QStringLiteral("No web browser could open %@. Open it in a browser of "
                                                 "your choice."),
                                  url.toString()),
                        {localized(QStringLiteral("OK"))}});
}

void TVKSmartSetupViewControllerPlus::userSettingsLinkClicked() {
    QWidget *window = view() ? view()->window() : nullptr;
    // Made once, with the window of the first use, and kept for later openings. Its links use
    // openLink() as well, so a page that fails from the sheet raises the same alert. The member is
    // declared after model_ and therefore destroyed before it; keep that order, as the sheet is
    // given the model.
    if (!userSettingsViewController_)
        userSettingsViewController_ = std::make_unique<TVKUserSettingsViewController>(
            window, model_, [this](const QUrl &url) { openLink(url); });
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, userSettingsViewController_->window(), nullptr);
}

void TVKSmartSetupViewControllerPlus::displayNextController() {
    // Without a next step the screen simply stays. There is no default branch, so a compiler that
    // checks enum switches can point out a step added later.
    switch (model_.nextStep()) {
    case TVKSmartSetupModel::NextStep::None:
        break;
    case TVKSmartSetupModel::NextStep::PreparePrinter:
        if (navigationController())
            navigationController()->pushChildController(
                TVKNavigationChildController::make<TVKPreparePrinterControllerPlus>(context_), true);
        break;
    }
}

} // namespace pravon
