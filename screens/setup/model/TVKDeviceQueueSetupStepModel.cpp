#include "screens/setup/model/TVKDeviceQueueSetupStepModel.h"

#include "base/core/TVKLocalized.h"
#include "base/core/TVKSystemVersionHelper.h"

namespace pravon {

QString TVKDeviceQueueSetupStepModel::stepTitle() const {
    return localized(QStringLiteral("Add and Verify"));
}

QString TVKDeviceQueueSetupStepModel::addDeviceButtonTitle() const {
    if (isRetryOffered())
        return localized(QStringLiteral("Retry"));
    return queueMatchResult_ == MatchNeedsUpdate ? localized(QStringLiteral("Update..."))
                                                 : localized(QStringLiteral("Add Device..."));
}

QString TVKDeviceQueueSetupStepModel::contineAnywayButtonTitle() const {
    return localized(QStringLiteral("Use the Current Driver"));
}

QString TVKDeviceQueueSetupStepModel::switchToQZDriverButtonTitle() const {
    return localized(QStringLiteral("Switch to the QZ Driver"));
}

QString TVKDeviceQueueSetupStepModel::stepDescription() const {
    if (isRetryOffered())
        return queueSearchFailure_;
    if (queueMatchResult_ == MatchNeedsUpdate)
        return localized(QStringLiteral("Print queue for your device needs to be updated."));
    if (driverOrigin_ == AirPrintDriver)
        return localized(
            QStringLiteral("A driverless printer driver is assigned to your printer. This driver "
                           "provides basic features and is "
                           "supported for use with your printer. However, to ensure access to "
                           "all of the features of your printer "
                           "it is recommended that you use the QZ printer driver."));
    if (driverOrigin_ == GenericDriver)
        return localized(QStringLiteral("A generic printer driver is assigned to your printer. This driver "
                                        "provides basic features and is "
                                        "supported for use with your printer. However, to ensure access to "
                                        "all of the features of your printer "
                                        "it is recommended that you use the QZ printer driver."));
    return localized(QStringLiteral("Add this device to the system's printer settings."));
}

TVKDeviceQueueSetupStepModel::Controls TVKDeviceQueueSetupStepModel::controls() const {
    Controls controls;
    const bool offerDriverChoice = !isRetryOffered() && queueMatchResult_ != MatchNeedsUpdate &&
                                   (driverOrigin_ == GenericDriver || driverOrigin_ == AirPrintDriver);
    controls.addDeviceButtonVisible = !offerDriverChoice;
    controls.switchToQZDriverButtonVisible = offerDriverChoice;
    controls.useCurrentDriverButtonVisible = offerDriverChoice;
    controls.stepDescription = stepDescription();
    controls.addDeviceButtonTitle = addDeviceButtonTitle();
    return controls;
}

} // namespace pravon
