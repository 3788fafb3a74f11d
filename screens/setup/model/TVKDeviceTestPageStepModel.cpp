#include "screens/setup/model/TVKDeviceTestPageStepModel.h"

#include "base/core/TVKLocalized.h"

namespace pravon {

namespace {

QString bold(const QString &text) {
    return localized(QStringLiteral("<b>%@</b>"), text);
}

} // namespace

QString TVKDeviceTestPageStepModel::stepTitle() {
    return localized(QStringLiteral("Test Page"));
}

QString TVKDeviceTestPageStepModel::printButtonTitle() {
    return localized(QStringLiteral("Print Test Page"));
}

QString TVKDeviceTestPageStepModel::scanButtonTitle() {
    return localized(QStringLiteral("Scan Test Page"));
}

QString TVKDeviceTestPageStepModel::printSegmentLabel() {
    return localized(QStringLiteral("Print"));
}

QString TVKDeviceTestPageStepModel::scanSegmentLabel() {
    return localized(QStringLiteral("Scan"));
}

QString TVKDeviceTestPageStepModel::jobTitle() {
    return localized(QStringLiteral("Test Page"));
}

QString TVKDeviceTestPageStepModel::printExplanation(const QString &paperName) {
    if (paperName.isEmpty())
        return localized(
            QStringLiteral("To ascertain that the printer has been successfully configured, ensure there "
                           "is paper in the printer's paper tray, and then click %@."),
            bold(printButtonTitle()));
    // The paper's name comes from the print server (the device's or its driver's own text) and
    // goes into rich text: escaped, so that it shows as itself.
    return localized(
        QStringLiteral("To perform this optional step, place a sheet of %@ paper in the printer's paper "
                       "tray, and then click %@."),
        paperName.toHtmlEscaped(), bold(printButtonTitle()));
}

QString TVKDeviceTestPageStepModel::scanExplanation() {
    return localized(
        QStringLiteral("To perform this optional step, place a single-page document on the scanner "
                       "according to the placement markings, and then click %@. If working properly "
                       "the scanned image will appear in the preview area."),
        bold(scanButtonTitle()));
}

QString TVKDeviceTestPageStepModel::connectingMessage() {
    return localized(QStringLiteral("Connecting to the scanner..."));
}

QString TVKDeviceTestPageStepModel::scanningMessage() {
    return localized(QStringLiteral("Scanning..."));
}

QString TVKDeviceTestPageStepModel::warmingUpMessage() {
    return localized(QStringLiteral("The scanner is warming up..."));
}

TVKDeviceTestPageStepModel::MoreInfo TVKDeviceTestPageStepModel::scannerNotReachable(quint64 locationType,
                                                                                     bool airPrintCapable) {
    const QString title = localized(QStringLiteral("Unable to communicate with the device."));
    if (locationType == 1 && airPrintCapable)
        return {title,
                localized(QStringLiteral("Check that the USB cable is securely connected to the USB ports on "
                                         "the device and this computer."))};
    if (locationType == 1)
        return {title, localized(QStringLiteral(
                           "Check that the USB cable is securely connected to the USB ports on "
                           "the device and this computer. If still not working, turn your device "
                           "off, wait a few moments, and turn it on again."))};
    return {title,
            localized(QStringLiteral(
                "Make sure your device is powered on and connected to the network, and then try again."))};
}

TVKDeviceTestPageStepModel::MoreInfo TVKDeviceTestPageStepModel::noDocument() {
    return {localized(QStringLiteral("A document is not loaded")),
            localized(QStringLiteral("Place an item on the scanner and try again."))};
}

TVKDeviceTestPageStepModel::MoreInfo TVKDeviceTestPageStepModel::scannerError(const QString &description) {
    return {localized(QStringLiteral("The scanner reported an error")), description};
}

QString TVKDeviceTestPageStepModel::printingMessage() {
    return localized(QStringLiteral("Printing the test page..."));
}

QString TVKDeviceTestPageStepModel::printedMessage() {
    return localized(QStringLiteral("The test page was printed."));
}

void TVKDeviceTestPageStepModel::notePrintStarted() {
    printState_ = PrintState::Printing;
    printReason_.clear();
}

void TVKDeviceTestPageStepModel::notePrintFinished(const Result<TVKTestPageJobReport> &result) {
    if (!result.ok()) {
        printState_ = PrintState::Failed;
        printReason_ = result.error().localizedDescription();
        return;
    }
    const TVKTestPageJobReport &report = result.value();
    printReason_ = report.reason;
    switch (report.outcome) {
    case TVKTestPageJobReport::Printed:
        printState_ = PrintState::Printed;
        pagePrinted_ = true;
        break;
    case TVKTestPageJobReport::Failed:
        printState_ = PrintState::Failed;
        break;
    case TVKTestPageJobReport::NotYetPrinted:
        printState_ = PrintState::NotYetPrinted;
        break;
    }
}

TVKDeviceTestPageStepModel::PrintPane TVKDeviceTestPageStepModel::printPane() const {
    PrintPane pane;
    switch (printState_) {
    case PrintState::Idle:
        break;
    case PrintState::Printing:
        pane.kind = PrintPane::Progress;
        pane.text = printingMessage();
        break;
    case PrintState::Printed:
        pane.kind = PrintPane::Status;
        pane.text = printedMessage();
        break;
    case PrintState::NotYetPrinted:
        pane.kind = PrintPane::Warning;
        pane.info.title = localized(QStringLiteral("The page is not printed yet."));
        // Sent, not yet printed: what the server says of the job, else what to look at.
        pane.info.description =
            localized(QStringLiteral("The test page was sent, but the printer has not printed it yet.")) +
            QLatin1Char(' ') +
            (printReason_.isEmpty()
                 ? localized(QStringLiteral(
                       "Make sure the printer is turned on and connected, and that it has paper."))
                 : printReason_);
        pane.text = pane.info.title;
        break;
    case PrintState::Failed:
        pane.kind = PrintPane::Warning;
        pane.info.title = localized(QStringLiteral("The test page was not printed."));
        pane.info.description =
            printReason_.isEmpty()
                ? localized(
                      QStringLiteral("Make sure the printer is turned on and connected, and then try again."))
                : printReason_;
        pane.text = pane.info.title;
        break;
    }
    return pane;
}

unsigned TVKDeviceTestPageStepModel::headerProgressState() const {
    if ((supportPrint_ && !pagePrinted_) || (supportScan_ && !pageScanned_))
        return 0;
    return 2;
}

} // namespace pravon
