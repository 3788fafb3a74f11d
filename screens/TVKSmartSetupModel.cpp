/*
 * Supplies the texts of the set-up welcome page and tells when the user may continue. The licence
 * answer is kept by the session; the model holds a flag derived from it and signals its changes.
 * The constructor does not read the session, so refresh() has to run before an earlier acceptance
 * shows.
 */
#include "screens/TVKSmartSetupModel.h"

#include "base/core/TVKObjCFormat.h"
#include "platform/foundation/Bundle.h"

#include <QCoreApplication>

namespace pravon {

namespace {
QString localized(const QString &key) {
    return Bundle::mainBundle().localizedString(key);
}
// A symbolic key whose English text lives in the strings table; the English text stands in until
// the table is installed.
QString symbolic(const QString &key, const QString &english) {
    return Bundle::mainBundle().localizedString(key, english);
}
} // namespace

TVKSmartSetupModel::TVKSmartSetupModel(ITVKSetupSession *session, QObject *parent)
    : QObject(parent), session_(session) {}

QString TVKSmartSetupModel::title() const {
    return TVKObjCFormat(localized(QStringLiteral("Welcome to %@!")), {QCoreApplication::applicationName()});
}

QString TVKSmartSetupModel::details() const {
    return localized(
        QStringLiteral("Power on your device to easily set up, connect, and begin printing with Pravon.\n"
                       "Let's get your QZ printer or scanner ready to use!"));
}

QString TVKSmartSetupModel::agreementsText() const {
    return symbolic(QStringLiteral("I_Have_Read_Agreement_prefix"),
                    QStringLiteral("I have read and accept the ")) +
           symbolic(QStringLiteral("End_User_License_Agreement"),
                    QStringLiteral("End-User License Agreement")) +
           localized(QStringLiteral(" and ")) + localized(QStringLiteral("Privacy Statement")) +
           symbolic(QStringLiteral("I_Have_Read_Agreement_suffix"), QStringLiteral("."));
}

QString TVKSmartSetupModel::continueTitle() const {
    return localized(QStringLiteral("Continue"));
}

bool TVKSmartSetupModel::isLicenseAccepted() const {
    return session_ && session_->isLicenseAccepted();
}

// The flag follows the argument even without a session; nothing is stored then, and the next
// refresh() sets it to false.
void TVKSmartSetupModel::setLicenseAccepted(bool accepted) {
    if (session_)
        session_->setLicenseAccepted(accepted);
    setCanContinue(accepted);
}

void TVKSmartSetupModel::refresh() {
    setCanContinue(isLicenseAccepted());
}

void TVKSmartSetupModel::setCanContinue(bool value) {
    // An unchanged value ends here, so listeners hear of real changes only.
    if (value == canContinue_)
        return;
    canContinue_ = value;
    emit canContinueChanged(value);
}

} // namespace pravon
