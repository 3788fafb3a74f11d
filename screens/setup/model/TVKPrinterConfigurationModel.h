// The logic of the Wi-Fi configuration screen ("Connect"), without widgets: it is the only
// listener of one configuration processor (through TVKConfigurationProcessorPort) and turns the
// processor's reports into what the screen shows (the network list with its preselection, the
// progress indicator and its one-line text, the networks and Join buttons' states, Continue),
// the sheets it asks the view to show (the network password, a hidden network, the device's
// credentials) and the alerts of its two alert slots (an error alert; the processor's message).
//
// Timing rules: a network list is applied no sooner than `listDelay` after a scan started (one
// pending application shows the newest list); lists after the first are applied only while the
// window is key; the configured-device search shows "Cannot find device." after
// `searchTimeout` (Wait, Cancel, Reconfigure). The delays are seams for the tests.
//
// The view tells the model what the user did (network chosen, rename popover closed, Join, a
// sheet or alert ended, the window's key state, appearing and disappearing) and follows the
// model's signals; the model never touches a widget and never talks to the system's network
// services itself. Passwords pass through to the processor; none is logged or kept.
//
// Main thread only; owns its port (and through it the processor), its timers and the web-setup
// manager started for Continue; the context outlives it.
#pragma once

#include "devicekit/http/VKURLAuthenticationChallenge.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "netconfig/wifi/TVKWirelessNetworkCompatibility.h"
#include "netconfig/wifi/TVKWirelessNetworkSet.h"
#include "platform/foundation/Error.h"
#include "screens/setup/model/TVKConfigurationProcessorPort.h"
#include "screens/setup/model/TVKPrinterConfigurationAlerts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class ITVKUsageTracker;
class TVKModelContext;
class TVKNimboSetupManager;

class TVKPrinterConfigurationModel : public QObject {
    Q_OBJECT
public:
    // What the screen knows of the device.
    struct Device {
        std::shared_ptr<ITVKPrinter> printer;
        QString humanReadableName;
        QString modelName;          // for the usage events
        bool inSetupMode = false;   // a device in Wi-Fi setup mode (else on USB)
        QString setupNetworkName;   // the device's own setup network (setup mode only)
        TVKCompatibilityChecker compatibility; // empty: every network counts as 0
        QList<int> supported5GHzChannels;
    };
    struct Timing {
        std::chrono::milliseconds listDelay{1000};
        std::chrono::milliseconds searchTimeout{60000};
        std::chrono::milliseconds cancelDelay{500};
    };
    enum class ProgressState { NotStarted = 0, InProgress = 1, Completed = 2 };
    enum class AlertSlot { Error, Message };
    enum class ErrorAlertKind { None, ConfigurationError, UnsupportedEncryption, CannotFindDevice };
    static constexpr qint64 WaitButton = 1000;
    static constexpr qint64 CancelButton = 1001;
    static constexpr qint64 ClosedByProgram = -1;
    static inline const QString EventCategory = QStringLiteral("PrinterConfiguration");

    // What the screen knows of `printer`: its names, and for a device in Wi-Fi setup mode its
    // setup network, the fit of a network it might join and its 5 GHz channels (a device that
    // is gone fits no network). Without a printer, nothing.
    static Device deviceFor(const std::shared_ptr<ITVKPrinter> &printer);

    // Makes the port over the processor for the model (a test's scripted one).
    using PortMaker = std::function<std::unique_ptr<TVKConfigurationProcessorPort>(TVKPrinterConfigurationModel *)>;

    // `bonjourName`: the name the device is to carry (its readable name when empty).
    TVKPrinterConfigurationModel(Device device, const QString &bonjourName, ITVKUsageTracker *usageTracker,
                                 Timing timing, QObject *parent = nullptr);
    // The screen's model for `printer`: it makes the device's processor through the context (or
    // its port through `makePort` when given), sends its events to the context's usage tracker,
    // tells each configuration error to the context's network-settings tracker (real processor
    // only), and starts the web setup for Continue through the context's managers cache.
    TVKPrinterConfigurationModel(TVKModelContext &context, const std::shared_ptr<ITVKPrinter> &printer,
                                 const QString &bonjourName, Timing timing, const PortMaker &makePort = {},
                                 QObject *parent = nullptr);
    ~TVKPrinterConfigurationModel() override;
    // Takes the port (made over this model); the model is its only listener.
    void setProcessor(std::unique_ptr<TVKConfigurationProcessorPort> port);
    TVKConfigurationProcessorPort *processor() const { return port_.get(); }
    // The hook told of each configuration error (the network-settings tracker).
    void setErrorEventHook(std::function<void(const QString &eventName)> hook) { errorEventHook_ = std::move(hook); }

    // --- What the screen shows ---
    const Device &device() const { return device_; }
    static QString viewTitle();
    QString viewDescription() const;
    static QString joinButtonTitle();
    QString networkSelectionButtonTitle() const;
    bool isNetworkSelectionEnabled() const { return networksInitialized_ && joinEnabled_; }
    bool isJoinButtonEnabled() const { return networkSelected_ && joinEnabled_; }
    bool canContinue() const;
    bool canGoBack() const;
    bool canTerminate() const { return canGoBack(); }
    static QString localizedTerminationDenialDescription();
    ProgressState progressState() const { return progressState_; }
    const QString &progressText() const { return progressText_; }
    const TVKWirelessNetworkSet::NetworkList &availableNetworks() const { return availableNetworks_; }
    const TVKWirelessNetworkPtr &selectedNetwork() const { return selectedNetwork_; }
    bool isNetworkSelected() const { return networkSelected_; }
    bool networksInitialized() const { return networksInitialized_; }
    bool isJoining() const { return joining_; }
    bool isJoinEnabled() const { return joinEnabled_; }
    const QString &defaultBonjourName() const { return defaultBonjourName_; }
    const QString &printerBonjourName() const { return printerBonjourName_; }
    bool printerRenameRequested() const { return printerRenameRequested_; }
    const std::shared_ptr<ITVKPrinter> &configuredPrinter() const { return configuredPrinter_; }
    bool isSearchTimerRunning() const { return searchTimer_.isActive(); }
    ErrorAlertKind errorAlertKind() const { return errorAlertKind_; }
    bool isMessageAlertShown() const { return messageAlertShown_; }
    bool networkCredentialsEntered() const { return networkCredentialsEntered_; }

    // --- What the user did ---
    void networksPopoverOpened() { networksPopoverOpen_ = true; }
    void networksPopoverClosed() { networksPopoverOpen_ = false; }
    void selectNetwork(const TVKWirelessNetworkPtr &network);
    void selectJoiningHiddenNetwork();
    // The rename popover closed with its check box and name.
    void renamePopoverClosed(bool renamingEnabled, const QString &printerName);
    void join();
    // The password sheet ended: the password on Join, nullopt on Cancel.
    void passwordSheetEnded(const std::optional<QString> &password);
    // The hidden-network sheet ended: the network and password on Join, null on Cancel.
    void hiddenNetworkSheetEnded(const TVKVeskWirelessNetworkPtr &network, const QString &password);
    void credentialsEntered(const QString &login, const QString &password);
    void credentialsCancelled();
    // The user pressed a button of the alert in the slot (1000, 1001, 1002).
    void alertEnded(AlertSlot slot, qint64 returnCode);
    void setWindowKey(bool key);
    void viewDidAppear(bool windowIsKey);
    // The processor shuts down (restoring the computer's Wi-Fi unless the device was found);
    // `shutdownCompletion` runs once it has, possibly after the model is gone.
    void viewWillDisappear(std::function<void()> shutdownCompletion = {});
    // The device Continue goes on with (the configured one, or the device itself when the
    // configuration may be skipped); null: Continue does nothing.
    std::shared_ptr<ITVKPrinter> deviceToContinueWith() const;
    // Continue: the managers cache starts a web setup for `device`; the manager becomes the setup
    // session's and the model keeps it (a manager kept from an earlier Continue is shut down
    // first). Null: no cache, or it refused.
    std::shared_ptr<TVKNimboSetupManager> startWebSetup(const std::shared_ptr<ITVKPrinter> &device);
    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return setupManager_; }
    // No web-setup screen took the manager, or the screen leaves the stack for good: the kept
    // manager is shut down.
    void abandonWebSetup();
    void prepareForAppTermination();
    // 0: quit now; 1: `ready` is called once the processor has shut down.
    int terminationShouldTerminate(std::function<void()> ready);

    // --- What the processor reports (the port calls these) ---
    void processorDidStartNetworksUpdate();
    void processorDidChangeAvailableNetworks();
    void processorDidReportError(const Error &error);
    void processorDidStartConnectingToDeviceNetwork();
    void processorDidStartDeviceSetup();
    void processorDidStartRestoringInitialConnection();
    void processorDidStartConfiguredPrinterSearch();
    void processorDidFindConfiguredPrinter(const std::shared_ptr<ITVKPrinter> &printer);
    void processorDidStartResolveNetworkCredentials();
    void processorDidRequestPassword(const TVKVeskWirelessNetworkPtr &network,
                                     const TVKPrinterConfigurationProcessorDelegate::PasswordHandler &handler);
    void processorDidFinishResolveNetworkCredentials();
    void processorDidRequestAuthentication(const VKURLAuthenticationChallengeRef &challenge);
    void processorDidRequestToDisplayMessage(const QString &message, const QString &informativeText,
                                             const std::function<void()> &completion);
    void processorDidRequestToHideMessage();
    void processorCanCancelChanged() { emit stateChanged(); }

signals:
    // Any value the screen shows changed.
    void stateChanged();
    // The networks popover, when open: its reloading status; the list to show.
    void popoverReloadingChanged(bool reloading);
    void popoverNetworksChanged();
    // The networks button's title for a hidden network ("Join Other Network...").
    void passwordSheetRequested(const QString &networkName, const QString &encryptionType);
    // Close the password sheet shown without its completion.
    void passwordSheetCloseRequested();
    // The names are the listed networks' bytes; the preset is the chosen network's shown name and
    // bytes (both empty for "Join Other Network...").
    void hiddenNetworkSheetRequested(const QByteArrayList &discoveredNetworkSSIDs, const QString &presetName,
                                     const QByteArray &presetSSID);
    void credentialsSheetRequested(const VKURLAuthenticationChallengeRef &challenge);
    // End the credentials sheet shown (without telling the model again).
    void credentialsSheetDismissRequested();
    void alertRequested(AlertSlot slot, const TVKAlertContent &content);
    // Close the alert in the slot without a button (the model has done what follows).
    void alertCloseRequested(AlertSlot slot);
    // The device was found: the indicator shows its check mark.
    void deviceFound();
    // Back to device selection.
    void popRequested();

private:
    void applyNetworksNow();
    void setNetworksUpdateEnabled(bool enabled);
    void showProgress();
    void returnToIdle();
    void startJoining(const TVKVeskWirelessNetworkPtr &network, const std::optional<QString> &password);
    void showErrorAlert(ErrorAlertKind kind, const TVKAlertContent &content);
    void closeErrorAlertFromProgram();
    void closeMessageAlert(qint64 returnCode);
    void startSearchTimer();
    void searchTimerFired();
    void sendEvent(const QString &action, std::int64_t value = -1, bool dispatch = false);
    void setProgressText(const QString &text);
    void dismissCredentials(bool cancel);

    TVKModelContext *context_ = nullptr; // null: made without a context (no web setup)
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    Device device_;
    ITVKUsageTracker *usageTracker_;
    Timing timing_;
    std::unique_ptr<TVKConfigurationProcessorPort> port_;
    std::function<void(const QString &)> errorEventHook_;

    QString defaultBonjourName_;
    QString lastEnteredBonjourName_;
    QString printerBonjourName_;
    bool printerRenameRequested_ = false;
    TVKWirelessNetworkSet::NetworkList availableNetworks_;
    TVKWirelessNetworkPtr selectedNetwork_;
    std::optional<QString> buttonTitleOverride_; // "Join Other Network...", or the network being joined
    bool networkSelected_ = false;
    bool networksInitialized_ = false;
    bool networksUpdateEnabled_ = false;
    std::optional<std::chrono::steady_clock::time_point> networkUpdateDate_;
    QTimer pendingApplication_;
    bool networksPopoverOpen_ = false;
    bool joining_ = false;
    bool joinEnabled_ = true;
    bool networkCredentialsEntered_ = false;
    std::optional<QElapsedTimer> startConfigurationDate_;
    std::shared_ptr<ITVKPrinter> configuredPrinter_;
    QTimer searchTimer_;
    ProgressState progressState_ = ProgressState::NotStarted;
    QString progressText_;
    bool visible_ = false;
    bool windowSubscribed_ = false;

    ErrorAlertKind errorAlertKind_ = ErrorAlertKind::None;
    bool messageAlertShown_ = false;
    bool searchStoppedByMessage_ = false;
    std::function<void()> messageCompletion_;
    TVKPrinterConfigurationProcessorDelegate::PasswordHandler passwordHandler_;
    bool passwordSheetShown_ = false;
    bool hiddenSheetShown_ = false;
    bool joinEnabledBeforeHiddenSheet_ = true;
    VKURLAuthenticationChallengeRef credentialsChallenge_;
};

} // namespace pravon
