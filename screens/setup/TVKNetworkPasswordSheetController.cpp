#include "screens/setup/TVKNetworkPasswordSheetController.h"

#include "navigation/TVKMainWindowSheets.h"
#include "screens/setup/TVKDialogSheet.h"
#include "screens/setup/TVKFormatterValidator.h"
#include "ui_WiFiNetworkPasswordWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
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
    passwordRefusalLabel_ = ui.passwordRefusalLabel;

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ui.iconImageView->setPixmap(icon.pixmap(64, 64));
    descriptionLabel_->setText(model_.networkPasswordDescription());
    ui.passwordLabel->setText(TVKNetworkPasswordSheetModel::passwordTitle());
    passwordTextField_->setAccessibleName(TVKNetworkPasswordSheetModel::passwordTitle());
    showPasswordButton_->setText(TVKNetworkPasswordSheetModel::showPasswordTitle());
    joinButton_->setText(TVKNetworkPasswordSheetModel::joinButtonTitle());
    cancelButton_->setText(TVKNetworkPasswordSheetModel::cancelButtonTitle());
    auto *validator = new TVKFormatterValidator(model_.passwordFormatter(), passwordTextField_);
    passwordTextField_->setValidator(validator);

    connect(passwordTextField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        model_.setPassword(text);
        refresh();
    });
    // A refused edit leaves the field as it was: the message says why.
    connect(validator, &TVKFormatterValidator::refused, this, [this](const QString &attempt) {
        model_.noteRefusedPassword(attempt);
        refresh();
    });
    connect(showPasswordButton_, &QCheckBox::toggled, this, &TVKNetworkPasswordSheetController::setPasswordVisible);
    connect(joinButton_, &QPushButton::clicked, this, &TVKNetworkPasswordSheetController::joinNetwork);
    connect(cancelButton_, &QPushButton::clicked, this, &TVKNetworkPasswordSheetController::cancel);
    // Return presses the default button only while Join is possible; Escape rejects the dialog,
    // which ends the sheet with the Cancel code.
    refresh();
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

void TVKNetworkPasswordSheetController::refresh() {
    joinButton_->setEnabled(model_.shouldEnableJoinButton());
    const QString refusal = model_.passwordRefusal().value_or(QString());
    if (refusal != passwordRefusalLabel_->text() ||
        model_.passwordRefusal().has_value() != !passwordRefusalLabel_->isHidden()) {
        passwordRefusalLabel_->setText(refusal);
        passwordRefusalLabel_->setVisible(model_.passwordRefusal().has_value());
        // The sheet grows to show the whole message (and shrinks back without it).
        if (window_) {
            window_->layout()->activate();
            window_->adjustSize();
        }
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
            self->completionBlock_(self->model_.handOverPassword(), joined);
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
