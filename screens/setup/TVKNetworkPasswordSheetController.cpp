#include "screens/setup/TVKNetworkPasswordSheetController.h"

#include "navigation/TVKMainWindowSheets.h"
#include "screens/setup/TVKDialogSheet.h"
#include "screens/setup/TVKFormatterValidator.h"
#include "ui_WiFiNetworkPasswordWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pravon {

TVKNetworkPasswordSheetController::TVKNetworkPasswordSheetController(const QString &networkName,
                                                                     const QString &encryptionType,
                                                                     CompletionBlock completionBlock)
    : model_(networkName, encryptionType), completionBlock_(std::move(completionBlock)) {
    window_ = new QDialog;
    Ui::WiFiNetworkPasswordWindow ui;
    ui.setupUi(window_);
    descriptionLabel_ = ui.descriptionLabel;
    passwordTextField_ = ui.passwordTextField;
    showPasswordButton_ = ui.showPasswordButton;
    joinButton_ = ui.joinButton;
    cancelButton_ = ui.cancelButton;

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ui.iconImageView->setPixmap(icon.pixmap(64, 64));
    descriptionLabel_->setText(model_.networkPasswordDescription());
    ui.passwordLabel->setText(TVKNetworkPasswordSheetModel::passwordTitle());
    passwordTextField_->setAccessibleName(TVKNetworkPasswordSheetModel::passwordTitle());
    showPasswordButton_->setText(TVKNetworkPasswordSheetModel::showPasswordTitle());
    joinButton_->setText(TVKNetworkPasswordSheetModel::joinButtonTitle());
    cancelButton_->setText(TVKNetworkPasswordSheetModel::cancelButtonTitle());
    passwordTextField_->setValidator(new TVKFormatterValidator(model_.passwordFormatter(), passwordTextField_));

    connect(passwordTextField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        model_.setPassword(text);
        joinButton_->setEnabled(model_.shouldEnableJoinButton());
    });
    connect(showPasswordButton_, &QCheckBox::toggled, this, &TVKNetworkPasswordSheetController::setPasswordVisible);
    connect(joinButton_, &QPushButton::clicked, this, &TVKNetworkPasswordSheetController::joinNetwork);
    connect(cancelButton_, &QPushButton::clicked, this, &TVKNetworkPasswordSheetController::cancel);
    // Return presses the default button only while Join is possible; Escape rejects the dialog,
    // which ends the sheet with the Cancel code.
    joinButton_->setEnabled(model_.shouldEnableJoinButton());
    setPasswordVisible(false);
    sheet_ = std::make_unique<TVKDialogSheet>(window_);
}

TVKNetworkPasswordSheetController::~TVKNetworkPasswordSheetController() {
    sheet_->close();
    if (window_) {
        passwordTextField_->clear();
        delete window_.data();
    }
}

void TVKNetworkPasswordSheetController::setPasswordVisible(bool visible) {
    model_.setPasswordVisible(visible);
    passwordTextField_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    if (showPasswordButton_->isChecked() != visible)
        showPasswordButton_->setChecked(visible);
}

QWidget *TVKNetworkPasswordSheetController::parentWindow() const {
    return sheet_->parentWindow();
}

void TVKNetworkPasswordSheetController::beginSheetModalForWindow(QWidget *window) {
    QPointer<TVKNetworkPasswordSheetController> self(this);
    if (window_ && !sheet_->parentWindow())
        passwordTextField_->setFocus(Qt::OtherFocusReason);
    sheet_->begin(window, [self](bool joined) {
        if (self && self->completionBlock_)
            self->completionBlock_(self->model_.password(), joined);
    });
}

void TVKNetworkPasswordSheetController::joinNetwork() {
    if (model_.shouldEnableJoinButton())
        sheet_->end(TVKMainWindowSheets::com_qz_tarvik_OKReturnCode());
}

void TVKNetworkPasswordSheetController::cancel() {
    sheet_->end(TVKMainWindowSheets::com_qz_tarvik_cancelReturnCode());
}

void TVKNetworkPasswordSheetController::closeSheet() {
    sheet_->close();
}

} // namespace pravon
