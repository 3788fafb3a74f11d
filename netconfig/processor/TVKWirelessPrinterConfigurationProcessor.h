// The configuration processor for a device in Wi-Fi setup mode: the computer leaves the user's
// network for the device's setup network (first moving to the temporary network location when
// its Wi-Fi does not get its address by DHCP), waits until the device's setup address is
// reachable, checks the device's selected band against the networks of the chosen name, lets the
// base write the network settings over Vesk, and comes back from the temporary location before
// the base rejoins the user's network. A profile the join of the setup network has to make lives
// only while the computer is on that network, so no road leaves one behind.
//
// The wait for the device is bounded: polls every second from 3 seconds after the join, for at
// most the reachability time-out (the setting SetupModeReachabilityTimeout, in seconds; 60 unless
// set, the time the screen gives the search afterwards); then the configuration ends with code 9.
// The device's Vesk base URL is its fixed setup address unless the setting SetupModeVeskURL
// names another (tests reach a simulated device on loopback that way).
//
// Threads: main thread. The location manager answers on the main queue; the polls are timers on
// the current run loop. Owns the kept continuations and the poll timer;
// the shared verifier and manager are not owned (the manager's delegate is cleared before the
// processor goes).
#pragma once

#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "netconfig/location/TVKWiFiConfigurationManager.h"
#include "netconfig/location/TVKWiFiConfigurationVerifier.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "platform/foundation/Observation.h"

#include <chrono>

namespace pravon {

class IHostPathBackend;

class TVKWirelessPrinterConfigurationProcessor : public TVKPrinterConfigurationProcessor,
                                                 public TVKWiFiConfigurationManagerDelegate {
public:
    static inline const QString VeskURLKey = QStringLiteral("SetupModeVeskURL");
    static inline const QString ReachabilityTimeoutKey = QStringLiteral("SetupModeReachabilityTimeout");
    static constexpr Seconds DefaultReachabilityTimeout{60.0};
    // A lower number of attempts at the discovery tree of the device found on the target network
    // (Environment::foundDeviceVeskAttempts) may be set; the built-in one is never raised.
    static inline const QString FoundDeviceVeskAttemptsKey = QStringLiteral("SetupModeFoundDeviceVeskAttempts");
    static inline const QString BandAuto = QStringLiteral("auto");
    static inline const QString Band24GHz = QStringLiteral("2.4GHz");

    // Whether the URL's host can be reached now (answered on the main thread).
    using ReachabilityProbe = std::function<void(const QUrl &url, std::function<void(bool up)> answer)>;

    struct SetupModeEnvironment {
        // The shared ones when empty.
        std::shared_ptr<TVKWiFiConfigurationVerifier> verifier;
        std::shared_ptr<TVKWiFiConfigurationManager> manager;
        // directRouteProbe() over the machine's own routes when empty.
        ReachabilityProbe reachabilityProbe;
        // The settings' value (else DefaultReachabilityTimeout) when unset.
        std::optional<Seconds> reachabilityTimeout;
        Seconds firstPollDelay{3.0};
        Seconds pollInterval{1.0};
    };

    // The device is up when this machine reaches one of its host's addresses directly (on a link
    // of its own, or an address of its own such as loopback): a route through a router, such as
    // the default route of the network the computer is leaving, does not lead to a device on its
    // setup network. A name is resolved first and counts as unreachable when it gives no answer
    // within `nameLimit`.
    static constexpr std::chrono::seconds NameResolutionLimit{5};
    static ReachabilityProbe directRouteProbe(std::shared_ptr<IHostPathBackend> paths,
                                              std::chrono::milliseconds nameLimit = NameResolutionLimit);

    static std::shared_ptr<TVKWirelessPrinterConfigurationProcessor> make(std::shared_ptr<TVKWirelessPrinter> printer);
    static std::shared_ptr<TVKWirelessPrinterConfigurationProcessor>
    make(std::shared_ptr<TVKWirelessPrinter> printer, Environment environment, SetupModeEnvironment setupEnvironment);
    ~TVKWirelessPrinterConfigurationProcessor() override;

    const std::shared_ptr<TVKWirelessPrinter> &wirelessPrinter() const { return wirelessPrinter_; }
    const std::shared_ptr<TVKWiFiConfigurationVerifier> &WiFiConfigurationVerifier() const { return verifier_; }
    const std::shared_ptr<TVKWiFiConfigurationManager> &WiFiConfigurationManager() const { return manager_; }
    bool isPollingReachability() const { return reachabilityTimer_ != nullptr; }
    Seconds reachabilityTimeout() const { return reachabilityTimeout_; }

    std::shared_ptr<ITVKPrinter> printer() const override { return wirelessPrinter_; }
    bool canBeSkipped() const override { return false; }
    QString prentViewDescription() const override;
    QString connectionNotesFormat() const override;
    QString connectionErrorSolvingNotes() const override;
    bool disableSnapjoinOnCompletion() const override { return true; }
    std::optional<QUrl> baseVeskURL() const override;
    // No while the location manager switches to or back from the temporary location.
    bool canCancel() const override;
    void cancelConfiguration() override;

    // TVKWiFiConfigurationManagerDelegate
    void WiFiConfigurationManagerDidSwitchToLocation(TVKWiFiConfigurationManager &manager) override;
    void WiFiConfigurationManagerDidFailSwitchToLocation(TVKWiFiConfigurationManager &manager,
                                                         const Error &error) override;
    void WiFiConfigurationManagerDidSwitchBack(TVKWiFiConfigurationManager &manager,
                                               const std::optional<Error> &error) override;

    // The band check's verdict: no error, or code 17 with the first network.
    static std::optional<Error> bandCheckError(const std::optional<QStringList> &supportedBands,
                                               const QString &selectedBand,
                                               const QList<TVKWirelessNetworkPtr> &networks);

protected:
    TVKWirelessPrinterConfigurationProcessor(std::shared_ptr<TVKWirelessPrinter> printer, Environment environment,
                                             SetupModeEnvironment setupEnvironment);

    void prepareForConfigurationWithContinuationBlock(const CompatibilityContinuation &block) override;
    void prepareForVeskConfigurationWithCompatibleNetworks(const QList<TVKWirelessNetworkPtr> &networks,
                                                           const ErrorContinuation &block) override;
    void prepareForConnectingToTargetNetworkWithContinuationBlock(const Continuation &block) override;

private:
    void continueConnectingToPrinterNetwork();
    void schedulePoll(Seconds delay);
    void waitForPrinterReachability();
    void checkNetworksCompatibilityAndReportConnected();
    void finishPreparation(const std::optional<Error> &error);
    void dropReachabilityTimer();

    const std::shared_ptr<TVKWirelessPrinter> wirelessPrinter_;
    const std::shared_ptr<TVKWiFiConfigurationVerifier> verifier_;
    const std::shared_ptr<TVKWiFiConfigurationManager> manager_;
    const ReachabilityProbe reachabilityProbe_;
    const Seconds reachabilityTimeout_;
    const Seconds firstPollDelay_;
    const Seconds pollInterval_;

    ErrorContinuation VeskPreparationFinishedBlock_;
    Continuation VeskConfigurationFinishedBlock_;
    std::shared_ptr<RunLoopTimer> reachabilityTimer_;
    QList<TVKWirelessNetworkPtr> resolvedWirelessNetworks_;
    std::chrono::steady_clock::time_point reachabilityDeadline_;
    // Counts polls started, so that the answer of a poll of an ended wait does nothing.
    quint64 pollGeneration_ = 0;
    Observation busyObservation_;
};

} // namespace pravon
