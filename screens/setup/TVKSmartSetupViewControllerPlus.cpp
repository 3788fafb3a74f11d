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
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace pravon {

namespace {

const QString kEULA = QStringLiteral("eula");
const QString kPrivacy = QStringLiteral("privacy");
const QString kSettings = QStringLiteral("settings");

QString link(const QString &target, const QString &text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text.toHtmlEscaped());
}

void makeLinksKeyboardReachable(QLabel *label) {
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::TabFocus);
}

} // namespace

TVKSmartSetupViewControllerPlus::TVKSmartSetupViewControllerPlus(const TVKScreenContext &context)
    : context_(context), model_(context.models()),
      urlOpener_([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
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
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ui.appIconLabel->setPixmap(icon.pixmap(128, 128));
    else
        ui.appIconLabel->hide();
    ui.titleLabel->setText(model_.title());
    ui.titleLabel->setFont(fonts.headerFont());
    ui.detailsLabel->setText(model_.details());
    ui.detailsLabel->setFont(fonts.descriptionRegularFont());
    QPalette secondary = ui.detailsLabel->palette();
    secondary.setColor(QPalette::WindowText, TVKControlColorsCollection::sharedCollection().secondaryTextColor());
    ui.detailsLabel->setPalette(secondary);

    agreementsAcceptedButton_ = ui.agreementsAcceptedButton;
    // The prefix of the agreements sentence is the box's title, with its mnemonic.
    agreementsAcceptedButton_->setText(QStringLiteral("&") + model_.agreementPrefix().replace(QLatin1Char('&'), QStringLiteral("&&")));
    agreementsAcceptedButton_->setFont(fonts.footnoteFont());
    agreementsAcceptedButton_->setAccessibleName(model_.agreementsText());
    connect(agreementsAcceptedButton_, &QAbstractButton::clicked, this,
            &TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked);

    agreementsLinksLabel_ = ui.agreementsLinksLabel;
    agreementsLinksLabel_->setFont(fonts.footnoteFont());
    agreementsLinksLabel_->setText(link(kEULA, model_.endUserLicenseTitle()) + model_.andTitle().toHtmlEscaped() +
                                   link(kPrivacy, model_.privacyStatementTitle()) +
                                   model_.agreementSuffix().toHtmlEscaped());
    agreementsLinksLabel_->setAccessibleName(model_.endUserLicenseTitle() + model_.andTitle() +
                                             model_.privacyStatementTitle());
    makeLinksKeyboardReachable(agreementsLinksLabel_);
    userSettingsLabel_ = ui.userSettingsLabel;
    userSettingsLabel_->setFont(fonts.footnoteFont());
    userSettingsLabel_->setText(model_.userSettingsPrefix().toHtmlEscaped() + link(kSettings, model_.clickHereTitle()) +
                                model_.userSettingsSuffix().toHtmlEscaped());
    userSettingsLabel_->setAccessibleName(model_.userSettingsPrefix() + model_.clickHereTitle());
    makeLinksKeyboardReachable(userSettingsLabel_);
    const auto activated = [this](const QString &target) {
        if (target == kEULA)
            endUserLicenseLinkClicked();
        else if (target == kPrivacy)
            privacyStatementLinkClicked();
        else if (target == kSettings)
            userSettingsLinkClicked();
    };
    connect(agreementsLinksLabel_, &QLabel::linkActivated, this, activated);
    connect(userSettingsLabel_, &QLabel::linkActivated, this, activated);
    model_.viewDidLoad();
    return view;
}

QWidget *TVKSmartSetupViewControllerPlus::toolbarView() {
    if (!toolbar_) {
        toolbar_ = new QWidget;
        Ui::SmartSetupToolbar ui;
        ui.setupUi(toolbar_);
        setUpNewPrinterButton_ = ui.setUpNewPrinterButton;
        setUpNewPrinterButton_->setText(QStringLiteral("&") + model_.continueTitle());
        setUpNewPrinterButton_->setEnabled(model_.canContinue());
        TVKButtonAccessibility::com_qz_tarvik_setAccessibilityTitle(setUpNewPrinterButton_,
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
    model_.applyControlsState();
    if (agreementsAcceptedButton_)
        agreementsAcceptedButton_->setChecked(model_.isLicenseAccepted());
}

void TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked() {
    model_.setLicenseAccepted(agreementsAcceptedButton_ && agreementsAcceptedButton_->isChecked());
}

void TVKSmartSetupViewControllerPlus::endUserLicenseLinkClicked() { openLink(TVKSmartSetupModel::endUserLicenseURL()); }

void TVKSmartSetupViewControllerPlus::privacyStatementLinkClicked() {
    openLink(TVKSmartSetupModel::privacyStatementURL());
}

void TVKSmartSetupViewControllerPlus::openLink(const QUrl &url) {
    if (urlOpener_ && urlOpener_(url))
        return;
    // Nothing fails in silence: the user learns that no browser took the page, and where it is.
    auto *alert = new TVKAlert(view());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setMessageText(localized(QStringLiteral("The page cannot be opened.")));
    alert->setInformativeTextValue(
        localized(QStringLiteral("No web browser could open %@. Open it in a browser of your choice."), url.toString()));
    alert->addButtonWithTitle(localized(QStringLiteral("OK")));
    alert->com_qz_tarvik_beginSheetModalForWindow(view() ? view()->window() : nullptr, nullptr);
}

void TVKSmartSetupViewControllerPlus::userSettingsLinkClicked() {
    QWidget *window = view() ? view()->window() : nullptr;
    if (!userSettingsViewController_)
        userSettingsViewController_ = std::make_unique<TVKUserSettingsViewController>(
            window, model_, [this](const QUrl &url) { openLink(url); });
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, userSettingsViewController_->window(), nullptr);
}

void TVKSmartSetupViewControllerPlus::displayNextController() {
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
