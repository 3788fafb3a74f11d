// The credentials sheet's values, without widgets: the user name and password entries, the texts
// of the sheet and the three set-ups its owners use (changing the local print server's queues,
// a device asking over Vesk, a setup-task plug-in asking during web setup). The password is held
// only as long as the sheet's owner keeps the model, never logged or stored: the one the sheet
// hands on becomes a secret of the run's log (LogSecrets), with the login as its identity.
// Main thread only; owns nothing.
#pragma once

#include <QString>

namespace pravon {

class TVKUserCredentialsSheetModel {
public:
    struct Values {
        QString login;
        QString password;
        bool resetLogin = false;
        bool resetPassword = false;
        bool focusOnLogin = false;
        QString informativeText;
        QString OKButtonTitle;
        QString cancelButtonTitle;
        QString loginLabelTitle;
        bool canPasswordBeVisible = false;
        // The sheet goes on only with an account name (blanks alone are none).
        bool loginRequired = false;
    };

    explicit TVKUserCredentialsSheetModel(Values values);

    // Changing the local print server's queues. An administrator types the password of the
    // current account; anyone else types an administrator's name and password (both fields start
    // empty). `applicationName` fills the explanation.
    static TVKUserCredentialsSheetModel forPrintQueuesManaging(const QString &login, const QString &password,
                                                               bool administrator,
                                                               const QString &applicationName);
    // A device that asks for credentials over Vesk; `actionName` titles the OK button ("OK" when
    // empty).
    static TVKUserCredentialsSheetModel forVeskAuthentication(const QString &login,
                                                              const QString &actionName);
    // A setup-task plug-in asking for the printer's credentials, with its own explanation.
    static TVKUserCredentialsSheetModel forNimboAuthentication(const QString &login,
                                                               const QString &localizedDescription);

    const QString &login() const { return login_; }
    void setLogin(const QString &login) { login_ = login; }
    const QString &password() const { return password_; }
    void setPassword(const QString &password) { password_ = password; }
    // The password as the sheet hands it to its owner; from now on the run's log never writes it,
    // nor the Basic credentials of the login and it.
    QString handOverPassword() const;
    bool resetLogin() const { return values_.resetLogin; }
    bool resetPassword() const { return values_.resetPassword; }
    bool focusOnLogin() const { return values_.focusOnLogin; }
    const QString &informativeText() const { return values_.informativeText; }
    const QString &OKButtonTitle() const { return values_.OKButtonTitle; }
    const QString &cancelButtonTitle() const { return values_.cancelButtonTitle; }
    const QString &loginLabelTitle() const { return values_.loginLabelTitle; }
    static QString passwordLabelTitle();
    static QString showPasswordButtonTitle();
    bool canPasswordBeVisible() const { return values_.canPasswordBeVisible; }
    bool isPasswordVisible() const { return passwordVisible_; }
    void setPasswordVisible(bool visible) { passwordVisible_ = visible && values_.canPasswordBeVisible; }

    // Whether the entries can be handed on: an account name where one is required. The print
    // server refuses an empty one; the sheet says so by its OK button being off.
    bool canSubmit() const { return !values_.loginRequired || !login_.trimmed().isEmpty(); }

    // The sheet's window was loaded: the fields the set-up resets become empty.
    void windowDidLoad();

private:
    Values values_;
    QString login_;
    QString password_;
    bool passwordVisible_ = false;
};

} // namespace pravon
