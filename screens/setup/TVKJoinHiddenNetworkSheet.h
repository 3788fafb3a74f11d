// The sheet for a network that is not in the list: its name, its security type (none, WEP, WPA)
// and, for a secured type, its password (the row is hidden for none; changing the type clears the
// password). Join is enabled only for a name of 1 to 32 bytes and a password the type's rule
// accepts. Join (Return) hands the completion the network as the device is asked to join it and
// the password; Cancel (Escape) hands it no network; closeSheet() tells it nothing.
//
// Values: TVKJoinHiddenNetworkSheetModel; window: JoinHiddenNetworkSheet.ui.
// Main thread only; owns its window (a dialog) and model. The password is never logged.
#pragma once

#include "screens/setup/model/TVKWiFiSheetModels.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;

class QLineEdit;
class QPushButton;
class QWidget;

namespace pravon {

class TVKDialogSheet;
class TVKFormatterValidator;

class TVKJoinHiddenNetworkSheet : public QObject {
    Q_OBJECT
public:
    using CompletionBlock = std::function<void(const TVKVeskWirelessNetworkPtr &network, const QString &password)>;

    explicit TVKJoinHiddenNetworkSheet(const QStringList &discoveredNetworkSSIDs = {});
    // The visible networks by the bytes of their names.
    explicit TVKJoinHiddenNetworkSheet(const QByteArrayList &discoveredNetworkSSIDs);
    ~TVKJoinHiddenNetworkSheet() override;

    void setNetworkName(const QString &name);
    // A listed network: the field shows its name, and the network is joined by the name's bytes
    // as long as the field is not changed.
    void presetNetwork(const QByteArray &SSID, const QString &displayName);
    // Shows the sheet on the window (the active window when null); nothing while it is shown.
    void beginSheetModalForWindow(QWidget *window, CompletionBlock completionBlock);
    void closeSheet();
    void joinNetwork();
    void cancel();
    void setEncryptionType(const QString &type);
    // The password row shown or hidden; animated, it grows or shrinks over PasswordRowAnimationMs
    // (shown at the start of growing, hidden at the end of shrinking).
    static constexpr int PasswordRowAnimationMs = 100;
    void setPasswordFieldVisible(bool visible, bool animated);
    bool isPasswordFieldVisible() const { return passwordFieldVisible_; }
    // The row's animation while it runs; null otherwise.
    QPropertyAnimation *passwordRowAnimation() const { return passwordRowAnimation_; }

    const TVKJoinHiddenNetworkSheetModel &model() const { return model_; }
    // The window the sheet is shown on; null when it is not shown.
    QWidget *parentWindow() const;
    QDialog *window() const { return window_; }
    QLineEdit *networkNameTextField() const { return networkNameTextField_; }
    QComboBox *securityPopup() const { return securityPopup_; }
    QWidget *passwordContainer() const { return passwordContainer_; }
    QLineEdit *passwordTextField() const { return passwordTextField_; }
    QPushButton *joinButton() const { return joinButton_; }
    // Why the typed or pasted password is refused; hidden while nothing is.
    QLabel *passwordRefusalLabel() const { return passwordRefusalLabel_; }
    QPushButton *cancelButton() const { return cancelButton_; }

private:
    void setUp();
    void refresh();

    TVKJoinHiddenNetworkSheetModel model_;
    CompletionBlock completionBlock_;
    QPointer<QDialog> window_;
    std::unique_ptr<TVKDialogSheet> sheet_;
    QLineEdit *networkNameTextField_ = nullptr;
    QComboBox *securityPopup_ = nullptr;
    QWidget *passwordContainer_ = nullptr;
    QLineEdit *passwordTextField_ = nullptr;
    QCheckBox *showPasswordButton_ = nullptr;
    QLabel *passwordRefusalLabel_ = nullptr;
    QPushButton *joinButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    TVKFormatterValidator *passwordValidator_ = nullptr;
    bool passwordFieldVisible_ = false;
    QPointer<QPropertyAnimation> passwordRowAnimation_;
};

} // namespace pravon
