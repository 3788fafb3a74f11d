/*
 * Takes the computer onto a printer's own setup network and back again. Preparation switches to an
 * autoconfigured network location if the current one does not use DHCP, joins the setup network,
 * polls until the device has a direct route, then checks its selected band against the user's
 * networks. Each asynchronous step goes on only while VeskPreparationFinishedBlock_ is set, and
 * finishPreparation() consumes that block, so the base hears one result. After the device is
 * configured, the location is switched back before the base continues. Cancellation drops the
 * blocks uncalled, which turns late callbacks into no-ops.
 */
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/netstate/IHostPathBackend.h"

#include <algorithm>
#include <cerrno>

namespace pravon {

namespace {


// A missing, non-numeric, zero or negative setting gives the default: "20" yields 20 seconds,
// while "0" and "abc" both fall back.
Seconds reachabilityTimeoutSetting() {
    const QVariant value = UserDefaults::standard().objectForKey(TVKWirelessPrinterConfigurationProcessor::ReachabilityTimeoutKey);
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok && seconds > 0 ? Seconds(seconds) : TVKWirelessPrinterConfigurationProcessor::DefaultReachabilityTimeout;
}

} // namespace

std::shared_ptr<TVKWirelessPrinterConfigurationProcessor>
TVKWirelessPrinterConfigurationProcessor::make(std::shared_ptr<TVKWirelessPrinter> printer) {
    Environment environment;
    // A missing or non-numeric value converts to 0, which leaves the built-in number of attempts.
    const quint64 attempts = UserDefaults::standard().objectForKey(FoundDeviceVeskAttemptsKey).toULongLong();
    // The setting can only lower the number of attempts: with a built-in limit of 5, say, a
    // setting of 3 gives 3 and a setting of 9 still gives 5.
    if (attempts > 0)
        environment.foundDeviceVeskAttempts = std::min(attempts, environment.foundDeviceVeskAttempts);
    return make(std::move(printer), std::move(environment), SetupModeEnvironment());
}

std::shared_ptr<TVKWirelessPrinterConfigurationProcessor>
TVKWirelessPrinterConfigurationProcessor::make(std::shared_ptr<TVKWirelessPrinter> printer, Environment environment,
                                               SetupModeEnvironment setupEnvironment) {
    if (!printer)
        return nullptr;
    std::shared_ptr<TVKWirelessPrinterConfigurationProcessor> processor(new TVKWirelessPrinterConfigurationProcessor(
        std::move(printer), std::move(environment), std::move(setupEnvironment)));
    // canCancel follows the manager's busy flag.
    std::weak_ptr<TVKWirelessPrinterConfigurationProcessor> weak = processor;
    // Registered here and not in the constructor, because a weak pointer to the processor exists
    // only once a shared pointer owns it. The weak capture keeps the observation, which the
    // processor itself holds, from keeping the processor alive.
    processor->busyObservation_ = processor->manager_->busyProperty().observe([weak](const PropertyChange<bool> &) {
        if (const auto self = weak.lock())
            self->publishCanCancel();
    });
    return processor;
}

// Anything the setup environment leaves empty is replaced by the shared verifier, the shared
// manager, a probe over the platform's path backend and the timeout from the user's settings.
TVKWirelessPrinterConfigurationProcessor::TVKWirelessPrinterConfigurationProcessor(
    std::shared_ptr<TVKWirelessPrinter> printer, Environment environment, SetupModeEnvironment setupEnvironment)
    : TVKPrinterConfigurationProcessor(std::move(environment)), wirelessPrinter_(std::move(printer)),
      verifier_(setupEnvironment.verifier ? std::move(setupEnvironment.verifier)
                                          : TVKWiFiConfigurationVerifier::sharedVerifier()),
      manager_(setupEnvironment.manager ? std::move(setupEnvironment.manager) : TVKWiFiConfigurationManager::sharedManager()),
      reachabilityProbe_(setupEnvironment.reachabilityProbe ? std::move(setupEnvironment.reachabilityProbe)
                                                            : directRouteProbe(IHostPathBackend::makeDefault())),
      reachabilityTimeout_(setupEnvironment.reachabilityTimeout.value_or(reachabilityTimeoutSetting())),
      firstPollDelay_(setupEnvironment.firstPollDelay), pollInterval_(setupEnvironment.pollInterval) {}

TVKWirelessPrinterConfigurationProcessor::~TVKWirelessPrinterConfigurationProcessor() {
    dropReachabilityTimer();
    // Read before the delegate is cleared, because the last branch needs to know whether the
    // switch under way was this object's.
    const bool delegating = manager_->delegate() == this;
    if (delegating)
        manager_->setDelegate(nullptr);
    // Never left on the temporary location, nor on its way there (an administrator prompt may be
    // open: whatever it gives, the initial profile comes back).
    if (manager_->state() == TVKWiFiConfigurationManager::OnLocation)
        manager_->startSwitchingBack();
    else if (delegating && manager_->state() == TVKWiFiConfigurationManager::SwitchingToLocation)
        manager_->abandonSwitchToLocation();
}

QString TVKWirelessPrinterConfigurationProcessor::prentViewDescription() const {
    return localized(
        "Click on the label under device icon and give your device a name that will be easy to recognize, make sure "
        "this computer\u2019s current Wi-Fi network is selected, and then click <b>Join</b>.");
}

QString TVKWirelessPrinterConfigurationProcessor::connectionNotesFormat() const {
    return localized(
        "Note: When you click <b>Join</b>, this computer will be temporarily disconnected from your wireless network. "
        "%@");
}

QString TVKWirelessPrinterConfigurationProcessor::connectionErrorSolvingNotes() const {
    return localized(
        "An error occurred during the configuration attempt. Reset the device to its default settings, and then try "
        "again.");
}

std::optional<QUrl> TVKWirelessPrinterConfigurationProcessor::baseVeskURL() const {
    const QString configured = UserDefaults::standard().stringForKey(VeskURLKey);
    if (!configured.isEmpty()) {
        // Strict parsing plus the host test filter out unusable settings: text such as
        // "printer/path" has no scheme, parses as a bare path with an empty host, and so the
        // device's own URL is used.
        const QUrl url(configured, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    return wirelessPrinter_->baseVeskURL();
}

bool TVKWirelessPrinterConfigurationProcessor::canCancel() const {
    // While the manager is busy with a location switch, cancelling is not offered, whatever the
    // base would allow.
    return !manager_->isBusy() && TVKPrinterConfigurationProcessor::canCancel();
}

// --- Compatibility ---

void TVKWirelessPrinterConfigurationProcessor::prepareForConfigurationWithContinuationBlock(
    const CompatibilityContinuation &block) {
    if (!block)
        return;
    const std::shared_ptr<TVKWirelessPrinter> device = wirelessPrinter_;
    // The printer judges networks itself, so the block is called before this method returns. The
    // checker holds the printer and not the processor, and so stays usable after the processor is
    // gone.
    block([device](const TVKWirelessNetworkPtr &network) { return device->compatibilityForNetwork(network); },
          std::nullopt);
}

// --- Reaching the device ---

void TVKWirelessPrinterConfigurationProcessor::prepareForVeskConfigurationWithCompatibleNetworks(
    const QList<TVKWirelessNetworkPtr> &networks, const ErrorContinuation &block) {
    // Stored before anything starts: a set block is what tells every later callback that the
    // preparation is still wanted.
    VeskPreparationFinishedBlock_ = block;
    resolvedWirelessNetworks_ = networks;
    // An unknown configuration method counts as not DHCP, so in doubt the location switch is made.
    if (verifier_->isCurrentWiFiConfigurationMethodIPv4DHCP().value_or(false)) {
        continueConnectingToPrinterNetwork();
        return;
    }
    // Delegate and network name are set before the switch starts, so that its outcome finds them
    // in place.
    manager_->setDelegate(this);
    const TVKWirelessNetworkPtr setupNetwork = wirelessPrinter_->network();
    manager_->setSetupNetworkName(setupNetwork ? setupNetwork->name().toUtf8() : QByteArray());
    manager_->startSwitchingToAutoconfiguredLocation();
    publishCanCancel();
}

void TVKWirelessPrinterConfigurationProcessor::WiFiConfigurationManagerDidSwitchToLocation(TVKWiFiConfigurationManager &) {
    if (!VeskPreparationFinishedBlock_) {
        // The configuration ended while the switch ran: straight back.
        manager_->setDelegate(nullptr);
        manager_->startSwitchingBack();
        return;
    }
    continueConnectingToPrinterNetwork();
}

void TVKWirelessPrinterConfigurationProcessor::WiFiConfigurationManagerDidFailSwitchToLocation(
    TVKWiFiConfigurationManager &, const Error &error) {
    // There is no temporary location to return from after a failed switch, so the manager is let
    // go before the error is passed on.
    manager_->setDelegate(nullptr);
    // A user who declines the administrator prompt gets an error code of its own; every other
    // cause becomes LocationSwitchFailed. Both carry the manager's error inside.
    const bool cancelled = error.domain == TVKWiFiConfigurationManager::ErrorDomain &&
                           error.code == TVKWiFiConfigurationManager::AuthorizationCancelledError;
    finishPreparation(errorWithCode(cancelled ? LocationAuthorizationCancelled : LocationSwitchFailed, error));
}

void TVKWirelessPrinterConfigurationProcessor::continueConnectingToPrinterNetwork() {
    std::weak_ptr<TVKWirelessPrinterConfigurationProcessor> weak = weakSelf<TVKWirelessPrinterConfigurationProcessor>();
    const auto token = cancellationToken();
    // The setup network is joined only for this configuration: a profile the join makes for it
    // goes when the computer leaves it, whichever way the configuration ends.
    networkBrowser()->requestAssociationToNetwork(
        wirelessPrinter_->network(), std::nullopt,
        [weak, token](const std::optional<Error> &error) {
            // The join may end after cancellation or after the processor is gone; the token and
            // the block are both checked before any timer is started.
            const auto self = weak.lock();
            if (!self || (token && token->isCancelled()) || !self->VeskPreparationFinishedBlock_)
                return;
            if (error) {
                self->finishPreparation(errorWithCode(DeviceNetworkUnreachable, error));
                return;
            }
            // The first delay is added to the limit, so waiting for the network to settle costs no
            // polling time. With a first delay of 2 s and a timeout of 20 s, the deadline is 22 s
            // after the join. The steady clock keeps it independent of changes to the system time.
            self->reachabilityDeadline_ =
                std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(self->firstPollDelay_ +
                                                                                self->reachabilityTimeout_);
            self->schedulePoll(self->firstPollDelay_);
        },
        token, WifiProfileLifetime::UntilDisconnected);
}

void TVKWirelessPrinterConfigurationProcessor::schedulePoll(Seconds delay) {
    // Dropping the old timer also raises pollGeneration_, so an answer still due from an earlier
    // probe no longer counts.
    dropReachabilityTimer();
    std::weak_ptr<TVKWirelessPrinterConfigurationProcessor> weak = weakSelf<TVKWirelessPrinterConfigurationProcessor>();
    reachabilityTimer_ = RunLoopTimer::scheduled(
        RunLoop::current(), RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(delay),
        [weak](RunLoopTimer &) {
            if (const auto self = weak.lock())
                self->waitForPrinterReachability();
        });
}

void TVKWirelessPrinterConfigurationProcessor::waitForPrinterReachability() {
    reachabilityTimer_.reset();
    const std::optional<QUrl> url = baseVeskURL();
    // Ties the answer to this poll. Only an answer schedules the next poll, so probes do not pile
    // up, but a probe that never answers would stall the wait: each one must call back.
    const quint64 generation = ++pollGeneration_;
    std::weak_ptr<TVKWirelessPrinterConfigurationProcessor> weak = weakSelf<TVKWirelessPrinterConfigurationProcessor>();
    const auto answer = [weak, generation](bool up) {
        const auto self = weak.lock();
        if (!self || generation != self->pollGeneration_ || !self->VeskPreparationFinishedBlock_)
            return;
        // Tested before the deadline, so a device that answers just after it is still accepted.
        if (up) {
            self->checkNetworksCompatibilityAndReportConnected();
            return;
        }
        // Checked only after a negative answer, which guarantees at least one probe however short
        // the timeout is.
        if (std::chrono::steady_clock::now() >= self->reachabilityDeadline_) {
            TVKLog(LogLevel::Error, "[TVKWirelessPrinterConfigurationProcessor] - The device did not become reachable in time");
            self->finishPreparation(errorWithCode(
                DeviceNetworkUnreachable,
                POSIXError::make(ETIMEDOUT, QStringLiteral("The device was not reachable on its setup network"))));
            return;
        }
        self->schedulePoll(self->pollInterval_);
    };
    // No usable URL is treated as an unreachable device: polling goes on and asks baseVeskURL()
    // again each time until the deadline.
    if (!url || url->host().isEmpty()) {
        answer(false);
        return;
    }
    reachabilityProbe_(*url, answer);
}

TVKWirelessPrinterConfigurationProcessor::ReachabilityProbe
TVKWirelessPrinterConfigurationProcessor::directRouteProbe(std::shared_ptr<IHostPathBackend> paths,
                                                           std::chrono::milliseconds nameLimit) {
    return [paths = std::move(paths), nameLimit](const QUrl &url, std::function<void(bool up)> answer) {
        // One directly routed address is enough. A failed route lookup counts as no route, and so
        // does an empty address list.
        const auto direct = [paths](const QList<IPAddress> &addresses) {
            for (const IPAddress &address : addresses)
                if (!address.isNull() && paths->hasDirectRouteTo(address).valueOr(false))
                    return true;
            return false;
        };
        const QString host = url.host();
        // A numeric host needs no lookup and is answered before the probe returns; text that is
        // not an address gives a null one and goes on to name resolution.
        const IPAddress address = IPAddress::fromText(host);
        if (!address.isNull()) {
            answer(direct({address}));
            return;
        }
        // A name: the first of its answer and the time limit counts, on the main queue.
        auto answered = std::make_shared<bool>(false);
        // The flag is shared by the copies of this lambda held by the timer and by the resolver.
        // Both run it on the main queue, so it needs no lock, and the later of the two finds it
        // set and does nothing.
        auto once = [answered, answer = std::move(answer)](bool up) {
            if (std::exchange(*answered, true))
                return;
            answer(up);
        };
        DispatchQueue::main()->after(nameLimit, [once] { once(false); });
        paths->resolve(host, [direct, once](QList<IPAddress> addresses) {
            // The routes are examined in the resolver's callback, and only the result hops to the
            // main queue.
            const bool up = direct(addresses);
            DispatchQueue::main()->async([once, up] { once(up); });
        });
    };
}

// --- Band check ---

std::optional<Error> TVKWirelessPrinterConfigurationProcessor::bandCheckError(const std::optional<QStringList> &supportedBands,
                                                                             const QString &selectedBand,
                                                                             const QList<TVKWirelessNetworkPtr> &networks) {
    // Nothing can be held against the networks when the device's bands or selection are unknown,
    // when it picks the band itself, or when there are no networks to compare.
    if (selectedBand.isEmpty() || !supportedBands || supportedBands->isEmpty() || selectedBand == BandAuto ||
        networks.isEmpty())
        return std::nullopt;
    // Same values as channelBand(): 1 for 2.4 GHz and -1 for 5 GHz. With "2.4GHz" selected and
    // networks on -1 and 1, the second matches and there is no error; with both on -1,
    // BandSwitchedOff is returned naming the first network.
    const int wanted = selectedBand == Band24GHz ? 1 : -1;
    for (const TVKWirelessNetworkPtr &network : networks)
        if (network && network->channelBand() == wanted)
            return std::nullopt;
    return errorWithCode(BandSwitchedOff, std::nullopt, networks.first());
}

void TVKWirelessPrinterConfigurationProcessor::checkNetworksCompatibilityAndReportConnected() {
    // Without networks, or without an engine below, the band cannot be checked; the preparation
    // then succeeds and does not block the configuration.
    if (resolvedWirelessNetworks_.isEmpty()) {
        finishPreparation(std::nullopt);
        return;
    }
    const TVKVeskEngineRef engine = initializeVeskEngineIfNeeded();
    if (!engine) {
        finishPreparation(std::nullopt);
        return;
    }
    std::weak_ptr<TVKWirelessPrinterConfigurationProcessor> weak = weakSelf<TVKWirelessPrinterConfigurationProcessor>();
    engine->scheduleRetrievingWirelessSettings([weak](const std::optional<QStringList> &bands,
                                                      const std::optional<QList<int>> &, const QString &selectedBand,
                                                      const std::optional<Error> &) {
        const auto self = weak.lock();
        if (!self || !self->VeskPreparationFinishedBlock_)
            return;
        // The reply's own error is not passed on: it leaves the bands unknown at worst, and
        // bandCheckError() lets unknown bands through.
        self->finishPreparation(bandCheckError(bands, selectedBand, self->resolvedWirelessNetworks_));
    });
}

void TVKWirelessPrinterConfigurationProcessor::finishPreparation(const std::optional<Error> &error) {
    dropReachabilityTimer();
    // Emptied before the call, so the block may start another preparation without having it wiped,
    // and a second finishPreparation() does nothing.
    const ErrorContinuation block = std::exchange(VeskPreparationFinishedBlock_, nullptr);
    if (block)
        block(error);
}

// --- Returning ---

void TVKWirelessPrinterConfigurationProcessor::prepareForConnectingToTargetNetworkWithContinuationBlock(
    const Continuation &block) {
    // When DHCP was already in use no location was switched, so there is nothing to undo and the
    // base continues at once.
    if (manager_->state() != TVKWiFiConfigurationManager::OnLocation) {
        if (block)
            block();
        return;
    }
    // Kept until WiFiConfigurationManagerDidSwitchBack() runs it, so that the target network is
    // not joined while the location is still changing.
    VeskConfigurationFinishedBlock_ = block;
    manager_->setDelegate(this);
    manager_->startSwitchingBack();
    publishCanCancel();
}

void TVKWirelessPrinterConfigurationProcessor::WiFiConfigurationManagerDidSwitchBack(TVKWiFiConfigurationManager &,
                                                                                      const std::optional<Error> &error) {
    manager_->setDelegate(nullptr);
    if (error)
        TVKLog(LogLevel::Error, "[TVKWirelessPrinterConfigurationProcessor] - The switch back failed: %@", error->toString());
    // The base rejoins the target network whatever the switch back gave.
    const Continuation block = std::exchange(VeskConfigurationFinishedBlock_, nullptr);
    if (block)
        block();
}

// --- Cancellation ---

void TVKWirelessPrinterConfigurationProcessor::dropReachabilityTimer() {
    // Raised even when there is no timer: while a probe is running the timer is already gone, and
    // only the new number makes its answer stale.
    ++pollGeneration_;
    if (!reachabilityTimer_)
        return;
    reachabilityTimer_->invalidate();
    reachabilityTimer_.reset();
}

void TVKWirelessPrinterConfigurationProcessor::cancelConfiguration() {
    TVKPrinterConfigurationProcessor::cancelConfiguration();
    dropReachabilityTimer();
    // The blocks are dropped and not called, since a cancelled configuration has no one waiting
    // for them. Pending joins, probes and settings replies find the preparation block empty and
    // return.
    VeskPreparationFinishedBlock_ = nullptr;
    VeskConfigurationFinishedBlock_ = nullptr;
    switch (manager_->state()) {
    case TVKWiFiConfigurationManager::OnLocation:
        // Cleared first, because nothing here waits for this switch back to end.
        manager_->setDelegate(nullptr);
        manager_->startSwitchingBack();
        break;
    // Letting go here would leave the computer on the temporary location:
    // WiFiConfigurationManagerDidSwitchToLocation() must still arrive, find the block empty and
    // start the way back.
    case TVKWiFiConfigurationManager::SwitchingToLocation:
        // Stays the delegate: the switch's end takes the computer straight back.
        break;
    default:
        if (manager_->delegate() == this)
            manager_->setDelegate(nullptr);
    }
}

} // namespace pravon
