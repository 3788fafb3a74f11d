#include "screens/setup/model/TVKSmartSetupModel.h"

#include "base/core/TVKLocalized.h"
#include "analytics/usage/ITVKUsageTracker.h"
#include "screens/session/TVKSetupSession.h"

#include <QCoreApplication>

namespace pravon {

TVKSmartSetupModel::TVKSmartSetupModel(TVKModelContext &context, QObject *parent)
    : QObject(parent), context_(context), session_(context.session()) {}

QString TVKSmartSetupModel::title() const {
    return localized(QStringLiteral("Welcome to %@!"), QCoreApplication::applicationName());
}

QString TVKSmartSetupModel::details() const {
    return localized(
        QStringLiteral("Power on your device to easily set up, connect, and begin printing with Pravon.\n"
                       "Let's get your QZ printer or scanner ready to use!"));
}

QString TVKSmartSetupModel::agreementsText() const {
    // Symbolic keys: their English texts stand in until the strings table is installed.
    return localized(TVKTextKey{QStringLiteral("I_Have_Read_Agreement_prefix"), QStringLiteral("I have read and accept the ")}) +
           localized(TVKTextKey{QStringLiteral("End_User_License_Agreement"), QStringLiteral("End-User License Agreement")}) +
           localized(QStringLiteral(" and ")) + localized(QStringLiteral("Privacy Statement")) +
           localized(TVKTextKey{QStringLiteral("I_Have_Read_Agreement_suffix"), QStringLiteral(".")});
}

QString TVKSmartSetupModel::continueTitle() const { return localized(QStringLiteral("Continue")); }

bool TVKSmartSetupModel::isLicenseAccepted() const { return session_.isLicenseAccepted(); }

void TVKSmartSetupModel::setLicenseAccepted(bool accepted) {
    session_.setLicenseAccepted(accepted);
    setCanContinue(accepted);
}

void TVKSmartSetupModel::refresh() { setCanContinue(isLicenseAccepted()); }

void TVKSmartSetupModel::viewDidLoad(const QLocale &locale) {
    if (isLicenseAccepted()) {
        if (ITVKUsageTracker *tracker = context_.usageTracker()) {
            tracker->sendApplicationStartEvent();
            tracker->dispatch();
        }
        return;
    }
    session_.setAppUsageTrackingEnabled(true);
    session_.setDeviceUsageTrackingEnabled(true);
    if (QLocale::territoryToCode(locale.territory()) == QLatin1String("DE")) {
        session_.setAppUsageTrackingEnabled(false);
        session_.setDeviceUsageTrackingEnabled(false);
    }
}

TVKSmartSetupModel::NextStep TVKSmartSetupModel::nextStep() const {
    return canContinue_ ? NextStep::PreparePrinter : NextStep::None;
}

void TVKSmartSetupModel::setCanContinue(bool value) {
    if (value == canContinue_)
        return;
    canContinue_ = value;
    emit canContinueChanged(value);
}

} // namespace pravon
