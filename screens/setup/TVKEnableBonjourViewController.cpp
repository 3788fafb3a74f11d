#include "screens/setup/TVKEnableBonjourViewController.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"

#include "ui_EnableBonjourView.h"

#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>

namespace pravon {

TVKEnableBonjourViewController::TVKEnableBonjourViewController(const TVKScreenContext &context,
                                                               QList<std::shared_ptr<ITVKPrinter>> discoveredDevices,
                                                               std::shared_ptr<ITVKPrinter> selectedDevice)
    : context_(context), model_(context.models(), std::move(discoveredDevices), std::move(selectedDevice)) {
    connect(&model_, &TVKEnableBonjourModel::foundBonjourDeviceChanged, this,
            &TVKEnableBonjourViewController::showFoundState);
    connect(&model_, &TVKEnableBonjourModel::canContinueChanged, this,
            &TVKEnableBonjourViewController::canContinueChanged);
}

TVKEnableBonjourViewController::~TVKEnableBonjourViewController() { model_.stopBrowsing(); }

QWidget *TVKEnableBonjourViewController::loadView() {
    auto *view = new QWidget;
    Ui::EnableBonjourView ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.titleLabel->setText(model_.title());
    ui.titleLabel->setFont(fonts.headerFont());
    ui.notFoundTitleLabel->setText(model_.notFoundTitle());
    ui.notFoundTitleLabel->setFont(fonts.descriptionBoldFont());
    ui.notFoundDescriptionLabel->setText(model_.notFoundDescription());
    ui.notFoundDescriptionLabel->setFont(fonts.descriptionRegularFont());
    ui.waitingIndicator->setState(1);
    ui.waitingLabel->setText(localized(QStringLiteral("Waiting for the device to appear over Bonjour...")));
    ui.waitingLabel->setFont(fonts.descriptionSmallFont());
    ui.foundTitleLabel->setText(model_.foundTitle());
    ui.foundTitleLabel->setFont(fonts.descriptionBoldFont());
    ui.foundDescriptionLabel->setText(model_.foundDescription());
    ui.foundDescriptionLabel->setFont(fonts.descriptionRegularFont());
    ui.continueDescriptionLabel->setText(model_.continueDescription());
    ui.continueDescriptionLabel->setFont(fonts.descriptionRegularFont());
    containterView_ = ui.containterView;
    notFoundView_ = ui.bonjourDeviceNotFoundView;
    foundView_ = ui.bonjourDeviceFoundView;
    choiseMatrix_ = ui.choiseMatrix;
    useBonjourButton_ = ui.useBonjourButton;
    useCurrentButton_ = ui.useCurrentButton;
    useBonjourButton_->setText(QStringLiteral("&") + model_.useBonjourChoiceTitle());
    // Its mnemonic is its second word's first letter, apart from the first row's.
    QString current = model_.useCurrentChoiceTitle();
    const qsizetype blank = current.indexOf(QLatin1Char(' '));
    current.insert(blank >= 0 ? blank + 1 : 0, QLatin1Char('&'));
    useCurrentButton_->setText(current);
    useBonjourButton_->setChecked(true);
    choiseMatrix_->setVisible(model_.isChoiceVisible());
    connect(useBonjourButton_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            model_.setChoice(0);
    });
    connect(useCurrentButton_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            model_.setChoice(1);
    });
    return view;
}

void TVKEnableBonjourViewController::viewDidLoad() {
    TVKNavigationChildController::viewDidLoad();
    model_.viewDidLoad();
    showFoundState();
}

void TVKEnableBonjourViewController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    model_.startBrowsing();
}

void TVKEnableBonjourViewController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    model_.stopBrowsing();
}

void TVKEnableBonjourViewController::showFoundState() {
    if (containterView_)
        containterView_->setCurrentWidget(model_.foundBonjourDevice() ? foundView_ : notFoundView_);
}

void TVKEnableBonjourViewController::displayNextController() {
    if (!model_.canContinue() || !model_.continuationDevice())
        return;
    // The chosen device goes on to web setup with a manager the cache starts for it (the web
    // setup's first screen takes it from the setup session). Refused by the cache, or without a
    // web-setup screen, Continue does nothing and the screen stays.
    if (!model_.startWebSetup())
        return;
    TVKNavigationChildControllerPtr next = context_.makeFirstScreen(TVKScreenFamily::WebSetup);
    if (!next || !navigationController()) {
        model_.abandonSetupManager();
        return;
    }
    navigationController()->pushChildController(next, true);
}

} // namespace pravon
