#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "ipp/IPPMessage.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "printqueues/sessions/TVKDeviceQueueCreationCUPSSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalCUPSSession.h"

#include <QTimer>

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

bool TVKConnectToDeviceModel::offersScanTest(quint64 locationType, bool deviceScans,
                                             std::optional<bool> scanReported, int queueType,
                                             bool airScanSupported) {
    if (locationType == 16 || locationType == 8)
        return false;
    const bool scans = deviceScans || scanReported.value_or(false);
    return scans && (queueType != 1 || airScanSupported);
}

int TVKConnectToDeviceModel::queueType(bool sharedNetworkPrinter, bool makersSoftwareInstalled,
                                       bool usbPrintServer) {
    if (sharedNetworkPrinter)
        return 3;
    if (makersSoftwareInstalled || usbPrintServer)
        return 0;
    return 1;
}

int TVKConnectToDeviceModel::switchQueueType(int screenQueueType) {
    return screenQueueType == 3 ? 3 : 0;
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
        return userRequestedNewQueue ? QStringLiteral("QZPrintQueueDidCreate")
                                     : QStringLiteral("QZPrintQueueDidAccept");
    return userRequestedNewQueue ? QStringLiteral("NonQZPrintQueueDidCreate")
                                 : QStringLiteral("NonQZPrintQueueDidAccept");
}

TVKConnectToDeviceModel::CreationAlert
TVKConnectToDeviceModel::creationFailureAlert(const Error &processorError) {
    if (processorError.domain != TVKDeviceQueueProcessor::ErrorDomain)
        return CreationAlert::None;
    if (processorError.code == TVKDeviceQueueProcessor::NoUsablePPD)
        return CreationAlert::SoftwareInstalledImproper;
    // The server still refused after the credentials asked for (the IPP layer gives up after a
    // few wrong ones): the name or password, not the cables, is what is wrong. The cause may lie
    // a few errors deep (processor, creator, session, connection).
    std::optional<Error> cause = processorError.underlyingError();
    for (int depth = 0; cause && depth < 8; ++depth, cause = cause->underlyingError()) {
        const bool httpUnauthorized =
            cause->domain == IPPConnectionHandler::HTTPErrorDomain && cause->code == 401;
        const bool ippNotAuthorized = cause->code == IPPStatusCode::ClientErrorNotAuthorized &&
                                      (cause->domain == IPPMessage::ErrorDomain ||
                                       cause->domain == TVKDeviceQueueCreationCUPSSession::ErrorDomain ||
                                       cause->domain == TVKPrintQueueRemovalCUPSSession::ErrorDomain);
        if (httpUnauthorized || ippNotAuthorized)
            return CreationAlert::CredentialsNotAccepted;
    }
    return CreationAlert::ProblemsWithConnection;
}

TVKConnectToDeviceModel::AlertText TVKConnectToDeviceModel::alertText(CreationAlert alert) {
    switch (alert) {
    case CreationAlert::None:
        break;
    case CreationAlert::ProblemsWithConnection:
        return {localized(QStringLiteral("Unable to communicate with the device.")),
                localized(
                    QStringLiteral("Make sure all device cables are securely connected, or that the wireless "
                                   "connection is working properly, and then try again."))};
    case CreationAlert::SoftwareInstalledImproper:
        return {
            localized(QStringLiteral("Cannot configure the device software.")),
            localized(QStringLiteral("Go back to the previous step and try to install the software again."))};
    case CreationAlert::CredentialsNotAccepted:
        return {
            localized(QStringLiteral("The administrator name or password was not accepted.")),
            localized(QStringLiteral("Enter the name and password of an administrator of this computer, and "
                                     "then try again."))};
    }
    return {};
}

QString TVKConnectToDeviceModel::queueSearchFailureMessage(const Error &error) {
    QString reason;
    if (error.domain == IPPConnectionHandler::HTTPErrorDomain && error.code == 401)
        reason =
            localized(QStringLiteral("The printing service of this computer asks for a name and password to "
                                     "list its print queues."));
    else if (error.domain == IPPConnectionHandler::HTTPErrorDomain && error.code == 403)
        reason =
            localized(QStringLiteral("The printing service of this computer does not allow its print queues "
                                     "to be listed."));
    else {
        QString detail = error.localizedDescription();
        if (detail.isEmpty())
            detail = error.toString();
        reason = localized(QStringLiteral(
                               "The printing service of this computer does not answer (%1). Make sure it "
                               "is running."))
                     .arg(detail);
    }
    return localized(QStringLiteral("Unable to read the print queues of this computer.")) +
           QLatin1Char('\n') + reason + QLatin1Char(' ') + localized(QStringLiteral("Then click Retry."));
}

TVKConnectToDeviceModel::~TVKConnectToDeviceModel() {
    if (processor_) {
        processor_->setDelegate(nullptr);
        processor_->stop();
    }
    if (connectionManager_) {
        connectionManager_->setDelegate(nullptr);
        connectionManager_->stop();
    }
}

void TVKConnectToDeviceModel::setConnectionManager(std::shared_ptr<TVKDeviceConnectionManager> manager) {
    if (connectionManager_ == manager)
        return;
    stopQueueSearch();
    connectionManager_ = std::move(manager);
}

void TVKConnectToDeviceModel::runQueueSearch() {
    if (!connectionManager_)
        return;
    searchState_ = QueueSearchState::Searching;
    searchFailure_.clear();
    connectionManager_->setDelegate(this);
    connectionManager_->run();
}

void TVKConnectToDeviceModel::stopQueueSearch() {
    searchState_ = QueueSearchState::Idle;
    searchFailure_.clear();
    if (!connectionManager_)
        return;
    connectionManager_->setDelegate(nullptr);
    connectionManager_->stop();
}

void TVKConnectToDeviceModel::retryQueueSearch() {
    if (!connectionManager_ || !connectionManager_->isRunning()) {
        runQueueSearch();
        return;
    }
    searchState_ = QueueSearchState::Searching;
    searchFailure_.clear();
    // Starting over forgets the target, so the first good poll reports what it finds.
    if (const auto &searcher = connectionManager_->queueSearcher()) {
        searcher->stopTracking();
        searcher->startTracking();
    }
}

void TVKConnectToDeviceModel::deviceConnectionManagerDidUpdateQueueSearchResult(
    TVKDeviceConnectionManager &) {
    searchState_ = QueueSearchState::Answered;
    searchFailure_.clear();
    if (listener_)
        listener_->connectModelDidUpdateQueueSearchResult(*this);
}

void TVKConnectToDeviceModel::deviceConnectionManagerDidResolveScanCapabilities(
    TVKDeviceConnectionManager &) {
    if (listener_)
        listener_->connectModelDidResolveScanCapabilities(*this);
}

void TVKConnectToDeviceModel::deviceConnectionManagerDidFailToReadQueues(TVKDeviceConnectionManager &,
                                                                         const Error &error) {
    // The searcher polls on; the user hears once, until Retry or a good answer.
    if (searchState_ == QueueSearchState::Unreadable)
        return;
    TVKLog(LogLevel::Error, "[TVKConnectToDeviceModel] - The print queues cannot be read: %@",
           error.toString());
    searchState_ = QueueSearchState::Unreadable;
    searchFailure_ = queueSearchFailureMessage(error);
    if (listener_)
        listener_->connectModelQueueSearchDidFail(*this);
}

void TVKConnectToDeviceModel::startQueueCreation(int queueType, const QStringList &queuesToRemove,
                                                 std::optional<bool> scanSupported) {
    if (processor_)
        return;
    if (connectionManager_ && connectionManager_->queueSearcher())
        connectionManager_->queueSearcher()->stopTracking();
    processor_ = makeProcessor_ ? makeProcessor_(queueType, queuesToRemove) : nullptr;
    if (!processor_) {
        // No way to make queues in this program: the same as a creation that failed to reach the
        // device.
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceModel] - No queue processor");
        cancelQueueCreation();
        if (listener_)
            listener_->connectModelCreationDidFinish(*this, false,
                                                     int(CreationAlert::ProblemsWithConnection));
        return;
    }
    processor_->setScanIsSupported(scanSupported);
    processor_->setDelegate(this);
    processor_->start();
}

void TVKConnectToDeviceModel::cancelQueueCreation() {
    if (processor_) {
        // Released once the run loop is back in control: this may run inside the processor's
        // own report.
        std::shared_ptr<TVKDeviceQueueProcessor> processor = std::move(processor_);
        processor_.reset();
        processor->stop();
        processor->setDelegate(nullptr);
        QTimer::singleShot(0, [processor] {});
    }
    if (connectionManager_ && connectionManager_->isRunning() && connectionManager_->queueSearcher())
        connectionManager_->queueSearcher()->startTracking();
}

void TVKConnectToDeviceModel::continueCreation(const QString &login, const QString &password) {
    if (processor_)
        processor_->continueWithUsername(login, password);
}

QString TVKConnectToDeviceModel::creationProgressMessage() const {
    return processor_ ? progressMessage(processor_->progressState()) : QString();
}

void TVKConnectToDeviceModel::deviceQueueProcessorDidChangeProgressState(TVKDeviceQueueProcessor &) {
    if (listener_)
        listener_->connectModelCreationDidChangeProgress(*this);
}

void TVKConnectToDeviceModel::deviceQueueProcessorDidReceiveAuthenticationChallenge(
    TVKDeviceQueueProcessor &) {
    if (listener_)
        listener_->connectModelCreationNeedsCredentials(*this);
}

void TVKConnectToDeviceModel::deviceQueueProcessorDidFinishWithError(
    TVKDeviceQueueProcessor &, const std::optional<Error> &error, const std::optional<Error> &faxQueueError) {
    if (faxQueueError)
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - Fax queue creation did finish with error: %@",
               faxQueueError->toString());
    // The outcome is logged at the same level either way; a success names no error.
    if (error)
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - Queue creation did finish with error: %@",
               error->toString());
    else
        TVKLog(LogLevel::Error, "[TVKConnectToDeviceController] - Queue creation did finish");
    const CreationAlert alert = error ? creationFailureAlert(*error) : CreationAlert::None;
    cancelQueueCreation();
    if (listener_)
        listener_->connectModelCreationDidFinish(*this, !error, int(alert));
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
