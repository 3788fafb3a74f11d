#include "screens/setup/model/TVKPrinterConfigurationModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "netconfig/state/TVKNetworkInfoManager.h"
#include "platform/foundation/Log.h"
#include "screens/context/TVKModelContext.h"
#include "screens/setup/model/TVKWebSetupManagerHandling.h"

namespace pravon {

namespace {

bool isDeviceSetupNetwork(const QString &name) {
    return TVKNetworkInfoManager::isQZSetupNetwork(name) || TVKNetworkInfoManager::isQZPrintNetwork(name) ||
           TVKNetworkInfoManager::isQZDirectNetwork(name);
}

} // namespace

TVKPrinterConfigurationModel::Device
TVKPrinterConfigurationModel::deviceFor(const std::shared_ptr<ITVKPrinter> &printer) {
    Device device;
    device.printer = printer;
    if (!printer)
        return device;
    device.humanReadableName = printer->humanReadableName();
    device.modelName = printer->modelName();
    if (auto wireless = std::dynamic_pointer_cast<TVKWirelessPrinter>(printer)) {
        device.inSetupMode = true;
        if (wireless->network())
            device.setupNetworkName = wireless->network()->networkName();
        std::weak_ptr<TVKWirelessPrinter> weak = wireless;
        device.compatibility = [weak](const TVKWirelessNetworkPtr &network) {
            const auto strong = weak.lock();
            return strong ? strong->compatibilityForNetwork(network) : 0;
        };
        device.supported5GHzChannels = wireless->supported5GHzChannels().value_or(QList<int>());
    }
    return device;
}

TVKPrinterConfigurationModel::TVKPrinterConfigurationModel(Device device, const QString &bonjourName,
                                                           ITVKUsageTracker *usageTracker, Timing timing,
                                                           QObject *parent)
    : QObject(parent), device_(std::move(device)), usageTracker_(usageTracker), timing_(timing) {
    defaultBonjourName_ = bonjourName.isEmpty() ? device_.humanReadableName : bonjourName;
    lastEnteredBonjourName_ = defaultBonjourName_;
    printerBonjourName_ = defaultBonjourName_;
    // Precise: the delays are lower bounds the user relies on (a coarse timer may fire early).
    pendingApplication_.setSingleShot(true);
    pendingApplication_.setTimerType(Qt::PreciseTimer);
    connect(&pendingApplication_, &QTimer::timeout, this, [this] {
        networkUpdateDate_.reset();
        applyNetworksNow();
    });
    searchTimer_.setSingleShot(true);
    searchTimer_.setTimerType(Qt::PreciseTimer);
    connect(&searchTimer_, &QTimer::timeout, this, &TVKPrinterConfigurationModel::searchTimerFired);
    sendEvent(QStringLiteral("PrinterSelected"));
}

TVKPrinterConfigurationModel::TVKPrinterConfigurationModel(TVKModelContext &context,
                                                           const std::shared_ptr<ITVKPrinter> &printer,
                                                           const QString &bonjourName, Timing timing,
                                                           const PortMaker &makePort, QObject *parent)
    : TVKPrinterConfigurationModel(deviceFor(printer), bonjourName, context.usageTracker(), timing, parent) {
    context_ = &context;
    if (makePort) {
        setProcessor(makePort(this));
        return;
    }
    setProcessor(TVKConfigurationProcessorPort::makeForDevice(context, printer, this));
    setErrorEventHook([&context](const QString &event) { context.trackNetworkSettingsForErrorEvent(event); });
}

TVKPrinterConfigurationModel::~TVKPrinterConfigurationModel() {
    if (port_)
        port_->setAttached(false);
}

void TVKPrinterConfigurationModel::setProcessor(std::unique_ptr<TVKConfigurationProcessorPort> port) {
    port_ = std::move(port);
}

// --- Shown values ---

QString TVKPrinterConfigurationModel::viewTitle() {
    return localized(QStringLiteral("Connect"));
}

QString TVKPrinterConfigurationModel::viewDescription() const {
    return port_ ? port_->viewDescription() : QString();
}

QString TVKPrinterConfigurationModel::joinButtonTitle() {
    return localized(QStringLiteral("Join"));
}

QString TVKPrinterConfigurationModel::networkSelectionButtonTitle() const {
    if (!networksInitialized_)
        return localized(QStringLiteral("Loading..."));
    if (buttonTitleOverride_)
        return *buttonTitleOverride_;
    if (selectedNetwork_)
        return selectedNetwork_->networkName();
    return localized(QStringLiteral("Select the network"));
}

bool TVKPrinterConfigurationModel::canContinue() const {
    return configuredPrinter_ != nullptr || (port_ && port_->canBeSkipped());
}

bool TVKPrinterConfigurationModel::canGoBack() const {
    return !port_ || port_->canCancel();
}

QString TVKPrinterConfigurationModel::localizedTerminationDenialDescription() {
    return localized(QStringLiteral("You cannot quit the application while changes are being applied."));
}

std::shared_ptr<ITVKPrinter> TVKPrinterConfigurationModel::deviceToContinueWith() const {
    if (configuredPrinter_)
        return configuredPrinter_;
    if (port_ && port_->canBeSkipped())
        return device_.printer;
    return nullptr;
}

std::shared_ptr<TVKNimboSetupManager>
TVKPrinterConfigurationModel::startWebSetup(const std::shared_ptr<ITVKPrinter> &device) {
    if (!context_)
        return nullptr;
    abandonWebSetup();
    std::shared_ptr<TVKNimboSetupManager> manager = TVKWebSetupManagerHandling::start(*context_, device);
    if (manager) {
        TVKWebSetupManagerHandling::makeCurrent(*context_, manager);
        setupManager_ = manager;
    }
    return manager;
}

void TVKPrinterConfigurationModel::abandonWebSetup() {
    if (context_)
        TVKWebSetupManagerHandling::abandon(*context_, setupManager_);
    setupManager_.reset();
}

// --- Network list ---

void TVKPrinterConfigurationModel::processorDidStartNetworksUpdate() {
    if (!networksUpdateEnabled_ || !networksPopoverOpen_)
        return;
    emit popoverReloadingChanged(true);
    pendingApplication_.stop();
    networkUpdateDate_ = std::chrono::steady_clock::now() + timing_.listDelay;
}

void TVKPrinterConfigurationModel::processorDidChangeAvailableNetworks() {
    // The first list is always applied; later ones only while the window is key.
    if (!networksUpdateEnabled_ && networksInitialized_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!networkUpdateDate_ || now > *networkUpdateDate_) {
        networkUpdateDate_.reset();
        applyNetworksNow();
        return;
    }
    // A pending application reads the newest list when it runs.
    if (pendingApplication_.isActive())
        return;
    pendingApplication_.start(std::chrono::ceil<std::chrono::milliseconds>(*networkUpdateDate_ - now));
}

void TVKPrinterConfigurationModel::applyNetworksNow() {
    TVKWirelessNetworkSet::NetworkList list;
    if (port_) {
        if (const auto set = port_->availableNetworks()) {
            if (const auto proper = set->properNetworksForPrinter(device_.compatibility)) {
                for (const auto &network : *proper) {
                    if (network && !isDeviceSetupNetwork(network->networkName()))
                        list.append(network);
                }
            }
        }
    }
    if (!networksInitialized_) {
        networksInitialized_ = true;
        const std::optional<QString> initial = port_ ? port_->initialNetworkName() : std::nullopt;
        if (initial && !initial->isEmpty() && !list.isEmpty() && *initial != device_.setupNetworkName) {
            for (const auto &network : list) {
                if (network->networkName() != *initial || network->isEnterprise())
                    continue;
                const int compatibility = device_.compatibility ? device_.compatibility(network) : 0;
                if (compatibility != TVKWirelessNetworkCompatibilityUnknown &&
                    compatibility != TVKWirelessNetworkCompatibilityFits)
                    continue;
                selectedNetwork_ = network;
                networkSelected_ = true;
                break;
            }
        }
    }
    availableNetworks_ = list;
    if (networksPopoverOpen_) {
        if (networksUpdateEnabled_)
            emit popoverNetworksChanged();
        emit popoverReloadingChanged(false);
    }
    emit stateChanged();
}

void TVKPrinterConfigurationModel::setNetworksUpdateEnabled(bool enabled) {
    if (enabled == networksUpdateEnabled_)
        return;
    networksUpdateEnabled_ = enabled;
    if (!enabled) {
        if (networksPopoverOpen_)
            emit popoverReloadingChanged(false);
        pendingApplication_.stop();
        networkUpdateDate_.reset();
    }
}

void TVKPrinterConfigurationModel::setWindowKey(bool key) {
    if (windowSubscribed_)
        setNetworksUpdateEnabled(key);
}

// --- User actions ---

void TVKPrinterConfigurationModel::selectNetwork(const TVKWirelessNetworkPtr &network) {
    selectedNetwork_ = network;
    buttonTitleOverride_.reset();
    networkSelected_ = true;
    sendEvent(QStringLiteral("PrinterNetworkSelected"));
    emit stateChanged();
}

void TVKPrinterConfigurationModel::selectJoiningHiddenNetwork() {
    selectedNetwork_ = nullptr;
    buttonTitleOverride_ = localized(QStringLiteral("Join Other Network..."));
    networkSelected_ = true;
    emit stateChanged();
}

void TVKPrinterConfigurationModel::renamePopoverClosed(bool renamingEnabled, const QString &printerName) {
    const QString previous = lastEnteredBonjourName_;
    printerRenameRequested_ = renamingEnabled;
    lastEnteredBonjourName_ = printerName;
    printerBonjourName_ = printerRenameRequested_ ? lastEnteredBonjourName_ : defaultBonjourName_;
    if (renamingEnabled && printerName != previous)
        sendEvent(QStringLiteral("PrinterNameDidChange"), -1, true);
    emit stateChanged();
}

void TVKPrinterConfigurationModel::join() {
    networkCredentialsEntered_ = false;
    if (!selectedNetwork_ || !selectedNetwork_->isSecurityModelDefined()) {
        if (hiddenSheetShown_)
            return;
        // By the bytes of the air: a name that is not UTF-8 has no faithful text form.
        QByteArrayList names;
        for (const auto &network : availableNetworks_)
            names.append(network->info().ssid.isEmpty() ? network->name().toUtf8() : network->info().ssid);
        joinEnabledBeforeHiddenSheet_ = joinEnabled_;
        joinEnabled_ = false;
        hiddenSheetShown_ = true;
        emit stateChanged();
        QByteArray presetSSID;
        if (selectedNetwork_)
            presetSSID = selectedNetwork_->info().ssid.isEmpty() ? selectedNetwork_->networkName().toUtf8()
                                                                 : selectedNetwork_->info().ssid;
        emit hiddenNetworkSheetRequested(
            names, selectedNetwork_ ? selectedNetwork_->networkName() : QString(), presetSSID);
        return;
    }
    if (selectedNetwork_->isEnterprise()) {
        if (errorAlertKind_ == ErrorAlertKind::None)
            showErrorAlert(ErrorAlertKind::UnsupportedEncryption,
                           TVKPrinterConfigurationAlerts::unsupportedEncryptionAlert(
                               selectedNetwork_->networkName(), selectedNetwork_->localizedEncryptionType()));
        return;
    }
    startJoining(selectedNetwork_->VeskNetwork(), std::nullopt);
}

void TVKPrinterConfigurationModel::hiddenNetworkSheetEnded(const TVKVeskWirelessNetworkPtr &network,
                                                           const QString &password) {
    if (!hiddenSheetShown_)
        return;
    hiddenSheetShown_ = false;
    joinEnabled_ = joinEnabledBeforeHiddenSheet_;
    emit stateChanged();
    if (network)
        startJoining(network, password);
}

void TVKPrinterConfigurationModel::startJoining(const TVKVeskWirelessNetworkPtr &network,
                                                const std::optional<QString> &password) {
    if (!port_ || !network)
        return;
    showProgress();
    progressText_ = localized(QStringLiteral("Preparing for setup..."));
    buttonTitleOverride_ = network->networkName();
    const QString newName =
        printerRenameRequested_ && printerBonjourName_ != defaultBonjourName_ ? printerBonjourName_ : QString();
    startConfigurationDate_.emplace();
    startConfigurationDate_->start();
    emit stateChanged();
    port_->startConfiguration(newName, network, password);
}

void TVKPrinterConfigurationModel::showProgress() {
    progressState_ = ProgressState::InProgress;
    joining_ = true;
    joinEnabled_ = false;
    emit stateChanged();
}

void TVKPrinterConfigurationModel::returnToIdle() {
    progressState_ = ProgressState::NotStarted;
    joining_ = false;
    joinEnabled_ = true;
    emit stateChanged();
}

void TVKPrinterConfigurationModel::setProgressText(const QString &text) {
    progressText_ = text;
    emit stateChanged();
}

// --- Progress reports ---

void TVKPrinterConfigurationModel::processorDidStartConnectingToDeviceNetwork() {
    setProgressText(localized(QStringLiteral("Connecting to the device...")));
}

void TVKPrinterConfigurationModel::processorDidStartDeviceSetup() {
    setProgressText(localized(QStringLiteral("Setting up the device...")));
}

void TVKPrinterConfigurationModel::processorDidStartRestoringInitialConnection() {
    setProgressText(localized(QStringLiteral("Restoring your network connection...")));
}

void TVKPrinterConfigurationModel::processorDidStartConfiguredPrinterSearch() {
    networkCredentialsEntered_ = false;
    startSearchTimer();
    setProgressText(localized(QStringLiteral("Verifying the device settings...")));
}

void TVKPrinterConfigurationModel::processorDidStartResolveNetworkCredentials() {
    progressState_ = ProgressState::NotStarted;
    joining_ = false;
    emit stateChanged();
}

void TVKPrinterConfigurationModel::processorDidFinishResolveNetworkCredentials() {
    if (!joining_)
        showProgress();
}

void TVKPrinterConfigurationModel::processorDidFindConfiguredPrinter(const std::shared_ptr<ITVKPrinter> &printer) {
    searchTimer_.stop();
    searchStoppedByMessage_ = false;
    configuredPrinter_ = printer;
    progressState_ = ProgressState::Completed;
    progressText_ = localized(QStringLiteral("Your device is now connected."));
    closeErrorAlertFromProgram();
    if (messageAlertShown_)
        closeMessageAlert(ClosedByProgram);
    const std::int64_t seconds = startConfigurationDate_ ? startConfigurationDate_->elapsed() / 1000 : 0;
    sendEvent(QStringLiteral("ConfigurationDidComplete"), seconds, true);
    startConfigurationDate_.reset();
    emit deviceFound();
    emit stateChanged();
}

// --- Credentials ---

void TVKPrinterConfigurationModel::processorDidRequestPassword(
    const TVKVeskWirelessNetworkPtr &network, const TVKPrinterConfigurationProcessorDelegate::PasswordHandler &handler) {
    if (passwordSheetShown_) {
        // The earlier request is given up; its sheet goes without telling anyone.
        emit passwordSheetCloseRequested();
        if (auto previous = std::exchange(passwordHandler_, {}))
            previous(std::nullopt);
    }
    passwordHandler_ = handler;
    passwordSheetShown_ = true;
    emit passwordSheetRequested(network ? network->networkName() : QString(),
                                network ? network->encryptionType() : QString());
}

void TVKPrinterConfigurationModel::passwordSheetEnded(const std::optional<QString> &password) {
    if (!passwordSheetShown_)
        return;
    passwordSheetShown_ = false;
    auto handler = std::exchange(passwordHandler_, {});
    if (password) {
        networkCredentialsEntered_ = true;
        if (handler)
            handler(password);
        return;
    }
    networkCredentialsEntered_ = false;
    if (handler)
        handler(std::nullopt);
    joining_ = false;
    joinEnabled_ = true;
    progressState_ = ProgressState::NotStarted;
    // Nothing is being prepared any more: the line under the indicator goes with it.
    progressText_.clear();
    emit stateChanged();
}

void TVKPrinterConfigurationModel::processorDidRequestAuthentication(const VKURLAuthenticationChallengeRef &challenge) {
    // One challenge at a time: a further one while the sheet is shown is left alone.
    if (credentialsChallenge_ || !challenge)
        return;
    credentialsChallenge_ = challenge;
    emit credentialsSheetRequested(challenge);
}

void TVKPrinterConfigurationModel::dismissCredentials(bool cancel) {
    if (!credentialsChallenge_)
        return;
    auto challenge = std::exchange(credentialsChallenge_, nullptr);
    emit credentialsSheetDismissRequested();
    if (cancel)
        challenge->cancellChallenge();
}

void TVKPrinterConfigurationModel::credentialsEntered(const QString &login, const QString &password) {
    auto challenge = credentialsChallenge_;
    if (!challenge)
        return;
    dismissCredentials(false);
    challenge->completeChallengeWithUserName(login, password);
}

void TVKPrinterConfigurationModel::credentialsCancelled() {
    if (!credentialsChallenge_)
        return;
    dismissCredentials(true);
    if (port_)
        port_->cancelConfiguration();
    returnToIdle();
    progressText_.clear();
    emit stateChanged();
}

// --- Alerts ---

void TVKPrinterConfigurationModel::showErrorAlert(ErrorAlertKind kind, const TVKAlertContent &content) {
    errorAlertKind_ = kind;
    emit alertRequested(AlertSlot::Error, content);
}

void TVKPrinterConfigurationModel::closeErrorAlertFromProgram() {
    // Closed by the program (the device was found, the program quits): only the slot is freed;
    // what a button would start does not happen.
    if (errorAlertKind_ == ErrorAlertKind::None)
        return;
    errorAlertKind_ = ErrorAlertKind::None;
    emit alertCloseRequested(AlertSlot::Error);
}

void TVKPrinterConfigurationModel::closeMessageAlert(qint64 returnCode) {
    if (!messageAlertShown_)
        return;
    emit alertCloseRequested(AlertSlot::Message);
    alertEnded(AlertSlot::Message, returnCode);
}

void TVKPrinterConfigurationModel::alertEnded(AlertSlot slot, qint64 returnCode) {
    if (slot == AlertSlot::Message) {
        if (!messageAlertShown_)
            return;
        messageAlertShown_ = false;
        if (std::exchange(searchStoppedByMessage_, false) && !configuredPrinter_)
            startSearchTimer();
        if (auto completion = std::exchange(messageCompletion_, {}))
            completion();
        return;
    }
    const ErrorAlertKind kind = std::exchange(errorAlertKind_, ErrorAlertKind::None);
    if (kind != ErrorAlertKind::CannotFindDevice)
        return;
    if (returnCode == WaitButton) {
        startSearchTimer();
        return;
    }
    if (port_)
        port_->removeWEPPasswordCache();
    if (returnCode == CancelButton) {
        QTimer::singleShot(timing_.cancelDelay, this, [this] { emit popRequested(); });
        return;
    }
    if (port_)
        port_->cancelConfiguration();
    returnToIdle();
}

void TVKPrinterConfigurationModel::processorDidReportError(const Error &error) {
    if (!visible_)
        return;
    sendEvent(QStringLiteral("ConfigurationError"), error.code, false);
    if (errorEventHook_)
        errorEventHook_(QStringLiteral("ConfigurationError"));
    if (usageTracker_)
        usageTracker_->dispatch();
    if (errorAlertKind_ != ErrorAlertKind::None)
        return;
    if (TVKPrinterConfigurationAlerts::isSilentCancellation(error)) {
        if (port_)
            port_->cancelConfiguration();
        returnToIdle();
        return;
    }
    if (messageAlertShown_)
        closeMessageAlert(ClosedByProgram);
    startConfigurationDate_.reset();
    returnToIdle();
    // Without the computer's Wi-Fi no list will come: the chooser opens on what there is (no
    // network, "Join Other Network..."), so that the screen stays usable rather than "Loading...".
    if (error.domain == TVKPrinterConfigurationProcessor::ErrorDomain() &&
        error.code == TVKPrinterConfigurationProcessor::WiFiNotSwitchedOn && !networksInitialized_)
        applyNetworksNow();
    TVKPrinterConfigurationAlerts::Context context;
    context.networkCredentialsEntered = networkCredentialsEntered_;
    context.supported5GHzChannels = device_.supported5GHzChannels;
    context.connectionErrorSolvingNotes = port_ ? port_->connectionErrorSolvingNotes() : QString();
    const auto alert = TVKPrinterConfigurationAlerts::alertForError(error, context);
    if (alert.resetsName) {
        printerBonjourName_ = defaultBonjourName_;
        printerRenameRequested_ = false;
        emit stateChanged();
    }
    showErrorAlert(ErrorAlertKind::ConfigurationError, alert.content);
}

void TVKPrinterConfigurationModel::startSearchTimer() {
    searchTimer_.start(timing_.searchTimeout);
}

void TVKPrinterConfigurationModel::searchTimerFired() {
    searchTimer_.stop();
    if (messageAlertShown_)
        closeMessageAlert(ClosedByProgram);
    // Replaces any error alert shown.
    if (errorAlertKind_ != ErrorAlertKind::None) {
        errorAlertKind_ = ErrorAlertKind::None;
        emit alertCloseRequested(AlertSlot::Error);
    }
    showErrorAlert(ErrorAlertKind::CannotFindDevice, TVKPrinterConfigurationAlerts::cannotFindDeviceAlert());
}

void TVKPrinterConfigurationModel::processorDidRequestToDisplayMessage(const QString &message,
                                                                       const QString &informativeText,
                                                                       const std::function<void()> &completion) {
    if (errorAlertKind_ != ErrorAlertKind::None)
        return;
    if (messageAlertShown_)
        closeMessageAlert(ClosedByProgram);
    if (searchTimer_.isActive()) {
        searchTimer_.stop();
        searchStoppedByMessage_ = true;
    }
    messageAlertShown_ = true;
    messageCompletion_ = completion;
    emit alertRequested(AlertSlot::Message, TVKAlertContent{message, informativeText, {localized(QStringLiteral("OK"))}});
}

void TVKPrinterConfigurationModel::processorDidRequestToHideMessage() {
    closeMessageAlert(WaitButton);
}

// --- Lifecycle ---

void TVKPrinterConfigurationModel::viewDidAppear(bool windowIsKey) {
    visible_ = true;
    windowSubscribed_ = true;
    setNetworksUpdateEnabled(windowIsKey);
    // Shown again (Back from the next screen): the processor's reports reach the screen again.
    if (port_)
        port_->setAttached(true);
    if (port_ && !port_->isRunning()) {
        Log::write(LogLevel::Debug, QStringLiteral("PrinterConfiguration - Starting Wi-Fi network browser"));
        port_->run();
    }
}

void TVKPrinterConfigurationModel::viewWillDisappear(std::function<void()> shutdownCompletion) {
    visible_ = false;
    networkCredentialsEntered_ = false;
    windowSubscribed_ = false;
    setNetworksUpdateEnabled(false);
    if (credentialsChallenge_)
        dismissCredentials(true);
    pendingApplication_.stop();
    const bool succeeded = canContinue();
    if (port_) {
        port_->setAttached(false);
        port_->shutdown(!succeeded, std::move(shutdownCompletion));
    }
    if (!succeeded) {
        networksInitialized_ = false;
    }
    searchTimer_.stop();
    searchStoppedByMessage_ = false;
    if (usageTracker_)
        usageTracker_->dispatch();
    emit stateChanged();
}

void TVKPrinterConfigurationModel::prepareForAppTermination() {
    closeErrorAlertFromProgram();
    if (messageAlertShown_)
        closeMessageAlert(ClosedByProgram);
}

int TVKPrinterConfigurationModel::terminationShouldTerminate(std::function<void()> ready) {
    if (!port_ || !port_->isConfigurationInProgress())
        return 0;
    Log::write(LogLevel::Debug, QStringLiteral("Printer configuration - App termination requested, delay termination and shut down"));
    port_->setAttached(false);
    port_->shutdown(!canContinue(), [ready = std::move(ready)] {
        Log::write(LogLevel::Debug, QStringLiteral("Printer configuration - Shutdown is complete, allow terminate app"));
        if (ready)
            ready();
    });
    return 1;
}

void TVKPrinterConfigurationModel::sendEvent(const QString &action, std::int64_t value, bool dispatch) {
    if (!usageTracker_)
        return;
    // The device's model on creation; later events name a device in setup mode only.
    const QString label = action == QLatin1String("PrinterSelected") || device_.inSetupMode ? device_.modelName : QString();
    usageTracker_->sendEvent(EventCategory, action, label, value);
    if (dispatch)
        usageTracker_->dispatch();
}

} // namespace pravon
