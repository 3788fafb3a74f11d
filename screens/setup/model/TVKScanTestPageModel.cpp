/*
 * Drives the scan test screen by joining two sources: a scan run that finds the scanner and scans,
 * and a queue manager that adds the scanner to the system. The scanner the run finds is handed to
 * the manager; the manager's state and the run's busy flag together decide the connection line and
 * whether scanning is allowed. The calls are meant to come as setDevice(), appearing(),
 * appeared(), disappearing(), disappeared(). Missing devices and managers are tolerated
 * throughout, and changed() tells the view to read the values again.
 */
#include "screens/setup/model/TVKScanTestPageModel.h"

#include "screens/context/TVKModelContext.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "discovery/connection/TVKICDeviceInfo.h"
#include "discovery/printer/ITVKPrinter.h"
#include "printqueues/scannerqueue/TVKAdvancedSettingsManager.h"

#include <algorithm>

namespace pravon {

// The manager's delegate: passes its reports on to the model.
class TVKAdvancedSettingsManagerDelegateAdapter : public TVKAdvancedSettingsManagerDelegate {
public:
    // The model owns this adapter through managerDelegate_, so the reference stays valid as long
    // as the adapter exists.
    explicit TVKAdvancedSettingsManagerDelegateAdapter(TVKScanTestPageModel &model) : model_(model) {}
    void advancedSettingsManagerDidReceiveAuthenticationChallenge(TVKAdvancedSettingsManager &) override {
        model_.managerNeedsCredentials();
    }
    void advancedSettingsManagerDidChangeProgressState(TVKAdvancedSettingsManager &) override {
        model_.managerChangedState();
    }

private:
    TVKScanTestPageModel &model_;
};

TVKScanTestPageModel::TVKScanTestPageModel(QObject *parent)
    : QObject(parent), managerDelegate_(std::make_unique<TVKAdvancedSettingsManagerDelegateAdapter>(*this)) {
    connect(&scanRun_, &TVKScanTestRun::changed, this, &TVKScanTestPageModel::changed);
    // The lambda looks up manager_ when the signal arrives, so the connection made here also
    // serves a manager set later by setDevice(). An empty scanner is passed on too, which lets the
    // manager learn that the scanner is gone.
    connect(&scanRun_, &TVKScanTestRun::scannerChanged, this,
            [this](const std::optional<ScannerDevice> &scanner) {
                if (manager_)
                    manager_->setScannerInfo(TVKICDeviceInfo::infoWithICDevice(scanner));
            });
    connect(&scanRun_, &TVKScanTestRun::scanCompleted, this, &TVKScanTestPageModel::scanCompleted);
}

TVKScanTestPageModel::~TVKScanTestPageModel() {
    // scanRun_ is a member and is destroyed after this body, so it is disconnected first: a signal
    // sent during its own teardown must not reach a model that is partly gone.
    scanRun_.disconnect(this);
    if (manager_) {
        // The manager is shared and may outlive the model. Its delegate is cleared before stop(),
        // so that a report made while stopping does not call into a model being destroyed.
        manager_->setDelegate(nullptr);
        manager_->stop();
    }
}

void TVKScanTestPageModel::setDevice(std::shared_ptr<ITVKPrinter> device, const TVKModelContext &context) {
    // The manager has to be made before the next line moves the device away.
    auto manager = context.makeScannerQueueManager(device);
    setDevice(std::move(device), std::move(manager), context.usageTracker());
}

void TVKScanTestPageModel::setDevice(std::shared_ptr<ITVKPrinter> device,
                                     std::shared_ptr<TVKAdvancedSettingsManager> manager,
                                     ITVKUsageTracker *usageTracker) {
    device_ = std::move(device);
    // Set before scanRun_.setDevice(), so a scanner change signalled from there goes to the new
    // manager.
    manager_ = std::move(manager);
    usageTracker_ = usageTracker;
    // The scanner is looked for from the screen's showing on; AirScan counts for a device that
    // reports it, and is taken at once.
    TVKScanTestRun::Timing timing;
    timing.searchTimeoutMs = kDiscoveryTimeoutMs;
    timing.airScanGraceMs = 0;
    timing.relistMs = 1000;
    timing.airScanOnlyWhenCapable = true;
    scanRun_.setDevice(device_, timing);
}

// Without a manager the result is empty, which connectionLine() shows as a line with no message.
std::optional<qint64> TVKScanTestPageModel::managerState() const {
    return manager_ ? std::optional<qint64>(manager_->managerState()) : std::nullopt;
}

void TVKScanTestPageModel::appearing() {
    if (manager_) {
        // The delegate is in place before tracking starts, otherwise a report made right at the
        // start would be lost.
        manager_->setDelegate(managerDelegate_.get());
        manager_->startSystemQueuesTracking();
    }
    emit changed();
}

void TVKScanTestPageModel::appeared() {
    scanRun_.start();
}

void TVKScanTestPageModel::disappearing() {
    if (manager_) {
        // Here, unlike in the destructor, the model is still whole, so reports made during stop()
        // may still arrive. The credentials check comes last, once the delegate is cleared, and so
        // also covers a request raised while stopping.
        manager_->stop();
        manager_->setDelegate(nullptr);
    }
    if (credentialsWanted_) {
        credentialsWanted_ = false;
        emit credentialsDismissed();
    }
}

void TVKScanTestPageModel::disappeared() {
    scanRun_.close();
    scanRun_.dropScanner();
}

void TVKScanTestPageModel::scanTestPage() {
    // A press during a scan or while the scanner is busy changes nothing; pageScanned_ keeps its
    // value. Otherwise it is reset here and becomes true again in scanCompleted().
    if (scanRun_.isScanning() || scanRun_.isScannerBusy())
        return;
    pageScanned_ = false;
    scanRun_.scan();
}

void TVKScanTestPageModel::addScanner() {
    // Creating a queue is tied to the state in which none exists, so a repeated click after the
    // state has moved on does nothing.
    if (manager_ && manager_->managerState() == TVKAdvancedSettingsManagerStateNoQueue)
        manager_->createQueueForCurrentDevice();
}

void TVKScanTestPageModel::managerNeedsCredentials() {
    // Repeated challenges lead to one request to the view. The flag is cleared by entering,
    // cancelling or leaving the screen, and after that a new challenge asks again.
    if (credentialsWanted_)
        return;
    credentialsWanted_ = true;
    emit credentialsWanted();
}

void TVKScanTestPageModel::enterCredentials(const QString &userName, const QString &password) {
    // Remembering and clearing the flag both come before the manager continues. If it answers at
    // once, a rejected login can ask again, and a finished queue wipes the password just stored.
    rememberCredentials(userName, password);
    credentialsWanted_ = false;
    if (manager_)
        manager_->continueWithUsername(userName, password);
    emit changed();
}

void TVKScanTestPageModel::cancelCredentials() {
    credentialsWanted_ = false;
    // Refusing the credentials gives up the queue creation; the user name remembered from an
    // earlier attempt stays.
    if (manager_)
        manager_->stopQueueCreation();
    emit changed();
}

void TVKScanTestPageModel::managerChangedState() {
    // The state is handled before changed() is sent, so listeners read values that are already up
    // to date.
    if (manager_)
        managerStateChanged(manager_->managerState());
    emit changed();
}

void TVKScanTestPageModel::scanCompleted() {
    // Set even when the scanner also reported an error; the check below holds back just the usage
    // event.
    pageScanned_ = true;
    // A scan that finished beside a scanner error is told, not counted.
    if (scanRun_.encounteredError() || !usageTracker_)
        return;
    usageTracker_->sendEvent(QStringLiteral("PrintQueueSetup"), QStringLiteral("TestPageDidScan"),
                             device_ ? device_->modelName() : QString(), 1);
    usageTracker_->dispatch();
}

TVKScanTestPageModel::ConnectionLine TVKScanTestPageModel::connectionLineNow() const {
    // Without a device the location type counts as 0, which leads communicationAdvice() to the
    // network text.
    return connectionLine(managerState(), scanRun_.isScannerBusy(),
                          device_ ? quint64(device_->locationType()) : quint64(0),
                          device_ && device_->isAirPrintCapable());
}

TVKScanTestPageModel::MoreInfo TVKScanTestPageModel::communicationAdviceNow() const {
    return communicationAdvice(device_ ? quint64(device_->locationType()) : quint64(0),
                               device_ && device_->isAirPrintCapable());
}

bool TVKScanTestPageModel::isScanEnabled() const {
    // Both sides must agree: the connection line blocks scanning while the manager is connecting
    // or has no scanner information, and the scan run adds its own conditions.
    return connectionLineNow().scanEnabled && scanRun_.isScanEnabled();
}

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
    // The button's own localized title is put in bold and then into the sentence, so the text
    // names the button exactly as it is labelled. The view has to render the result as rich text.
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
    // Location type 1 gets the USB cable advice, and just the devices without AirPrint are also
    // told to reconnect the cable. Any other value, including the 0 used for no device, gets the
    // power and network advice.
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
    // The starting value holds for a missing manager and for the states with or without a queue,
    // so adding the scanner is not required for a test scan. The unavailable and connecting states
    // override it with false.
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
    // Every state not named above counts as still connecting: spinner on and scanning off, even if
    // the scanner is not busy.
    default:
        line.message = localized(QStringLiteral("Connecting to the scanner. Please wait..."));
        line.spinnerShown = true;
        line.scanEnabled = false;
        break;
    }
    return line;
}

std::optional<unsigned> TVKScanTestPageModel::unitForTestScan(const std::vector<unsigned> &availableTypes) {
    // Type 0 is preferred, then 3, wherever they stand in the list; otherwise the first entry is
    // taken. So {3, 0} gives 0, {1, 3} gives 3, {1, 2} gives 1, and an empty list gives no unit.
    for (const unsigned preferred : {0u, 3u})
        if (std::find(availableTypes.begin(), availableTypes.end(), preferred) != availableTypes.end())
            return preferred;
    if (availableTypes.empty())
        return std::nullopt;
    return availableTypes.front();
}

QString TVKScanTestPageModel::credentialsUserName(const QString &loginName) const {
    // The name entered last wins over the login name, so a repeated request starts from what the
    // user typed.
    return lastUserName_.isEmpty() ? loginName : lastUserName_;
}

void TVKScanTestPageModel::rememberCredentials(const QString &userName, const QString &password) {
    lastUserName_ = userName;
    lastPassword_ = password;
}

void TVKScanTestPageModel::managerStateChanged(qint64 state) {
    // Once the queue exists the password is no longer kept. The user name stays for
    // credentialsUserName().
    if (state == QueueExists)
        lastPassword_ = QString();
}

} // namespace pravon
