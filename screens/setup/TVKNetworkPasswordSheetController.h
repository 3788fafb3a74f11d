// The sheet that asks for the password of a chosen Wi-Fi network: a description naming the
// network and its security type, the password field (hidden or shown with "Show password"),
// Cancel and Join. Join is enabled only for a password the type's rule accepts; the field
// refuses text that can never become valid. Join (Return) ends the sheet with the OK code,
// Cancel (Escape) with the Cancel code; the completion then gets the password and whether Join
// was pressed. closeSheet() ends it from the program without calling the completion.
//
// Values: TVKNetworkPasswordSheetModel; window: WiFiNetworkPasswordWindow.ui.
// Main thread only; owns its window (a dialog) and model. The password is never logged and goes
// with the sheet.
#pragma once

#include "screens/setup/model/TVKWiFiSheetModels.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pravon {

class TVKDialogSheet;

class TVKNetworkPasswordSheetController : public QObject {
    Q_OBJECT
public:
    using CompletionBlock = std::function<void(const QString &password, bool joined)>;

    TVKNetworkPasswordSheetController(const QString &networkName, const QString &encryptionType,
                                      CompletionBlock completionBlock);
    ~TVKNetworkPasswordSheetController() override;

    // Shows the sheet on the window (the active window when null); nothing while it is shown.
    void beginSheetModalForWindow(QWidget *window);
    void beginSheet() { beginSheetModalForWindow(nullptr); }
    // Ends the sheet without telling the completion.
    void closeSheet();
    void joinNetwork();
    void cancel();

    const TVKNetworkPasswordSheetModel &model() const { return model_; }
    // The window the sheet is shown on; null when it is not shown.
    QWidget *parentWindow() const;
    QDialog *window() const { return window_; }
    QLineEdit *passwordTextField() const { return passwordTextField_; }
    QCheckBox *showPasswordButton() const { return showPasswordButton_; }
    QPushButton *joinButton() const { return joinButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }
    QLabel *descriptionLabel() const { return descriptionLabel_; }
    // Why the typed or pasted password is refused; hidden while nothing is.
    QLabel *passwordRefusalLabel() const { return passwordRefusalLabel_; }

private:
    void setPasswordVisible(bool visible);
    void refresh();

    TVKNetworkPasswordSheetModel model_;
    CompletionBlock completionBlock_;
    QPointer<QDialog> window_;
    std::unique_ptr<TVKDialogSheet> sheet_;
    QLabel *descriptionLabel_ = nullptr;
    QLabel *passwordRefusalLabel_ = nullptr;
    QLineEdit *passwordTextField_ = nullptr;
    QCheckBox *showPasswordButton_ = nullptr;
    QPushButton *joinButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};

} // namespace pravon
