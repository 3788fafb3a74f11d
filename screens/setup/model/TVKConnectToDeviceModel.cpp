#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include "base/core/TVKLocalized.h"

namespace pravon {

QString TVKConnectToDeviceModel::screenTitle(bool devicePrints) {
    return devicePrints ? localized(QStringLiteral("Add and Verify Your Device"))
                        : localized(QStringLiteral("Enable Scanning"));
}

QString TVKConnectToDeviceModel::screenDescription(bool devicePrints) {
    return devicePrints ? localized(QStringLiteral("Follow these steps to prepare the device for work."))
                        : localized(QStringLiteral("Follow these steps to prepare for scanning."));
}

QString TVKConnectToDeviceModel::testPageTitle(bool hasSetupManagerOrNextScreen) {
    return hasSetupManagerOrNextScreen ? localized(QStringLiteral("Printing is enabled"))
                                       : localized(QStringLiteral("Your QZ product setup is complete"));
}

bool TVKConnectToDeviceModel::offersScanTest(quint64 locationType, bool deviceScans, std::optional<bool> scanReported,
                                             int queueType, bool airScanSupported) {
    if (locationType == 16 || locationType == 8)
        return false;
    const bool scans = deviceScans || scanReported.value_or(false);
    return scans && (queueType != 1 || airScanSupported);
}

int TVKConnectToDeviceModel::queueType(bool sharedNetworkPrinter, bool makersSoftwareInstalled, bool usbPrintServer) {
    if (sharedNetworkPrinter)
        return 3;
    if (makersSoftwareInstalled || usbPrintServer)
        return 0;
    return 1;
}

QString TVKConnectToDeviceModel::progressMessage(qint64 processorState) {
    if (processorState == 0)
        return {};
    if (processorState & 0x20)
        return localized(QStringLiteral("Gathering device information..."));
    if (processorState & 0x80)
        return localized(QStringLiteral("Creating the printer queue..."));
    return localized(QStringLiteral("Setting up the device..."));
}

QString TVKConnectToDeviceModel::queueUsageAction(unsigned driverOrigin, bool userRequestedNewQueue) {
    if (driverOrigin == 3)
        return userRequestedNewQueue ? QStringLiteral("QZPrintQueueDidCreate") : QStringLiteral("QZPrintQueueDidAccept");
    return userRequestedNewQueue ? QStringLiteral("NonQZPrintQueueDidCreate") : QStringLiteral("NonQZPrintQueueDidAccept");
}

TVKConnectToDeviceModel::Verdict TVKConnectToDeviceModel::judge(const QueueFacts &facts) const {
    Verdict verdict;
    bool acceptedKind = true;
    bool driverWanted = true;
    bool needsUpdate = false;
    if (facts.devicePrints) {
        acceptedKind = facts.airPrintOrGenericSharedQueue;
        driverWanted = facts.driverOrigin == 3 || (facts.useAirPrintDriver && facts.driverOrigin == 2);
        needsUpdate = facts.matchResult == 3;
    }
    verdict.offerScanTest = facts.scanCapability == 1 && facts.queueNamesScanner &&
                            (!facts.useAirPrintDriver || facts.airScanSupported);
    if (!acceptedKind && !driverWanted &&
        (facts.printerURI.isEmpty() || !isPrinterAlreadyWarned(facts.printerURI)))
        return verdict;
    verdict.judgement = needsUpdate ? Judgement::ReloadQueueStep : Judgement::AcceptQueue;
    return verdict;
}

QSet<QString> &TVKConnectToDeviceModel::alreadyWarnedPrintersURLs() {
    static QSet<QString> urls;
    return urls;
}

void TVKConnectToDeviceModel::markPrinterAsAlreadyWarned(const QString &printerURI) {
    if (!printerURI.isEmpty())
        alreadyWarnedPrintersURLs().insert(printerURI);
}

bool TVKConnectToDeviceModel::isPrinterAlreadyWarned(const QString &printerURI) const {
    return alreadyWarnedPrintersURLs().contains(printerURI);
}

} // namespace pravon
