/*
 * Prepares a credentials sheet for one of three situations and holds what the user types. Each
 * factory fills a Values and gives it to the constructor, which separates the two entries from the
 * fixed settings. The reset flags act only in windowDidLoad, so that call has to come before the
 * user types, or it would wipe the typing. The password should leave through handOverPassword,
 * because the plain getter does not register it with the log.
 */
#include "screens/setup/model/TVKUserCredentialsSheetModel.h"

#include "base/core/TVKLocalized.h"
#include "platform/foundation/LogSecrets.h"

namespace pravon {

// login_ and password_ are copied from values_, not from the parameter, which has been moved from
// by then. This relies on values_ being declared before them.
TVKUserCredentialsSheetModel::TVKUserCredentialsSheetModel(Values values)
    : values_(std::move(values)), login_(values_.login), password_(values_.password) {
    // The entries live in login_ and password_ only.
    values_.login.clear();
    values_.password.clear();
}

TVKUserCredentialsSheetModel
TVKUserCredentialsSheetModel::forPrintQueuesManaging(const QString &login, const QString &password,
                                                     bool administrator, const QString &applicationName) {
    Values values;
    values.login = login;
    values.password = password;
    // Without administrator rights the given entries stay in the model until windowDidLoad clears
    // both; canSubmit then stays false until a name is typed.
    values.resetLogin = !administrator;
    values.resetPassword = !administrator;
    values.focusOnLogin = !administrator;
    values.informativeText =
        administrator
            ? localized(QStringLiteral("%1$@ is trying to change your print settings. Type your password to "
                                       "allow this."),
                        applicationName)
            : localized(QStringLiteral("%1$@ is trying to change your print settings. Type an "
                                       "administrator's name and password to allow this."),
                        applicationName);
    values.OKButtonTitle = localized(QStringLiteral("Continue"));
    values.cancelButtonTitle = localized(QStringLiteral("Cancel"));
    values.loginLabelTitle = localized(QStringLiteral("Account name:"));
    // Makes setPasswordVisible(true) have no effect on this sheet.
    values.canPasswordBeVisible = false;
    values.loginRequired = true;
    return TVKUserCredentialsSheetModel(std::move(values));
}

TVKUserCredentialsSheetModel TVKUserCredentialsSheetModel::forVeskAuthentication(const QString &login,
                                                                                 const QString &actionName) {
    Values values;
    values.login = login;
    values.resetLogin = false;
    values.resetPassword = true;
    // A known login puts the focus on the password instead. loginRequired keeps its default of
    // false, so canSubmit is true even with an empty name.
    values.focusOnLogin = login.isEmpty();
    values.informativeText =
        localized(QStringLiteral("The user name and password assigned to this device by your "
                                 "administrator are required to perform this task."));
    values.OKButtonTitle = actionName.isEmpty() ? localized(QStringLiteral("OK")) : actionName;
    values.cancelButtonTitle = localized(QStringLiteral("Cancel"));
    values.loginLabelTitle = localized(QStringLiteral("Username:"));
    values.canPasswordBeVisible = true;
    return TVKUserCredentialsSheetModel(std::move(values));
}

TVKUserCredentialsSheetModel
TVKUserCredentialsSheetModel::forNimboAuthentication(const QString &login,
                                                     const QString &localizedDescription) {
    Values values;
    values.login = login;
    values.resetLogin = false;
    values.resetPassword = true;
    values.focusOnLogin = login.isEmpty();
    // Shown as given, so the caller has to pass text that is already translated.
    values.informativeText = localizedDescription;
    values.OKButtonTitle = localized(QStringLiteral("OK"));
    values.cancelButtonTitle = localized(QStringLiteral("Skip"));
    values.loginLabelTitle = localized(QStringLiteral("Username:"));
    values.canPasswordBeVisible = true;
    return TVKUserCredentialsSheetModel(std::move(values));
}

// Registration comes before the return, so the log knows the secret before the owner can write it.
// The login is taken as it is now, so call this after both entries are final.
QString TVKUserCredentialsSheetModel::handOverPassword() const {
    LogSecrets::registerSecret(password_, login_);
    return password_;
}

QString TVKUserCredentialsSheetModel::passwordLabelTitle() {
    return localized(QStringLiteral("Password:"));
}

QString TVKUserCredentialsSheetModel::showPasswordButtonTitle() {
    return localized(QStringLiteral("Show password"));
}

void TVKUserCredentialsSheetModel::windowDidLoad() {
    if (values_.resetLogin)
        login_.clear();
    if (values_.resetPassword)
        password_.clear();
}

} // namespace pravon
