/*
 * Builds the consents dialog when it is first asked for and writes each click on a box straight
 * into the shared setup model. The dialog is a child of the main window and is followed by a
 * guarded pointer: later calls return the same one, and if the main window has destroyed it, the
 * next call builds another from the model's present values. The link goes out through the callback
 * given at construction, and OK only ends the sheet.
 */
#include "screens/setup/TVKUserSettingsViewController.h"

#include "controls/TVKFontsCollection.h"
#include "navigation/TVKMainWindowSheets.h"
#include "screens/setup/model/TVKSmartSetupModel.h"

#include "ui_UserSettings.h"

#include <QDialog>

namespace pravon {

// The model is kept by reference and must outlive this object; the main window may go earlier, as
// its pointer then turns null.
TVKUserSettingsViewController::TVKUserSettingsViewController(QWidget *mainWindow, TVKSmartSetupModel &model,
                                                             std::function<void(const QUrl &)> openURL)
    : mainWindow_(mainWindow), model_(model), openURL_(std::move(openURL)) {}

// Does nothing if the main window has already deleted the dialog, since the pointer is null then.
TVKUserSettingsViewController::~TVKUserSettingsViewController() { delete window_.data(); }

QDialog *TVKUserSettingsViewController::window() {
    if (window_)
        return window_;
    window_ = new QDialog(mainWindow_);
    Ui::UserSettings ui;
    ui.setupUi(window_);
    auto &fonts = TVKFontsCollection::sharedCollection();
    window_->setWindowTitle(model_.userSettingsTitle());
    ui.titleLabel->setText(model_.userSettingsTitle());
    ui.titleLabel->setFont(fonts.descriptionBoldFont());
    usageButton_ = ui.usageButton;
    GAButton_ = ui.GAButton;
    usageButton_->setText(QStringLiteral("&") + model_.allowUsageCheckboxTitle());
    // Puts the shortcut on the second letter so that it differs from the first box: a title such
    // as "Allow data" becomes "A&llow data" (L), while the first box's "&Allow data" uses A. The
    // literal A replaces the title's first character, so the title has to begin with A.
    GAButton_->setText(QStringLiteral("A&") + model_.allowAppDataCheckboxTitle().mid(1));
    // Screen readers get the titles without the shortcut mark.
    usageButton_->setAccessibleName(model_.allowUsageCheckboxTitle());
    GAButton_->setAccessibleName(model_.allowAppDataCheckboxTitle());
    ui.usageDescriptionLabel->setText(model_.allowUsageDescription());
    ui.GADescriptionLabel->setText(model_.allowAppDataDescription());
    for (QLabel *label : {ui.usageDescriptionLabel, ui.GADescriptionLabel})
        label->setFont(fonts.descriptionSmallFont());
    ui.GALinkButton->setText(model_.analyticsLinkTitle());
    ui.GALinkButton->setFont(fonts.descriptionSmallFont());
    // The boxes show the consents once, when the sheet is first made.
    usageButton_->setChecked(model_.isDeviceDataCollectionEnabled());
    GAButton_->setChecked(model_.isAppDataCollectionEnabled());
    // The signal is clicked, not toggled: setChecked does not emit it, so only a click writes to
    // the model.
    connect(usageButton_, &QAbstractButton::clicked, this, &TVKUserSettingsViewController::userSettingsAllowUsageClicked);
    connect(GAButton_, &QAbstractButton::clicked, this, &TVKUserSettingsViewController::userSettingsAllowGAClicked);
    connect(ui.GALinkButton, &QAbstractButton::clicked, this, &TVKUserSettingsViewController::userSettingsGALinkClicked);
    connect(ui.okButton, &QPushButton::clicked, this, &TVKUserSettingsViewController::userSettingsOKClicked);
    // Comes after the texts and fonts are set, as the size depends on them.
    window_->adjustSize();
    return window_;
}

// A check box has already changed its state when clicked arrives, so this reads the new value.
void TVKUserSettingsViewController::userSettingsAllowUsageClicked() {
    model_.setDeviceDataCollectionEnabled(usageButton_->isChecked());
}

void TVKUserSettingsViewController::userSettingsAllowGAClicked() {
    model_.setAppDataCollectionEnabled(GAButton_->isChecked());
}

void TVKUserSettingsViewController::userSettingsGALinkClicked() {
    if (openURL_)
        openURL_(model_.analyticsPartnersURL());
}

void TVKUserSettingsViewController::userSettingsOKClicked() {
    // Either window may have been destroyed; there is then no sheet to end.
    if (mainWindow_ && window_)
        TVKMainWindowSheets::com_qz_tarvik_endSheet(mainWindow_, window_, TVKMainWindowSheets::com_qz_tarvik_OKReturnCode());
}

} // namespace pravon
