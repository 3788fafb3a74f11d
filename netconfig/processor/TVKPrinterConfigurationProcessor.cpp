/*
 * Carries one device onto the chosen Wi-Fi network through a chain of asynchronous steps, each
 * started from the answer to the one before: resolve the network, get a password, reach the
 * device, configure it over Vesk, rejoin the target network, search for the device there. run()
 * comes first and records the computer's Wi-Fi state, which shutdown() reads when it decides what
 * to put back. startConfiguationForBonjourName() makes a new cancellation token, and the blocks of
 * that configuration hold it and stop once it is cancelled. Success ends in reportCompletion() and
 * failure in reportError(); both cancel what is left before they tell the delegate, so a late
 * answer cannot report a second outcome.
 */
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"

#include "base/logging/TVKLog.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/LogSecrets.h"

namespace pravon {

namespace {

// Gives the log a word for a write that went through, where there is no error to print.
QString describeProcessorError(const std::optional<Error> &error) {
    return error ? error->toString() : QStringLiteral("none");
}

} // namespace

// The wireless cast is tried first, so a device that matched both types would be treated as a
// wireless one. A null printer fails both casts and gives null as well.
std::shared_ptr<TVKPrinterConfigurationProcessor>
TVKPrinterConfigurationProcessor::processorWithPrinter(const std::shared_ptr<ITVKPrinter> &printer) {
    if (const auto setupMode = std::dynamic_pointer_cast<TVKWirelessPrinter>(printer))
        return TVKWirelessPrinterConfigurationProcessor::make(setupMode);
    if (const auto usb = std::dynamic_pointer_cast<TVKUSBPrinter>(printer))
        return TVKUSBPrinterConfigurationProcessor::make(usb);
    return nullptr;
}

std::shared_ptr<TVKWirelessNetworkBrowser> TVKPrinterConfigurationProcessor::defaultNetworkBrowser() {
    return TVKWirelessNetworkBrowser::defaultBrowser();
}

std::shared_ptr<TVKConfiguredPrinterSearcher> TVKPrinterConfigurationProcessor::configuredPrinterSearcher() {
    return TVKConfiguredPrinterSearcher::make();
}

// Each empty member of the environment is replaced separately, so a caller may supply, for
// example, just an engine factory and keep the normal browser and searcher. The three durations
// and counts are taken as they are, with no range check.
TVKPrinterConfigurationProcessor::TVKPrinterConfigurationProcessor(Environment environment)
    : networkBrowser_(environment.networkBrowser ? std::move(environment.networkBrowser) : defaultNetworkBrowser()),
      searcherFactory_(environment.searcherFactory ? std::move(environment.searcherFactory)
                                                   : SearcherFactory(&configuredPrinterSearcher)),
      engineFactory_(environment.engineFactory
                         ? std::move(environment.engineFactory)
                         : EngineFactory([](const QUrl &url, quint64 retries, TVKVeskEngine::CredentialsResolveBlock block) {
                               return TVKVeskEngine::make(url, retries, std::move(block));
                           })),
      resolveTimeout_(environment.resolveTimeout), rescanInterval_(environment.rescanInterval),
      foundDeviceVeskAttempts_(environment.foundDeviceVeskAttempts) {}

// Blocks that hold the processor weakly find nothing to lock from here on, so the token needs no
// cancelling. What must be undone by hand is the raw delegate pointers in the browser and the
// searcher, the timer and the engine.
TVKPrinterConfigurationProcessor::~TVKPrinterConfigurationProcessor() {
    // Another processor may have taken over the shared browser in the meantime; its delegate must
    // stay in place.
    if (networkBrowser_->delegate() == this)
        networkBrowser_->setDelegate(nullptr);
    if (rescanTimer_)
        rescanTimer_->invalidate();
    dropVeskEngine();
    dropPrinterSearcher();
}

// Without a printer there is no URL, and initializeVeskEngineIfNeeded() then makes no engine.
std::optional<QUrl> TVKPrinterConfigurationProcessor::baseVeskURL() const {
    const auto device = printer();
    return device ? device->baseVeskURL() : std::nullopt;
}

// --- Errors ---

Error TVKPrinterConfigurationProcessor::errorWithCode(int code, const std::optional<Error> &underlying,
                                                      const TVKWirelessNetworkPtr &targetNetwork) {
    // The underlying error and the network are attached when given. NoNetworkFound, for example,
    // goes out bare, while BandUnsupported carries the network that was rejected.
    Error error(ErrorDomain(), code);
    if (underlying)
        error.setUnderlyingError(*underlying);
    if (targetNetwork)
        error.userInfo.insert(TargetNetworkKey(), QVariant::fromValue(targetNetwork));
    return error;
}

// Changes the domain and keeps the code and the user info: an engine error with code 3 arrives as
// code 3 of EngineErrorDomain, apart from ProductConfigurationFailed. No error in gives no error
// out, so callers dereference the result after they have found the error set.
std::optional<Error> TVKPrinterConfigurationProcessor::delegateErrorForEngineError(const std::optional<Error> &error) {
    if (!error || error->domain != TVKVeskEngineError::domain())
        return error;
    return Error(EngineErrorDomain(), error->code, error->userInfo);
}

// --- Start ---

void TVKPrinterConfigurationProcessor::run() {
    if (running_)
        return;
    running_ = true;
    // shutdown() takes a stored error as a sign that the Wi-Fi state needs restoring, so one left
    // from an earlier run must not survive into this one.
    configurationError_.reset();
    // The delegate is set before scanning starts, so that the first reports of the browser already
    // arrive here.
    networkBrowser_->setDelegate(this);
    networkBrowser_->setScanningNetworks(true);
    networkBrowser_->startMonitoringInterfaceState();
    // A power state that is not known yet counts as off and leads to the request to switch on.
    if (networkBrowser_->powerState().get().value_or(false)) {
        WiFiInitiallyTurnedOn_ = true;
        initialNetworkName_ = networkBrowser_->associatedNetworkName().get();
        const auto networks = networkBrowser_->availableNetworks().get();
        // The browser may have had its list before this processor became its delegate. Handling
        // that list as if it had just changed fills availableNetworks_ and informs the delegate at
        // once.
        if (networks && !networks->isEmpty())
            wirelessNetworkBrowserDidChangeAvailableNetworks(*networkBrowser_);
        return;
    }
    // Recorded before the request, because afterwards the radio no longer shows how it was found.
    // shutdown() switches Wi-Fi off again on the strength of this value.
    WiFiInitiallyTurnedOn_ = false;
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    networkBrowser_->requestChangePowerState(
        true,
        [weak](const std::optional<Error> &error) {
            if (const auto self = weak.lock())
                self->handleWiFiTurinedOn(error);
        },
        cancellationToken_);
}

// The joined network can be read once the radio is on. shutdown() does not use this name, since
// Wi-Fi that was off at the start is simply switched off again; it serves those who ask
// initialNetworkName(). On failure reportError() clears running_, so run() may be called again.
void TVKPrinterConfigurationProcessor::handleWiFiTurinedOn(const std::optional<Error> &error) {
    if (!error) {
        initialNetworkName_ = networkBrowser_->associatedNetworkName().get();
        return;
    }
    TVKLog(LogLevel::Error, "[TVKPrinterConfigurationProcessor] - Wi-Fi could not be switched on: %@",
           error->toString());
    reportError(errorWithCode(WiFiNotSwitchedOn, error));
}

// --- Browser delegate ---

void TVKPrinterConfigurationProcessor::wirelessNetworkBrowserDidStartNetworksUpdate(TVKWirelessNetworkBrowser &) {
    if (delegate_)
        delegate_->configurationProcessorDidStartNetworksUpdate(*this);
}

// Keeps a snapshot of the browser's list. An empty list is stored as null, so a set
// availableNetworks_ holds at least one network. The set is replaced and not altered, so whoever
// holds the earlier pointer keeps an unchanged list.
void TVKPrinterConfigurationProcessor::wirelessNetworkBrowserDidChangeAvailableNetworks(TVKWirelessNetworkBrowser &browser) {
    const auto networks = browser.availableNetworks().get();
    if (networks && !networks->isEmpty())
        availableNetworks_ = std::make_shared<const TVKWirelessNetworkSet>(*networks);
    else
        availableNetworks_.reset();
    if (delegate_)
        delegate_->configurationProcessorDidChangeAvailableNetworks(*this);
}

// --- Configuration ---

void TVKPrinterConfigurationProcessor::startConfiguationForBonjourName(const QString &bonjourName,
                                                                       const TVKVeskWirelessNetworkPtr &network,
                                                                       const std::optional<QString> &password) {
    // The flag is raised in connectToPrinterNetwork(), not here. A second call during the
    // preparation, the scans or the password question is therefore accepted and replaces the first
    // configuration; after that point it is ignored.
    if (configurationInProgres_)
        return;
    printerBonjourName_ = bonjourName;
    targetNetwork_ = network;
    password_ = password;
    // The pass phrase goes to the device (hex in its wireless profile, which it may echo): no log
    // shows it, whoever handed it over.
    if (password_)
        LogSecrets::registerSecret(*password_);
    // The UUID is what findConfiguredPrinter() searches by, so the one of a former device must go
    // before the new device has been asked.
    printerUUID_.clear();
    // A configuration that had not reached the device network yet ends here: one road at a time.
    if (cancellationToken_)
        cancellationToken_->cancel();
    if (rescanTimer_) {
        rescanTimer_->invalidate();
        rescanTimer_.reset();
    }
    // A cancelled token is not used again: each configuration gets its own. The blocks capture the
    // token and do not read the member, because a later start replaces the member and an old block
    // would then see a token that is not cancelled.
    cancellationToken_ = TVKCancellationToken::make();
    const auto token = cancellationToken_;
    const auto self = shared_from_this();
    prepareForConfigurationWithContinuationBlock(
        [self, token](const TVKCompatibilityChecker &checker, const std::optional<Error> &error) {
            // Tested before the error, so that a preparation which fails because it was cancelled
            // reports nothing.
            if (token->isCancelled())
                return;
            if (error)
                self->reportError(*error);
            else
                self->resolveCompatibleNetworks(checker);
        });
}

// Starts from the networks the browser has already seen. If one of that name fits, the
// configuration goes on without a scan; otherwise the rescans begin with the same context, which
// keeps what was found so far. Without a target network the name is empty.
void TVKPrinterConfigurationProcessor::resolveCompatibleNetworks(const TVKCompatibilityChecker &checker) {
    auto context = std::make_shared<TVKWirelessNetworksResolveContext>(checker, resolveTimeout_);
    const QString name = targetNetwork_ ? targetNetwork_->networkName() : QString();
    if (availableNetworks_) {
        if (const auto networks = availableNetworks_->networksWithName(name))
            context->setLastResolvedNetworks(*networks);
    }
    if (context->lastResolvedCompatibility() == TVKWirelessNetworkCompatibilityFits)
        checkCompatibleNetworksForResolveContext(context);
    else
        resolveNetworksWithContext(context);
}

// One round of the search: a scan, then either the verdict or a timer that calls this method
// again. The same context passes from round to round. The loop ends when a network fits, when the
// context expires or when the token is cancelled.
void TVKPrinterConfigurationProcessor::resolveNetworksWithContext(
    const std::shared_ptr<TVKWirelessNetworksResolveContext> &context) {
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    const QString name = targetNetwork_ ? targetNetwork_->networkName() : QString();
    networkBrowser_->requestScanForNetworkWithName(
        name,
        [weak, token, context](const std::optional<TVKWirelessNetworkBrowser::Networks> &networks) {
            const auto self = weak.lock();
            if (!self || token->isCancelled())
                return;
            // An empty answer leaves the networks of the earlier scan in the context, so a network
            // missed once is not lost for the verdict.
            if (networks && !networks->isEmpty())
                context->setLastResolvedNetworks(*networks);
            // Expiry is looked at when a scan answers, not by a timer of its own, so the search
            // can outlast its limit. With the default values, an answer just short of 30 s still
            // waits another 5 s and then scans once more.
            if (context->lastResolvedCompatibility() == TVKWirelessNetworkCompatibilityFits || context->isExpired()) {
                self->checkCompatibleNetworksForResolveContext(context);
                return;
            }
            if (self->rescanTimer_)
                self->rescanTimer_->invalidate();
            // Kept in the member so that a cancellation or a new start can invalidate it. The
            // block tests the token again, since the configuration may have ended during the wait.
            self->rescanTimer_ = RunLoopTimer::scheduled(
                RunLoop::main(),
                RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(self->rescanInterval_),
                [weak, token, context](RunLoopTimer &) {
                    const auto again = weak.lock();
                    if (again && !token->isCancelled())
                        again->resolveNetworksWithContext(context);
                });
        },
        cancellationToken_);
}

// Turns the result of the search into one error or the next step. The order decides which error is
// seen: an enterprise network on an unsupported band gives code 14, not 15, because a different
// band would not make it usable here.
void TVKPrinterConfigurationProcessor::checkCompatibleNetworksForResolveContext(
    const std::shared_ptr<TVKWirelessNetworksResolveContext> &context) {
    const TVKWirelessNetworkPtr network = context->mostCompatibleNetwork();
    if (!network) {
        reportError(errorWithCode(NoNetworkFound));
        return;
    }
    if (network->isEnterprise()) {
        reportError(errorWithCode(EnterpriseNetwork, std::nullopt, network));
        return;
    }
    // These values get here after the context has expired without a fit. The compatibility belongs
    // to the last resolved networks, and the error carries the most compatible of them.
    switch (context->lastResolvedCompatibility()) {
    case TVKWirelessNetworkCompatibilityBandUnsupported:
        reportError(errorWithCode(BandUnsupported, std::nullopt, network));
        return;
    case TVKWirelessNetworkCompatibilityChannelUnsupported:
        reportError(errorWithCode(ChannelUnsupported, std::nullopt, network));
        return;
    case TVKWirelessNetworkCompatibilityBandSwitchedOff:
        reportError(errorWithCode(BandSwitchedOff, std::nullopt, network));
        return;
    // Covers a network that fits as well as the values without a case of their own, which are let
    // through.
    default:
        resolveNetworkCredentials(context);
    }
}

// The flag goes first, because publishCanCancel() asks canCancel(), which reads it. Writing the
// flag directly would leave observers of canCancelProperty() with the old answer.
void TVKPrinterConfigurationProcessor::setRequestingNetworkCredentials(bool requesting) {
    requestingNetworkCredentials_ = requesting;
    publishCanCancel();
}

// Looks for a password in three places, in this order: the one given at the start, the keychain,
// the user through the delegate. The network cannot be null here, as
// checkCompatibleNetworksForResolveContext() has already turned that case into an error.
void TVKPrinterConfigurationProcessor::resolveNetworkCredentials(
    const std::shared_ptr<TVKWirelessNetworksResolveContext> &context) {
    const TVKWirelessNetworkPtr network = context->mostCompatibleNetwork();
    // An open network needs no password, and one already given is used without asking the
    // keychain. On this path the delegate hears neither the start nor the finish of a credentials
    // look-up.
    if (password_ || !network->isEncrypted()) {
        connectToPrinterNetwork(context);
        return;
    }
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    networkBrowser_->requestKeychainPasswordForNetwork(
        network,
        [weak, token] {
            const auto self = weak.lock();
            if (!self || token->isCancelled())
                return;
            // Makes canCancel() false while the keychain look-up is open.
            self->setRequestingNetworkCredentials(true);
            if (self->delegate_)
                self->delegate_->configurationProcessorDidStartResolveNetworkCredentials(*self);
        },
        [weak, token, context](const std::optional<QString> &password) {
            const auto self = weak.lock();
            if (!self || token->isCancelled())
                return;
            // Lowered before the branches below, so that cancelling is possible again while the
            // user is being asked.
            self->setRequestingNetworkCredentials(false);
            if (password) {
                self->didResolvePassword(*password, context);
                return;
            }
            // With no password and nobody to ask, the configuration ends silently: no error is
            // reported and running_ stays set.
            if (!self->delegate_) {
                self->cancelConfiguration();
                return;
            }
            // The handler keeps the processor until the user has answered; only its first call counts.
            const auto answered = std::make_shared<bool>(false);
            self->delegate_->configurationProcessorDidRequestPasswordForNetwork(
                *self, self->targetNetwork_, [self, token, context, answered](const std::optional<QString> &entered) {
                    // exchange() returns the old value: false on the first call, which goes on,
                    // and true on the second, which returns here.
                    if (token->isCancelled() || std::exchange(*answered, true))
                        return;
                    // No value means the user declined, which cancels without an error. An empty
                    // text is still a value and goes on as the password.
                    if (entered)
                        self->didResolvePassword(*entered, context);
                    else
                        self->cancelConfiguration();
                });
        },
        cancellationToken_);
}

// Shared end of the keychain look-up and the user's answer. The password is registered before it
// is stored or passed on, so that no later log line can show it.
void TVKPrinterConfigurationProcessor::didResolvePassword(
    const QString &password, const std::shared_ptr<TVKWirelessNetworksResolveContext> &context) {
    // Stored on the computer or typed, it is a secret of the log from now on.
    LogSecrets::registerSecret(password);
    password_ = password;
    if (delegate_)
        delegate_->configurationProcessorDidFinishResolveNetworkCredentials(*this);
    connectToPrinterNetwork(context);
}

// From here until cancelConfiguration() a new start is ignored, since the subclass may now be
// changing the computer's network.
void TVKPrinterConfigurationProcessor::connectToPrinterNetwork(
    const std::shared_ptr<TVKWirelessNetworksResolveContext> &context) {
    configurationInProgres_ = true;
    if (delegate_)
        delegate_->configurationProcessorDidStartConnectingToDeviceNetwork(*this);
    // Held weakly: the subclass keeps this block while it prepares, and a strong hold would keep
    // a released processor running its road (and its switches of the network) with no owner.
    const std::weak_ptr<TVKPrinterConfigurationProcessor> weak = shared_from_this();
    const auto token = cancellationToken_;
    // Hands over the whole list of resolved networks, not just the best one, for the subclass to
    // work with.
    prepareForVeskConfigurationWithCompatibleNetworks(context->lastResolvedNetworks(),
                                                      [weak, token](const std::optional<Error> &error) {
                                                          const auto self = weak.lock();
                                                          if (!self || token->isCancelled())
                                                              return;
                                                          if (error)
                                                              self->reportError(*error);
                                                          else
                                                              self->startVeskConfiguration();
                                                      });
}

// Returns a reference to the member, so it is null when there is no valid URL and it changes when
// the engine is dropped. An engine that exists is reused without comparing its URL with the
// present one.
const TVKVeskEngineRef &TVKPrinterConfigurationProcessor::initializeVeskEngineIfNeeded() {
    if (VeskEngine_)
        return VeskEngine_;
    const std::optional<QUrl> url = baseVeskURL();
    if (!url || !url->isValid())
        return VeskEngine_;
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    VeskEngine_ = engineFactory_(*url, InitialRetriesCount,
                                 [weak](const VKURLAuthenticationChallengeRef &challenge, quint64 retry) {
                                     const auto self = weak.lock();
                                     if (self && self->delegate_)
                                         self->delegate_->configurationProcessorDidRequestAuthentication(*self, challenge,
                                                                                                        retry);
                                     else if (challenge)
                                         challenge->cancellChallenge();
                                 });
    return VeskEngine_;
}

// First of the Vesk steps: reads the device's UUID and serial number, then goes on to the rename,
// the enabling of Bonjour and the association.
void TVKPrinterConfigurationProcessor::startVeskConfiguration() {
    if (delegate_)
        delegate_->configurationProcessorDidStartDeviceSetup(*this);
    // A subclass may have made the engine during its preparation. Its pending requests are
    // cancelled, but the engine itself is kept, and initializeVeskEngineIfNeeded() returns it
    // below.
    if (VeskEngine_)
        VeskEngine_->cancel();
    dropPrinterSearcher();
    // A copy and not a reference, so this call has its own hold on the engine even if the member
    // is emptied meanwhile.
    const TVKVeskEngineRef engine = initializeVeskEngineIfNeeded();
    if (!engine) {
        reportError(errorWithCode(ProductConfigurationFailed));
        return;
    }
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    engine->scheduleRetrievingProductConfiguration(
        [weak, token](const QString &, const QString &, const QString &deviceUUID, const QString &serialNumber,
                      const std::optional<Error> &error) {
            const auto self = weak.lock();
            if (!self || token->isCancelled())
                return;
            // A UUID is enough to go on, even if an error came with it, because the later search
            // depends on it. With no UUID the step fails, also when no error was given.
            if (!deviceUUID.isEmpty()) {
                self->printerUUID_ = deviceUUID;
                self->printerSerialNumber_ = serialNumber;
                // An empty name means the device keeps the one it has, so the rename is skipped.
                if (!self->printerBonjourName_.isEmpty())
                    self->scheduleRenamePrinter();
                else
                    self->scheduleBonjourEnabling();
                return;
            }
            // A refused connection passes on as an engine error with its own code. Other failures
            // become ProductConfigurationFailed with the cause underneath.
            if (error && error->domain == TVKVeskEngineError::domain() &&
                error->code == TVKVeskEngineError::DeviceConnectionRefused) {
                self->reportError(*delegateErrorForEngineError(error));
                return;
            }
            self->reportError(errorWithCode(ProductConfigurationFailed, error));
        });
}

// Reads the current name info first, because the change request needs it as an argument. The token
// test in the blocks also protects VeskEngine_: cancelConfiguration() empties the member and
// cancels the token together.
void TVKPrinterConfigurationProcessor::scheduleRenamePrinter() {
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    VeskEngine_->scheduleRetrievingBonjourNameInfo([weak, token](const TVKVeskBonjourNameInfoPtr &info,
                                                                 const std::optional<Error> &error) {
        const auto self = weak.lock();
        if (!self || token->isCancelled())
            return;
        // Without info there is nothing to base a change on, so this gives code 8 whatever the
        // error was. The next branch therefore handles errors that came together with info.
        if (!info || (error && error->domain == TVKVeskEngineError::domain() &&
                      error->code == TVKVeskEngineError::ResourceMissing)) {
            self->reportError(errorWithCode(BonjourNameUnchangeable));
            return;
        }
        if (error) {
            self->reportError(*delegateErrorForEngineError(error));
            return;
        }
        self->VeskEngine_->scheduleBonjourNameChange(self->printerBonjourName_, info,
                                                     [weak, token](const std::optional<Error> &renameError) {
                                                         const auto again = weak.lock();
                                                         if (!again || token->isCancelled())
                                                             return;
                                                         if (renameError)
                                                             again->reportError(*delegateErrorForEngineError(renameError));
                                                         else
                                                             again->scheduleBonjourEnabling();
                                                     });
    });
}

// A failure here is logged and the configuration continues; the association does not depend on the
// answer.
void TVKPrinterConfigurationProcessor::scheduleBonjourEnabling() {
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    VeskEngine_->scheduleEnableBonjour([weak, token](const std::optional<Error> &error) {
        const auto self = weak.lock();
        if (!self || token->isCancelled())
            return;
        if (error)
            TVKLog(LogLevel::Warning, "[TVKPrinterConfigurationProcessor] - Bonjour could not be enabled: %@", error->toString());
        self->scheduleNetworkAssociation();
    });
}

void TVKPrinterConfigurationProcessor::scheduleNetworkAssociation() {
    // Stays empty for an open network, for a missing password and for an encrypted network that is
    // neither WPA nor WEP.
    QVariantMap authenticationInfo;
    if (targetNetwork_ && targetNetwork_->isEncrypted() && password_) {
        if (targetNetwork_->isWPANetwork())
            authenticationInfo =
                TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(*password_);
        else if (targetNetwork_->isWEPNetwork())
            authenticationInfo = TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWEPKeys({*password_});
    }
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    VeskEngine_->scheduleAssociationToWirelessNetwork(
        targetNetwork_, authenticationInfo,
        [weak, token](const TVKVeskWirelessNetworkPtr &, const std::optional<Error> &error) {
            const auto self = weak.lock();
            if (!self || token->isCancelled())
                return;
            // A device that joins the target network may leave the one it was reached on before
            // its answer gets through. That error is therefore taken as success, and the search
            // for the device later shows whether it arrived.
            const bool deviceLeft = error && error->domain == TVKVeskEngineError::domain() &&
                                    error->code == TVKVeskEngineError::DeviceLeftNetwork;
            if (error && !deviceLeft) {
                self->reportError(*delegateErrorForEngineError(error));
                return;
            }
            if (deviceLeft)
                TVKLog(LogLevel::Warning, "[TVKPrinterConfigurationProcessor] - The device left its network after the association");
            // The engine is bound to the address the device had before the association. A new one
            // is made on the URL of the device found later.
            self->dropVeskEngine();
            self->connectToTargetNetwork();
        });
}

// Lets the subclass finish with its connection to the device before the computer is sent back to
// the target network.
void TVKPrinterConfigurationProcessor::connectToTargetNetwork() {
    if (delegate_)
        delegate_->configurationProcessorDidStartRestoringInitialConnection(*this);
    const auto self = shared_from_this();
    const auto token = cancellationToken_;
    prepareForConnectingToTargetNetworkWithContinuationBlock([self, token] {
        if (!token->isCancelled())
            self->continueConnectingToTargetNetwork();
    });
}

// Uses the same name and password that the device was given. A failure ends the configuration with
// TargetNetworkNotRejoined, because the search that follows looks for the device on that network.
void TVKPrinterConfigurationProcessor::continueConnectingToTargetNetwork() {
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    // Not cancelled with the token: the computer returns to the target network whatever follows.
    networkBrowser_->requestAssociationToNetworkWithName(
        targetNetwork_ ? targetNetwork_->networkName() : QString(), password_,
        [weak, token](const std::optional<Error> &error) {
            const auto self = weak.lock();
            if (!self || token->isCancelled())
                return;
            if (error)
                self->reportError(errorWithCode(TargetNetworkNotRejoined, error));
            else
                self->findConfiguredPrinter();
        });
}

void TVKPrinterConfigurationProcessor::findConfiguredPrinter() {
    if (delegate_)
        delegate_->configurationProcessorDidStartConfiguredPrinterSearch(*this);
    dropPrinterSearcher();
    printerSearcher_ = searcherFactory_();
    // Set before the search starts, so that a device found at once is not missed.
    printerSearcher_->setDelegate(this);
    printerSearcher_->findPrinterWithDeviceIdentifier(printerUUID_, std::nullopt);
}

// --- Finishing ---

void TVKPrinterConfigurationProcessor::configuredPrinterSearcherDidFindPrinter(TVKConfiguredPrinterSearcher &searcher) {
    // Last stretch of a configuration. The serial number read over Vesk is handed to the printer
    // object, which was newly found on the target network.
    const std::shared_ptr<TVKNetworkPrinter> found = searcher.printer();
    if (found)
        found->updateSerialNumber(printerSerialNumber_);
    if (VeskEngine_)
        VeskEngine_->cancel();
    const std::optional<QUrl> url = found ? found->baseVeskURL() : std::nullopt;
    // With no URL to write to, or a subclass that wants no finishing writes, the configuration is
    // complete as it stands.
    if (!url || !disableSnapjoinOnCompletion()) {
        reportCompletion(found);
        return;
    }
    // Made directly and not through initializeVeskEngineIfNeeded(), which would use baseVeskURL()
    // instead of the found device's address. It gets its own number of attempts and an empty
    // credentials block, so this engine does not ask the delegate.
    VeskEngine_ = engineFactory_(*url, foundDeviceVeskAttempts_, {});
    std::weak_ptr<TVKPrinterConfigurationProcessor> weak = weak_from_this();
    const auto token = cancellationToken_;
    const std::shared_ptr<ITVKPrinter> device = found;
    VeskEngine_->scheduleSnapjoinDisable([weak, token, device](const std::optional<Error> &error) {
        const auto self = weak.lock();
        if (!self || token->isCancelled())
            return;
        // An error with code 2, whatever its domain, leads to a second write, which enables direct
        // printing. Other answers, failures included, complete the configuration: the device is
        // already on the network, so these writes cannot turn it into an error.
        if (error && error->code == 2) {
            self->VeskEngine_->scheduleEnableDirectPrint([weak, token, device](const std::optional<Error> &printError) {
                const auto again = weak.lock();
                if (!again || token->isCancelled())
                    return;
                TVKLog(LogLevel::Info, "[TVKPrinterConfigurationProcessor] - Direct printing enabled, error: %@",
                       describeProcessorError(printError));
                again->reportCompletion(device);
            });
            return;
        }
        self->reportCompletion(device);
    });
}

// Cancels first, so the delegate finds the processor idle and may act on it from within the call.
// With running_ false and no stored error, a later shutdown() leaves the computer on its present
// network.
void TVKPrinterConfigurationProcessor::reportCompletion(std::shared_ptr<ITVKPrinter> printer) {
    running_ = false;
    cancelConfiguration();
    if (delegate_)
        delegate_->configurationProcessorDidFindConfiguredPrinter(*this, printer);
}

void TVKPrinterConfigurationProcessor::reportError(Error error) {
    TVKLog(LogLevel::Error, "[TVKPrinterConfigurationProcessor] - Configuration failed: %@", error.toString());
    // Stored because running_ is cleared next: shutdown() would otherwise take a failed
    // configuration for a finished one and restore nothing.
    configurationError_ = error;
    running_ = false;
    cancelConfiguration();
    if (delegate_)
        delegate_->configurationProcessorDidReportError(*this, error);
}

// --- Cancellation and shutdown ---

void TVKPrinterConfigurationProcessor::dropVeskEngine() {
    if (!VeskEngine_)
        return;
    // The member is emptied before cancel(), so code that cancel() may run finds no engine here
    // and a nested call returns at once.
    TVKVeskEngineRef engine = std::exchange(VeskEngine_, nullptr);
    engine->cancel();
    // Released after the current call returns: it may be the engine's own completion running.
    DispatchQueue::main()->async([engine = std::move(engine)] {});
}

void TVKPrinterConfigurationProcessor::dropPrinterSearcher() {
    if (!printerSearcher_)
        return;
    auto searcher = std::exchange(printerSearcher_, nullptr);
    // Cleared before cancel(), so nothing the searcher does while stopping reaches this processor.
    searcher->setDelegate(nullptr);
    searcher->cancel();
    // Released later for the same reason as the engine: configuredPrinterSearcherDidFindPrinter()
    // runs inside a call of this searcher and can get here through reportCompletion().
    DispatchQueue::main()->async([searcher = std::move(searcher)] {});
}

// Advice for the interface, not a lock: cancelConfiguration() does not ask it, and shutdown()
// cancels even during a look-up.
bool TVKPrinterConfigurationProcessor::canCancel() const {
    return !requestingNetworkCredentials_;
}

// Stops the timer, the engine, the searcher and the token's requests, and may be repeated, since
// each part is tested first. It leaves running_ alone, so after a plain cancel shutdown() still
// restores the Wi-Fi state; reportCompletion() and reportError() clear the flag themselves.
void TVKPrinterConfigurationProcessor::cancelConfiguration() {
    if (rescanTimer_) {
        rescanTimer_->invalidate();
        rescanTimer_.reset();
    }
    dropVeskEngine();
    dropPrinterSearcher();
    configurationInProgres_ = false;
    if (cancellationToken_)
        cancellationToken_->cancel();
    // The browser drops the answer of a pending look-up; the flag must not outlive it.
    if (requestingNetworkCredentials_)
        setRequestingNetworkCredentials(false);
}

// Does nothing before a target network has been set or when the network is not a WEP one.
void TVKPrinterConfigurationProcessor::removeWEPPasswordCache() {
    if (targetNetwork_ && targetNetwork_->isWEPNetwork())
        networkBrowser_->requestRemoveCachedPassword(targetNetwork_->networkName());
}

// Must come before the requests that shutdown() makes to restore the network, because it removes
// the handlers registered up to now and the completion would be lost with them.
void TVKPrinterConfigurationProcessor::detachFromBrowser() {
    if (networkBrowser_->delegate() == this)
        networkBrowser_->setDelegate(nullptr);
    networkBrowser_->setScanningNetworks(false);
    networkBrowser_->removePreviousRequestHandlers();
}

void TVKPrinterConfigurationProcessor::shutdown(bool restore, std::function<void()> completion) {
    cancelConfiguration();
    detachFromBrowser();
    // Read before both fields are cleared below. After a success neither is set, giving false;
    // after a failure the error is set, and after a plain cancel running_ still is, both giving
    // true.
    const bool restoringNeeded = running_ || configurationError_.has_value();
    running_ = false;
    configurationError_.reset();
    const auto done = [completion = std::move(completion)] {
        if (completion)
            completion();
    };
    // WiFiInitiallyTurnedOn_ has no value if run() was not called, and then there is no state to
    // return to. The completion runs within this call here, not later.
    if (!restore || !restoringNeeded || !WiFiInitiallyTurnedOn_) {
        done();
        return;
    }
    if (!*WiFiInitiallyTurnedOn_) {
        // The completion is called even if the radio could not be switched off, so the caller is
        // not kept waiting by a failure.
        networkBrowser_->requestChangePowerState(false, [done](const std::optional<Error> &) { done(); });
        return;
    }
    // The joined network as it is now (the monitoring loop's last reading may predate the
    // processor's own joins).
    const auto browser = networkBrowser_;
    // The blocks below capture the browser and the name but not the processor, so the restoration
    // can finish after its owner has let the processor go.
    const std::optional<QString> initial = initialNetworkName_;
    browser->updateInterfaceState([browser, initial, done] {
        // Two missing names are equal too: a computer that had joined no network and has none now
        // needs nothing.
        if (browser->associatedNetworkName().get() == initial) {
            done();
            return;
        }
        // There was no network at the start but there is one now, so the computer leaves it and
        // joins no other.
        if (!initial) {
            browser->requestDisassociationWithCompletion(done);
            return;
        }
        // No password is passed, because the processor does not know the one of the initial
        // network. A failure is logged and the completion still runs.
        browser->requestAssociationToNetworkWithName(*initial, std::nullopt, [done](const std::optional<Error> &error) {
            if (error)
                TVKLog(LogLevel::Error, "[TVKPrinterConfigurationProcessor] - The initial network could not be rejoined: %@",
                       error->toString());
            done();
        });
    });
}

} // namespace pravon
