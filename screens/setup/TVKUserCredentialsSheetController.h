// A sheet in which the user types a user name and a password, in one of three set-ups (see the
// constructors). The sheet only collects the entries and tells its delegate which button was
// pressed (Return is OK, Escape and closing the window are Cancel); it never ends itself. The
// owner shows window() as a sheet of its window (TVKMainWindowSheets::com_qz_tarvik_beginSheet
// with no completion), reads login(), password() and representedObject() in the delegate
// methods, ends the sheet (com_qz_tarvik_endSheet) and clears the delegate. A challenge the sheet
// carries is completed or cancelled by the owner, never by the sheet. The password is never
// logged and is held only as long as the owner keeps the sheet.
//
// Its values are TVKUserCredentialsSheetModel; its window comes from UserCredentialsSheet.ui.
// Main thread only; owns its window (a dialog) and model; the delegate is not owned.
#pragma once

#include "screens/setup/TVKUserCredentialsSheetControllerDelegate.h"
#include "screens/setup/model/TVKUserCredentialsSheetModel.h"

#include <QObject>
#include <QPointer>
#include <any>
#include <memory>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QWidget;

namespace pravon {

class TVKUserCredentialsSheetController : public QObject {
    Q_OBJECT
public:
    // The space below the password field when the "Show password" check box is not offered.
    static constexpr int HiddenShowPasswordSpacing = 20;

    // Loads the window; the entries start as given, or empty.
    TVKUserCredentialsSheetController(TVKUserCredentialsSheetModel model, std::any representedObject);
    ~TVKUserCredentialsSheetController() override;

    // Changing the local print server's queues (the connect screen, the scan test).
    static std::unique_ptr<TVKUserCredentialsSheetController>
    controllerForPrintQueuesManaging(const QString &login, const QString &password, bool administrator);
    // A device that asks for credentials over Vesk; `actionName` titles OK ("OK" when empty).
    static std::unique_ptr<TVKUserCredentialsSheetController>
    controllerForVeskAuthentication(const QString &login, std::any challenge, const QString &actionName = {});
    // A setup-task plug-in that asks for the printer's credentials during web setup.
    static std::unique_ptr<TVKUserCredentialsSheetController>
    controllerForNimboAuthentication(const QString &login, const QString &localizedDescription,
                                     std::any challenge);

    QDialog *window() const;
    TVKUserCredentialsSheetControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKUserCredentialsSheetControllerDelegate *delegate) { delegate_ = delegate; }

    QString login() const { return model_.login(); }
    void setLogin(const QString &login);
    QString password() const { return model_.handOverPassword(); }
    void setPassword(const QString &password);
    // What the sheet was made for (an authentication challenge), or empty.
    const std::any &representedObject() const { return representedObject_; }
    const TVKUserCredentialsSheetModel &model() const { return model_; }
    bool isPasswordVisible() const { return model_.isPasswordVisible(); }
    void setPasswordVisible(bool visible);

    // The button actions: they tell the delegate, nothing more.
    void onOK();
    void onCancel();

    QLabel *iconImageView() const { return iconImageView_; }
    QLineEdit *loginTextField() const { return loginTextField_; }
    QLineEdit *passwordTextField() const { return passwordTextField_; }
    QCheckBox *showPasswordButton() const { return showPasswordButton_; }
    QPushButton *OKButton() const { return OKButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }
    QLabel *informativeTextLabel() const { return informativeTextLabel_; }
    // The field that gets the focus when the window is shown.
    QWidget *initialFirstResponder() const;
    // The space below the password field.
    int sheetHeightControllingSpacing() const;

private:
    void awakeFromNib();

    class Window;
    TVKUserCredentialsSheetModel model_;
    std::any representedObject_;
    TVKUserCredentialsSheetControllerDelegate *delegate_ = nullptr;
    QPointer<Window> window_;
    QLabel *iconImageView_ = nullptr;
    QLabel *informativeTextLabel_ = nullptr;
    QLineEdit *loginTextField_ = nullptr;
    QLineEdit *passwordTextField_ = nullptr;
    QCheckBox *showPasswordButton_ = nullptr;
    QPushButton *OKButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QSpacerItem *sheetHeightControllingSpacer_ = nullptr;
};

} // namespace pravon
