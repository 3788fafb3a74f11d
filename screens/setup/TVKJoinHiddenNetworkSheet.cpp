#include "screens/setup/TVKJoinHiddenNetworkSheet.h"

#include "navigation/TVKMainWindowSheets.h"
#include "screens/setup/TVKDialogSheet.h"
#include "screens/setup/TVKFormatterValidator.h"
#include "ui_JoinHiddenNetworkSheet.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace pravon {

TVKJoinHiddenNetworkSheet::TVKJoinHiddenNetworkSheet(const QStringList &discoveredNetworkSSIDs)
    : model_(discoveredNetworkSSIDs) {
    setUp();
}

TVKJoinHiddenNetworkSheet::TVKJoinHiddenNetworkSheet(const QByteArrayList &discoveredNetworkSSIDs)
    : model_(discoveredNetworkSSIDs) {
    setUp();
}

void TVKJoinHiddenNetworkSheet::setUp() {
    window_ = new QDialog;
    Ui::JoinHiddenNetworkSheet ui;
    ui.setupUi(window_);
    networkNameTextField_ = ui.networkNameTextField;
    securityPopup_ = ui.securityPopup;
    passwordContainer_ = ui.passwordContainer;
    passwordTextField_ = ui.passwordTextField;
    showPasswordButton_ = ui.showPasswordButton;
    joinButton_ = ui.joinButton;
    cancelButton_ = ui.cancelButton;
    passwordRefusalLabel_ = ui.passwordRefusalLabel;

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ui.iconImageView->setPixmap(icon.pixmap(64, 64));
    QFont titleFont = ui.sheetTitleLabel->font();
    titleFont.setBold(true);
    ui.sheetTitleLabel->setFont(titleFont);
    ui.sheetTitleLabel->setText(TVKJoinHiddenNetworkSheetModel::sheetTitle());
    window_->setWindowTitle(TVKJoinHiddenNetworkSheetModel::sheetTitle());
    ui.descriptionLabel->setText(TVKJoinHiddenNetworkSheetModel::descriptionLabelTitle());
    ui.networkNameLabel->setText(TVKJoinHiddenNetworkSheetModel::networkNameLabelTitle());
    ui.securityLabel->setText(TVKJoinHiddenNetworkSheetModel::securityLabelTitle());
    ui.passwordLabel->setText(TVKJoinHiddenNetworkSheetModel::passwordLabelTitle());
    networkNameTextField_->setAccessibleName(TVKJoinHiddenNetworkSheetModel::networkNameLabelTitle());
    securityPopup_->setAccessibleName(TVKJoinHiddenNetworkSheetModel::securityLabelTitle());
    passwordTextField_->setAccessibleName(TVKJoinHiddenNetworkSheetModel::passwordLabelTitle());
    showPasswordButton_->setText(TVKJoinHiddenNetworkSheetModel::showPasswordButtonTitle());
    joinButton_->setText(TVKJoinHiddenNetworkSheetModel::joinButtonTitle());
    cancelButton_->setText(TVKJoinHiddenNetworkSheetModel::cancelButtonTitle());
    // The password row lives in its own container (hidden for an open network): its label takes
    // the width of the widest label so that the fields line up.
    const int labelWidth = std::max({ui.networkNameLabel->sizeHint().width(), ui.securityLabel->sizeHint().width(),
                                     ui.passwordLabel->sizeHint().width()});
    for (QLabel *label : {ui.networkNameLabel, ui.securityLabel, ui.passwordLabel})
        label->setMinimumWidth(labelWidth);
    for (const auto &choice : TVKJoinHiddenNetworkSheetModel::securityChoices())
        securityPopup_->addItem(choice.title, choice.encryptionType);
    networkNameTextField_->setValidator(new TVKFormatterValidator(&model_.SSIDFormatter(), networkNameTextField_));
    passwordValidator_ = new TVKFormatterValidator(model_.passphraseFormatter(), passwordTextField_);
    passwordTextField_->setValidator(passwordValidator_);
    // A refused edit leaves the field as it was: the message says why.
    connect(passwordValidator_, &TVKFormatterValidator::refused, this, [this](const QString &attempt) {
        model_.noteRefusedPassword(attempt);
        refresh();
    });

    connect(networkNameTextField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        model_.setNetworkName(text);
        refresh();
    });
    connect(securityPopup_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setEncryptionType(securityPopup_->itemData(index).toString()); });
    connect(passwordTextField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        model_.setPassword(text);
        refresh();
    });
    connect(showPasswordButton_, &QCheckBox::toggled, this, [this](bool visible) {
        model_.setPasswordVisible(visible);
        passwordTextField_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(joinButton_, &QPushButton::clicked, this, &TVKJoinHiddenNetworkSheet::joinNetwork);
    connect(cancelButton_, &QPushButton::clicked, this, &TVKJoinHiddenNetworkSheet::cancel);
    setPasswordFieldVisible(model_.shouldShowPasswordField(), false);
    refresh();
    sheet_ = std::make_unique<TVKDialogSheet>(window_);
}

TVKJoinHiddenNetworkSheet::~TVKJoinHiddenNetworkSheet() {
    sheet_->close();
    if (window_) {
        passwordTextField_->clear();
        delete window_.data();
    }
}

void TVKJoinHiddenNetworkSheet::setNetworkName(const QString &name) {
    networkNameTextField_->setText(name);
    model_.setNetworkName(networkNameTextField_->text());
    refresh();
}

void TVKJoinHiddenNetworkSheet::presetNetwork(const QByteArray &SSID, const QString &displayName) {
    model_.presetNetwork(SSID, displayName);
    // The text stands for the bytes even where the name's rule (32 bytes of UTF-8) refuses it:
    // the field's check does not apply to text set from here.
    const QSignalBlocker blocker(networkNameTextField_);
    networkNameTextField_->setText(displayName);
    refresh();
}

void TVKJoinHiddenNetworkSheet::setEncryptionType(const QString &type) {
    model_.setEncryptionType(type);
    const int index = securityPopup_->findData(type);
    if (index >= 0 && index != securityPopup_->currentIndex())
        securityPopup_->setCurrentIndex(index);
    passwordValidator_->setFormatter(model_.passphraseFormatter());
    if (passwordTextField_->text() != model_.password())
        passwordTextField_->setText(model_.password());
    refresh();
}

void TVKJoinHiddenNetworkSheet::setPasswordFieldVisible(bool visible, bool animated) {
    if (passwordRowAnimation_)
        passwordRowAnimation_->stop(); // its end state is set below
    passwordFieldVisible_ = visible;
    const int full = passwordContainer_->sizeHint().height();
    if (!animated || !window_ || !window_->isVisible()) {
        passwordContainer_->setMaximumHeight(QWIDGETSIZE_MAX);
        passwordContainer_->setVisible(visible);
        return;
    }
    auto *animation = new QPropertyAnimation(passwordContainer_, "maximumHeight", this);
    animation->setDuration(PasswordRowAnimationMs);
    const int from = passwordContainer_->isVisible() ? passwordContainer_->height() : 0;
    animation->setStartValue(from);
    animation->setEndValue(visible ? full : 0);
    if (visible) {
        passwordContainer_->setMaximumHeight(from);
        passwordContainer_->setVisible(true);
    }
    QPointer<QWidget> row = passwordContainer_;
    connect(animation, &QPropertyAnimation::finished, this, [row, visible] {
        if (!row)
            return;
        row->setVisible(visible);
        row->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    passwordRowAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKJoinHiddenNetworkSheet::refresh() {
    if (model_.shouldShowPasswordField() != passwordFieldVisible_)
        setPasswordFieldVisible(model_.shouldShowPasswordField(), true);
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

QWidget *TVKJoinHiddenNetworkSheet::parentWindow() const {
    return sheet_->parentWindow();
}

void TVKJoinHiddenNetworkSheet::beginSheetModalForWindow(QWidget *window, CompletionBlock completionBlock) {
    if (sheet_->parentWindow())
        return;
    completionBlock_ = std::move(completionBlock);
    if (window_)
        networkNameTextField_->setFocus(Qt::OtherFocusReason);
    QPointer<TVKJoinHiddenNetworkSheet> self(this);
    sheet_->begin(window, [self](bool joined) {
        if (!self || !self->completionBlock_)
            return;
        self->completionBlock_(joined ? self->model_.enteredNetwork() : nullptr, self->model_.handOverPassword());
    });
}

void TVKJoinHiddenNetworkSheet::joinNetwork() {
    if (model_.shouldEnableJoinButton())
        sheet_->end(TVKMainWindowSheets::com_qz_tarvik_OKReturnCode());
}

void TVKJoinHiddenNetworkSheet::cancel() {
    sheet_->end(TVKMainWindowSheets::com_qz_tarvik_cancelReturnCode());
}

void TVKJoinHiddenNetworkSheet::closeSheet() {
    sheet_->close();
}

} // namespace pravon
