#include "screens/setup/TVKSmartSetupViewControllerPlus.h"

#include "controls/TVKFontsCollection.h"
#include "controls/TVKViewExtensions.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"

#include "ui_SmartSetupToolbar.h"
#include "ui_SmartSetupView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace pravon {

TVKSmartSetupViewControllerPlus::TVKSmartSetupViewControllerPlus(const TVKScreenContext &context)
    : context_(context), model_(context.models()) {
    connect(&model_, &TVKSmartSetupModel::canContinueChanged, this,
            &TVKSmartSetupViewControllerPlus::canContinueDidChange);
}

TVKSmartSetupViewControllerPlus::~TVKSmartSetupViewControllerPlus() {
    delete toolbar_;
}

QWidget *TVKSmartSetupViewControllerPlus::loadView() {
    auto *view = new QWidget;
    Ui::SmartSetupView ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.titleLabel->setText(model_.title());
    ui.titleLabel->setFont(fonts.headerFont());
    ui.detailsLabel->setText(model_.details());
    ui.detailsLabel->setFont(fonts.descriptionRegularFont());
    agreementsAcceptedButton_ = ui.agreementsAcceptedButton;
    agreementsAcceptedButton_->setText(model_.agreementsText());
    agreementsAcceptedButton_->setFont(fonts.footnoteFont());
    connect(agreementsAcceptedButton_, &QCheckBox::clicked, this,
            &TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked);
    model_.viewDidLoad();
    return view;
}

QWidget *TVKSmartSetupViewControllerPlus::toolbarView() {
    if (!toolbar_) {
        toolbar_ = new QWidget;
        Ui::SmartSetupToolbar ui;
        ui.setupUi(toolbar_);
        setUpNewPrinterButton_ = ui.setUpNewPrinterButton;
        setUpNewPrinterButton_->setText(model_.continueTitle());
        setUpNewPrinterButton_->setEnabled(model_.canContinue());
        TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(setUpNewPrinterButton_,
                                                                    model_.continueTitle());
        connect(setUpNewPrinterButton_, &QPushButton::clicked, this, [this] {
            if (navigationController() && navigationController()->checkNavigationAvailability() &&
                isVisible())
                displayNextController();
        });
    }
    return toolbar_;
}

void TVKSmartSetupViewControllerPlus::setLicenseAccepted(bool accepted) {
    model_.setLicenseAccepted(accepted);
}

void TVKSmartSetupViewControllerPlus::canContinueDidChange(bool canContinue) {
    if (setUpNewPrinterButton_)
        setUpNewPrinterButton_->setEnabled(canContinue);
    emit canContinueChanged();
}

void TVKSmartSetupViewControllerPlus::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    model_.refresh();
    if (agreementsAcceptedButton_)
        agreementsAcceptedButton_->setChecked(model_.isLicenseAccepted());
}

void TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked() {
    model_.setLicenseAccepted(agreementsAcceptedButton_ && agreementsAcceptedButton_->isChecked());
}

void TVKSmartSetupViewControllerPlus::displayNextController() {
    switch (model_.nextStep()) {
    case TVKSmartSetupModel::NextStep::None:
        break;
    case TVKSmartSetupModel::NextStep::PreparePrinter:
        // Incomplete: the prepare-printer screen comes with the setup screens; until then
        // Continue stays here.
        break;
    }
}

} // namespace pravon
