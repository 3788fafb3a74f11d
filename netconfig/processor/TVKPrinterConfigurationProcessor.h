// The state machine that moves one device onto the user's Wi-Fi network. The base owns the
// computer's Wi-Fi state at the start and its restoration at shutdown, the choice of the network
// among those the computer sees, the credentials, the Vesk requests to the device (product
// configuration, Bonjour name, network association), the return to the target network, the wait
// for the configured device to reappear and the switch-off of its automatic wireless connection.
// How the computer reaches the device (its setup network, or USB) and how a network's
// compatibility is judged come from the subclasses.
//
// Errors the processor makes itself are of the Vesk domain (ErrorDomain) with the codes below.
// Errors of the Vesk engine that it passes on keep their code but come under EngineErrorDomain,
// so that a code means one thing per domain (the engine's 3 and 8 are not the processor's 3 and
// 8). Errors of other domains (the device-management kit's, the USB search's) pass unchanged.
//
// Threads: main thread only. The Wi-Fi browser, the engine and the configured-printer searcher
// answer on the main thread; the rescans are timers on the main run loop. Completion blocks hold
// the processor weakly, except the password continue handler and the preparation blocks, which
// hold it until they run. Owns its engine, searcher, resolve context and timers; the delegate is
// not owned (the screen clears it before letting the processor go).
#pragma once

#include "discovery/network/TVKConfiguredPrinterSearcher.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessorDelegate.h"
#include "netconfig/state/TVKWirelessNetworkBrowser.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "netconfig/wifi/TVKWirelessNetworkSet.h"
#include "netconfig/wifi/TVKWirelessNetworksResolveContext.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/ObservableProperty.h"

#include <QMetaType>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class RunLoopTimer;

class TVKPrinterConfigurationProcessor : public TVKWirelessNetworkBrowserDelegate,
                                         public TVKConfiguredPrinterSearcherDelegate,
                                         public std::enable_shared_from_this<TVKPrinterConfigurationProcessor> {
public:
    static QString ErrorDomain() { return TVKVeskEngineError::domain(); }
    static QString EngineErrorDomain() { return QStringLiteral("com.qz.tarvik.Vesk.engine.error"); }
    static QString TargetNetworkKey() { return TVKVeskEngineError::targetNetworkKey(); }

    // The processor's own codes (ErrorDomain).
    enum Code {
        ProductConfigurationFailed = 3, // the device's UUID could not be read
        NoNetworkFound = 5,             // no network of the chosen name within the resolve time
        BonjourNameUnchangeable = 8,    // the device cannot change its Bonjour name
        DeviceNetworkUnreachable = 9,   // setup network not joined or not reached
        TargetNetworkNotRejoined = 11,  // the computer could not rejoin the target network
        LocationAuthorizationCancelled = 12,
        LocationSwitchFailed = 13,
        EnterpriseNetwork = 14,         // the following carry the network under TargetNetworkKey
        BandUnsupported = 15,
        ChannelUnsupported = 16,
        BandSwitchedOff = 17,
        // The computer's Wi-Fi is off and could not be switched on (the radio's error underneath):
        // a cause of its own, since the device's connection is not at fault.
        WiFiNotSwitchedOn = 19,
    };

    using EngineFactory = std::function<TVKVeskEngineRef(const QUrl &baseURL, quint64 initialRetriesCount,
                                                         TVKVeskEngine::CredentialsResolveBlock credentials)>;
    using SearcherFactory = std::function<std::shared_ptr<TVKConfiguredPrinterSearcher>()>;

    // What the processor works with. Empty members take the program's own: the shared Wi-Fi
    // browser, a new configured-printer searcher, an engine on the device's URL.
    struct Environment {
        std::shared_ptr<TVKWirelessNetworkBrowser> networkBrowser;
        SearcherFactory searcherFactory;
        EngineFactory engineFactory;
        Seconds resolveTimeout{30.0};
        Seconds rescanInterval{5.0};
        // Attempts at the discovery tree of the device found on the target network, for the
        // writes that finish its configuration there.
        quint64 foundDeviceVeskAttempts = TVKVeskEngine::DefaultInitialRetriesCount;
    };

    static constexpr quint64 InitialRetriesCount = 10;

    // The processor for the device: setup mode or USB; null for any other device.
    static std::shared_ptr<TVKPrinterConfigurationProcessor> processorWithPrinter(const std::shared_ptr<ITVKPrinter> &printer);
    static std::shared_ptr<TVKWirelessNetworkBrowser> defaultNetworkBrowser();
    static std::shared_ptr<TVKConfiguredPrinterSearcher> configuredPrinterSearcher();

    ~TVKPrinterConfigurationProcessor() override;
    TVKPrinterConfigurationProcessor(const TVKPrinterConfigurationProcessor &) = delete;
    TVKPrinterConfigurationProcessor &operator=(const TVKPrinterConfigurationProcessor &) = delete;

    void setDelegate(TVKPrinterConfigurationProcessorDelegate *delegate) { delegate_ = delegate; }
    TVKPrinterConfigurationProcessorDelegate *delegate() const { return delegate_; }

    // Starts once (ignored while running): takes the browser, records the Wi-Fi power and the
    // joined network, powers Wi-Fi on when it is off.
    void run();
    bool isRunning() const { return running_; }
    // Starts moving the device onto the network; ignored while a configuration is in progress.
    // Without a password the processor finds it (cache, stored, or the delegate).
    virtual void startConfiguationForBonjourName(const QString &bonjourName, const TVKVeskWirelessNetworkPtr &network,
                                                 const std::optional<QString> &password);
    // Stops the configuration without reporting anything; the processor stays running.
    virtual void cancelConfiguration();
    virtual bool canCancel() const;
    // canCancel() as last published (changes when the answer may have changed).
    ObservableProperty<bool> &canCancelProperty() { return canCancel_; }
    void removeWEPPasswordCache();
    // Ends the processor; with `restore`, returns the computer to its initial Wi-Fi state unless
    // the configuration succeeded. `completion` (may be empty) is called once that is done.
    void shutdown(bool restore, std::function<void()> completion);

    const std::optional<QString> &initialNetworkName() const { return initialNetworkName_; }
    const std::shared_ptr<const TVKWirelessNetworkSet> &availableNetworks() const { return availableNetworks_; }
    bool isConfigurationInProgress() const { return configurationInProgres_; }
    bool isRequestingNetworkCredentials() const { return requestingNetworkCredentials_; }
    const std::optional<Error> &configurationError() const { return configurationError_; }
    const std::optional<bool> &WiFiInitiallyTurnedOn() const { return WiFiInitiallyTurnedOn_; }
    const QString &printerBonjourName() const { return printerBonjourName_; }
    const TVKVeskWirelessNetworkPtr &targetNetwork() const { return targetNetwork_; }
    const QString &printerUUID() const { return printerUUID_; }
    const QString &printerSerialNumber() const { return printerSerialNumber_; }
    const TVKVeskEngineRef &VeskEngine() const { return VeskEngine_; }
    const std::shared_ptr<TVKConfiguredPrinterSearcher> &printerSearcher() const { return printerSearcher_; }
    const std::shared_ptr<TVKWirelessNetworkBrowser> &networkBrowser() const { return networkBrowser_; }
    const std::shared_ptr<TVKCancellationToken> &cancellationToken() const { return cancellationToken_; }

    // Answered by the subclasses.
    virtual std::shared_ptr<ITVKPrinter> printer() const = 0;
    virtual bool canBeSkipped() const = 0;
    virtual QString prentViewDescription() const = 0;
    // Null when there is no note.
    virtual QString connectionNotesFormat() const = 0;
    virtual QString connectionErrorSolvingNotes() const = 0;
    virtual bool disableSnapjoinOnCompletion() const = 0;
    // The device's Vesk base URL; the base answers the printer's.
    virtual std::optional<QUrl> baseVeskURL() const;

    // TVKWirelessNetworkBrowserDelegate
    void wirelessNetworkBrowserDidStartNetworksUpdate(TVKWirelessNetworkBrowser &browser) override;
    void wirelessNetworkBrowserDidChangeAvailableNetworks(TVKWirelessNetworkBrowser &browser) override;
    // TVKConfiguredPrinterSearcherDelegate
    void configuredPrinterSearcherDidFindPrinter(TVKConfiguredPrinterSearcher &searcher) override;

    // An error of the engine as the delegate gets it (see the header comment).
    static std::optional<Error> delegateErrorForEngineError(const std::optional<Error> &error);
    static Error errorWithCode(int code, const std::optional<Error> &underlying = std::nullopt,
                               const TVKWirelessNetworkPtr &targetNetwork = nullptr);

protected:
    using CompatibilityContinuation =
        std::function<void(const TVKCompatibilityChecker &checker, const std::optional<Error> &error)>;
    using ErrorContinuation = std::function<void(const std::optional<Error> &error)>;
    using Continuation = std::function<void()>;

    explicit TVKPrinterConfigurationProcessor(Environment environment);

    // The subclasses' steps, in the order the base calls them.
    virtual void prepareForConfigurationWithContinuationBlock(const CompatibilityContinuation &block) = 0;
    virtual void prepareForVeskConfigurationWithCompatibleNetworks(const QList<TVKWirelessNetworkPtr> &networks,
                                                                   const ErrorContinuation &block) = 0;
    virtual void prepareForConnectingToTargetNetworkWithContinuationBlock(const Continuation &block) = 0;
    virtual void findConfiguredPrinter();
    // Both take their argument by value: the cancellation they run may drop its source.
    virtual void reportCompletion(std::shared_ptr<ITVKPrinter> printer);
    void reportError(Error error);

    // Makes the engine on baseVeskURL() when there is none; the engine or null.
    const TVKVeskEngineRef &initializeVeskEngineIfNeeded();
    void publishCanCancel() { canCancel_.set(canCancel()); }
    template <typename Self> std::weak_ptr<Self> weakSelf() {
        return std::static_pointer_cast<Self>(shared_from_this());
    }

private:
    void handleWiFiTurinedOn(const std::optional<Error> &error);
    void resolveCompatibleNetworks(const TVKCompatibilityChecker &checker);
    void resolveNetworksWithContext(const std::shared_ptr<TVKWirelessNetworksResolveContext> &context);
    void checkCompatibleNetworksForResolveContext(const std::shared_ptr<TVKWirelessNetworksResolveContext> &context);
    void resolveNetworkCredentials(const std::shared_ptr<TVKWirelessNetworksResolveContext> &context);
    void didResolvePassword(const QString &password, const std::shared_ptr<TVKWirelessNetworksResolveContext> &context);
    void connectToPrinterNetwork(const std::shared_ptr<TVKWirelessNetworksResolveContext> &context);
    void startVeskConfiguration();
    void scheduleRenamePrinter();
    void scheduleBonjourEnabling();
    void scheduleNetworkAssociation();
    void connectToTargetNetwork();
    void continueConnectingToTargetNetwork();
    void dropVeskEngine();
    void dropPrinterSearcher();
    void setRequestingNetworkCredentials(bool requesting);
    void detachFromBrowser();

    const std::shared_ptr<TVKWirelessNetworkBrowser> networkBrowser_;
    const SearcherFactory searcherFactory_;
    const EngineFactory engineFactory_;
    const Seconds resolveTimeout_;
    const Seconds rescanInterval_;
    const quint64 foundDeviceVeskAttempts_;

    bool running_ = false;
    bool configurationInProgres_ = false;
    bool requestingNetworkCredentials_ = false;
    std::optional<QString> initialNetworkName_;
    std::shared_ptr<const TVKWirelessNetworkSet> availableNetworks_;
    TVKPrinterConfigurationProcessorDelegate *delegate_ = nullptr;
    QString printerBonjourName_;
    TVKVeskWirelessNetworkPtr targetNetwork_;
    std::optional<QString> password_;
    TVKVeskEngineRef VeskEngine_;
    QString printerUUID_;
    QString printerSerialNumber_;
    std::optional<bool> WiFiInitiallyTurnedOn_;
    std::shared_ptr<TVKConfiguredPrinterSearcher> printerSearcher_;
    std::optional<Error> configurationError_;
    std::shared_ptr<TVKCancellationToken> cancellationToken_;
    std::shared_ptr<RunLoopTimer> rescanTimer_;
    ObservableProperty<bool> canCancel_{true};
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::TVKWirelessNetworkPtr)
