#include "screens/setup/model/TVKScanTestPageModel.h"

#include "base/core/TVKLocalized.h"

#include <algorithm>

namespace pravon {

QString TVKScanTestPageModel::screenTitle() {
    return localized(QStringLiteral("Test Your Scanner"));
}

QString TVKScanTestPageModel::screenDescription() {
    return localized(QStringLiteral("Confirm that your scanner is functioning properly."));
}

QString TVKScanTestPageModel::scanButtonTitle() {
    return localized(QStringLiteral("Scan Test Page"));
}

QString TVKScanTestPageModel::explanation() {
    const QString bold = localized(QStringLiteral("<b>%@</b>"), scanButtonTitle());
    return localized(
        QStringLiteral("To perform this optional step, place a single-page document on the scanner "
                       "according to the placement markings, and then click %@. If working properly "
                       "the scanned image will appear in the preview area."),
        bold);
}

QString TVKScanTestPageModel::connectingMessage() {
    return localized(QStringLiteral("Connecting to the scanner..."));
}

QString TVKScanTestPageModel::scanningMessage() {
    return localized(QStringLiteral("Scanning..."));
}

QString TVKScanTestPageModel::warmingUpMessage() {
    return localized(QStringLiteral("The scanner is warming up..."));
}

QString TVKScanTestPageModel::notLoadedMessage() {
    return localized(QStringLiteral("A document is not loaded"));
}

QString TVKScanTestPageModel::notLoadedAdvice() {
    return localized(QStringLiteral("Place an item on the scanner and try again."));
}

QString TVKScanTestPageModel::scannerErrorMessage() {
    return localized(QStringLiteral("The scanner reported an error"));
}

QString TVKScanTestPageModel::communicationErrorMessage() {
    return localized(QStringLiteral("Unable to communicate with the device."));
}

TVKScanTestPageModel::MoreInfo TVKScanTestPageModel::communicationAdvice(quint64 locationType,
                                                                         bool airPrintCapable) {
    QString description;
    if (locationType == 1 && airPrintCapable)
        description =
            localized(QStringLiteral("Check that the USB cable is securely connected to the USB ports on "
                                     "the device and this computer."));
    else if (locationType == 1)
        description = localized(
            QStringLiteral("Check that the USB cable is securely connected to the USB ports on "
                           "the device and this computer. If the device is still not found, disconnect "
                           "the USB cable, wait a few moments, and then re-connect."));
    else
        description = localized(QStringLiteral(
            "Make sure your device is powered on and connected to the network, and then try again."));
    return {communicationErrorMessage(), description};
}

TVKScanTestPageModel::ConnectionLine TVKScanTestPageModel::connectionLine(std::optional<qint64> managerState,
                                                                          bool scannerBusy,
                                                                          quint64 locationType,
                                                                          bool airPrintCapable) {
    ConnectionLine line;
    line.scanEnabled = !scannerBusy;
    if (!managerState)
        return line;
    switch (*managerState) {
    case ScannerInfoUnavailable:
        line.message = communicationErrorMessage();
        line.moreInfo = communicationAdvice(locationType, airPrintCapable);
        line.iconImage = QStringLiteral("WarningIcon");
        line.scanEnabled = false;
        line.errorFieldsHidden = true;
        break;
    case QueueExists:
        line.message = localized(QStringLiteral("The scanner was added successfully."));
        line.iconImage = QStringLiteral("QueueExists");
        break;
    case NoQueue:
        line.message = localized(QStringLiteral("Add this scanner to the system's printer settings."));
        line.iconImage = QStringLiteral("Add_Device");
        line.iconClickable = true;
        break;
    default:
        line.message = localized(QStringLiteral("Connecting to the scanner. Please wait..."));
        line.spinnerShown = true;
        line.scanEnabled = false;
        break;
    }
    return line;
}

std::optional<unsigned> TVKScanTestPageModel::unitForTestScan(const std::vector<unsigned> &availableTypes) {
    for (const unsigned preferred : {0u, 3u})
        if (std::find(availableTypes.begin(), availableTypes.end(), preferred) != availableTypes.end())
            return preferred;
    if (availableTypes.empty())
        return std::nullopt;
    return availableTypes.front();
}

QString TVKScanTestPageModel::credentialsUserName(const QString &loginName) const {
    return lastUserName_.isEmpty() ? loginName : lastUserName_;
}

void TVKScanTestPageModel::rememberCredentials(const QString &userName, const QString &password) {
    lastUserName_ = userName;
    lastPassword_ = password;
}

void TVKScanTestPageModel::managerStateChanged(qint64 state) {
    if (state == QueueExists)
        lastPassword_ = QString();
}

} // namespace pravon
