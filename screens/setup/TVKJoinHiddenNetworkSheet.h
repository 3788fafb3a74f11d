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
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;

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
    ~TVKJoinHiddenNetworkSheet() override;

    void setNetworkName(const QString &name);
    // Shows the sheet on the window (the active window when null); nothing while it is shown.
    void beginSheetModalForWindow(QWidget *window, CompletionBlock completionBlock);
    void closeSheet();
    void joinNetwork();
    void cancel();
    void setEncryptionType(const QString &type);

    const TVKJoinHiddenNetworkSheetModel &model() const { return model_; }
    // The window the sheet is shown on; null when it is not shown.
    QWidget *parentWindow() const;
    QDialog *window() const { return window_; }
    QLineEdit *networkNameTextField() const { return networkNameTextField_; }
    QComboBox *securityPopup() const { return securityPopup_; }
    QWidget *passwordContainer() const { return passwordContainer_; }
    QLineEdit *passwordTextField() const { return passwordTextField_; }
    QPushButton *joinButton() const { return joinButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }

private:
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
    QPushButton *joinButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    TVKFormatterValidator *passwordValidator_ = nullptr;
};

} // namespace pravon
