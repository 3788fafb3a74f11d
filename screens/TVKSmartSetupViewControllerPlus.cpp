/*
 * Builds the view with the agreements check box and, separately, the toolbar with Continue, and
 * keeps both in step with the session's flag. Before the screen appears, the flag goes from the
 * session to canContinue_, the button and the box; on a click it goes from the box to the session,
 * canContinue_ and the button. View and toolbar are made independently, so code that updates them
 * must cope with either still missing.
 */
#include "screens/TVKSmartSetupViewControllerPlus.h"

#include "base/core/TVKObjCFormat.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKViewExtensions.h"
#include "navigation/TVKNavigationController.h"
#include "platform/foundation/Bundle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pravon {

namespace {
QString localized(const QString &key) { return Bundle::mainBundle().localizedString(key); }
// A symbolic key whose English text lives in the strings table; the English text stands in until
// the table is installed.
QString symbolic(const QString &key, const QString &english) { return Bundle::mainBundle().localizedString(key, english); }
} // namespace

TVKSmartSetupViewControllerPlus::TVKSmartSetupViewControllerPlus(ITVKSetupSession *session) : session_(session) {}

// toolbar_ is made without a parent, so it is deleted here along with its child button; if
// toolbarView() was never called it is null and the delete does nothing.
TVKSmartSetupViewControllerPlus::~TVKSmartSetupViewControllerPlus() { delete toolbar_; }

QString TVKSmartSetupViewControllerPlus::smartSetupTitle() const {
    // The pattern is translated before the name goes in, so a translation can put %@ where its
    // grammar needs it.
    return TVKObjCFormat(localized(QStringLiteral("Welcome to %@!")), {QCoreApplication::applicationName()});
}

QWidget *TVKSmartSetupViewControllerPlus::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("SmartSetupViewPlus"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(48, 48, 48, 24);
    auto &fonts = TVKFontsCollection::sharedCollection();
    auto *title = new QLabel(smartSetupTitle(), view);
    title->setFont(fonts.headerFont());
    auto *details = new QLabel(
        localized(QStringLiteral("Power on your device to easily set up, connect, and begin printing with Pravon.\n"
                                 "Let's get your QZ printer or scanner ready to use!")),
        view);
    details->setFont(fonts.descriptionRegularFont());
    details->setWordWrap(true);
    agreementsAcceptedButton_ = new QCheckBox(
        symbolic(QStringLiteral("I_Have_Read_Agreement_prefix"), QStringLiteral("I have read and accept the ")) +
            symbolic(QStringLiteral("End_User_License_Agreement"), QStringLiteral("End-User License Agreement")) +
            localized(QStringLiteral(" and ")) + localized(QStringLiteral("Privacy Statement")) +
            symbolic(QStringLiteral("I_Have_Read_Agreement_suffix"), QStringLiteral(".")),
        view);
    agreementsAcceptedButton_->setFont(fonts.footnoteFont());
    // clicked follows the user's action and not setChecked(), so applyControlsState() can set the
    // box without writing the flag back to the session.
    connect(agreementsAcceptedButton_, &QCheckBox::clicked, this, &TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(details);
    layout->addStretch(1);
    layout->addWidget(agreementsAcceptedButton_);
    return view;
}

QWidget *TVKSmartSetupViewControllerPlus::toolbarView() {
    if (!toolbar_) {
        toolbar_ = new QWidget;
        auto *layout = new QHBoxLayout(toolbar_);
        layout->setContentsMargins(24, 0, 24, 0);
        layout->addStretch(1);
        setUpNewPrinterButton_ = new QPushButton(localized(QStringLiteral("Continue")), toolbar_);
        setUpNewPrinterButton_->setMinimumSize(120, 34);
        // canContinue_ may have been set before the toolbar is built, so the button starts from
        // the stored value.
        setUpNewPrinterButton_->setEnabled(canContinue_);
        TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(setUpNewPrinterButton_, localized(QStringLiteral("Continue")));
        layout->addWidget(setUpNewPrinterButton_);
        connect(setUpNewPrinterButton_, &QPushButton::clicked, this, [this] {
            if (navigationController() && navigationController()->checkNavigationAvailability() && isVisible())
                displayNextController();
        });
    }
    return toolbar_;
}

bool TVKSmartSetupViewControllerPlus::isLicenseAccepted() const {
    return session_ && session_->isLicenseAccepted();
}

void TVKSmartSetupViewControllerPlus::setLicenseAccepted(bool accepted) {
    if (session_)
        session_->setLicenseAccepted(accepted);
}

void TVKSmartSetupViewControllerPlus::setCanContinue(bool value) {
    // The signal marks real changes: canContinue_ starts false, so a first appearance with the
    // agreements not accepted emits nothing.
    if (value == canContinue_)
        return;
    // Stored before the signal, so that a receiver calling canContinue() gets the new value.
    canContinue_ = value;
    if (setUpNewPrinterButton_)
        setUpNewPrinterButton_->setEnabled(value);
    emit canContinueChanged();
}

void TVKSmartSetupViewControllerPlus::applyControlsState() {
    const bool accepted = isLicenseAccepted();
    setCanContinue(accepted);
    if (agreementsAcceptedButton_)
        agreementsAcceptedButton_->setChecked(accepted);
}

void TVKSmartSetupViewControllerPlus::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    applyControlsState();
}

void TVKSmartSetupViewControllerPlus::agreementsAcceptedChecked() {
    const bool accepted = agreementsAcceptedButton_ && agreementsAcceptedButton_->isChecked();
    setLicenseAccepted(accepted);
    // Takes the box's state, not the session's: without a session Continue still follows the
    // click, until the next appearance sets it back to false.
    setCanContinue(accepted);
}

void TVKSmartSetupViewControllerPlus::displayNextController() {
    // The prepare-printer screen comes with the setup screens; until then Continue stays here.
}

} // namespace pravon
