// Moves the computer's Wi-Fi interface to a temporary network location, and back, while a device
// is configured over its setup network. The temporary location is an in-memory connection
// profile ("Autocofigured location") for the setup network, bound to the Wi-Fi interface and
// getting its addresses by DHCP; it is activated in place of the profile that was active (the
// initial profile). Changing profiles needs the administrator's authorization, asked for each
// switch; a dismissed prompt ends the switch with code 2, a refused one with code 3.
//
// Switching back, or any failure after the profile was added, deletes everything the switch
// created and makes the initial profile active again; so does shutDown(), which also ends a
// switch under way (its prompt is cancelled). A manager released while on the temporary
// location does the same.
//
// States: 0 idle, 1 switching to the temporary location, 2 on it, 3 switching back; busy in 1
// and 3. The starts are ignored in any other state than theirs, so at most one switch is under
// way.
//
// Threads: calls, properties and the delegate on the main thread; every answer, delegate call
// and change of state after a start comes on the main queue. The network work runs on the
// serial queue "WiFi configuration". Owns: the backend, the queue, and (queue only) the record
// of what the switch created and of the initial profile.
#pragma once

#include "netconfig/location/TVKWiFiConfigurationManagerDelegate.h"
#include "platform/foundation/ObservableProperty.h"
#include "platform/netlocation/INetworkLocationBackend.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class DispatchQueue;

class TVKWiFiConfigurationManager : public std::enable_shared_from_this<TVKWiFiConfigurationManager> {
public:
    static inline const QString ErrorDomain = QStringLiteral("TVKWiFiConfigurationManagerError");
    enum ErrorCode {
        // The network configuration could not be read, changed or applied, or the authorization
        // failed otherwise.
        ConfigurationFailedError = 1,
        AuthorizationCancelledError = 2,
        AuthorizationDeniedError = 3,
        NoWiFiInterfaceError = 4,
    };
    enum State { Idle = 0, SwitchingToLocation = 1, OnLocation = 2, SwitchingBack = 3 };

    static inline const QString QueueLabel = QStringLiteral("WiFi configuration");
    // The temporary location's name (spelt so), which the profile carries as its id.
    static inline const QString LocationName = QStringLiteral("Autocofigured location");
    // The name of the location's one Wi-Fi service: the profile's Wi-Fi setting has no name of
    // its own, so it is kept for the record only.
    static inline const QString ServiceName = QStringLiteral("Autoconfigured WiFi");

    struct Options {
        // How long the switch waits, once the temporary profile is active, before it reports
        // success (the interface settling on its new address).
        std::chrono::milliseconds settleDelay{1000};
    };

    // The one manager over the machine's network service, made on first use (thread-safe); it
    // shuts down when the application quits.
    static std::shared_ptr<TVKWiFiConfigurationManager> sharedManager();
    static std::shared_ptr<TVKWiFiConfigurationManager> make(std::shared_ptr<INetworkLocationBackend> backend,
                                                             Options options);
    static std::shared_ptr<TVKWiFiConfigurationManager> make(std::shared_ptr<INetworkLocationBackend> backend) {
        return make(std::move(backend), Options());
    }
    ~TVKWiFiConfigurationManager();
    TVKWiFiConfigurationManager(const TVKWiFiConfigurationManager &) = delete;
    TVKWiFiConfigurationManager &operator=(const TVKWiFiConfigurationManager &) = delete;

    // Not retained: the holder clears it before it goes away.
    void setDelegate(TVKWiFiConfigurationManagerDelegate *delegate) { delegate_ = delegate; }
    TVKWiFiConfigurationManagerDelegate *delegate() const { return delegate_; }

    int state() const { return state_.get(); }
    bool isBusy() const { return busy_.get(); }
    // Observable; changed on the main thread only. busy follows state.
    ObservableProperty<int> &stateProperty() { return state_; }
    ObservableProperty<bool> &busyProperty() { return busy_; }
    // The application's name, for what the system shows of the switch.
    QString applicationName() const;

    // The network the computer joins while on the temporary location (the device's setup
    // network); the temporary profile is made for it. Set before the switch; a switch without
    // it fails with code 1.
    void setSetupNetworkName(const QByteArray &ssid) { setupNetworkName_ = ssid; }
    QByteArray setupNetworkName() const { return setupNetworkName_; }

    // In state 0 only: state 1, and the switch runs on the queue.
    void startSwitchingToAutoconfiguredLocation();
    // In state 2 only: state 3, and the switch back runs on the queue.
    void startSwitchingBack();
    // For an owner that goes away while a switch to the location is under way (its prompt may
    // still be open): the prompt is withdrawn, and whatever the authorization gives, the switch
    // ends on the initial profile, with nothing left of the location and no delegate call.
    // Ignored in any state but SwitchingToLocation.
    void abandonSwitchToLocation();

    // Ends the manager's work for good: cancels a pending authorization, waits for the work under
    // way, removes what a switch created and restores the initial profile, sets state 0 and
    // drops the delegate. No delegate call follows; later starts are ignored. Main thread;
    // blocks. A second call does nothing.
    void shutDown();
    bool isShutDown() const { return shutDown_; }

private:
    TVKWiFiConfigurationManager(std::shared_ptr<INetworkLocationBackend> backend, Options options);

    // Main thread.
    void setState(int state);
    // Runs `block` on the main queue unless the manager is gone or shut down by then.
    void onMain(std::function<void(TVKWiFiConfigurationManager &)> block);

    // Queue only.
    void switchToLocation(const QByteArray &ssid, const QString &cancellationId);
    void switchBack();
    LocationAuthorization requestAuthorization(const QString &cancellationId);
    // Whether the right was granted; otherwise the failure has been reported.
    bool performAuthorization(const QString &cancellationId);
    // Deletes what the switch created and makes the initial profile active again (when it is not);
    // the first failure, after trying every step.
    Status undoSwitch();
    // On the main queue: runs the block, sets state 0 and tells the delegate of the failure.
    void reportErrorWithCode(int code, std::function<void()> cleanUpBlock);

    const std::shared_ptr<INetworkLocationBackend> backend_;
    const Options options_;
    const std::shared_ptr<DispatchQueue> queue_;

    // Main thread.
    TVKWiFiConfigurationManagerDelegate *delegate_ = nullptr;
    QByteArray setupNetworkName_;
    ObservableProperty<int> state_{Idle};
    ObservableProperty<bool> busy_{false};

    std::atomic<bool> shutDown_{false};
    std::atomic<bool> abandoned_{false}; // the switch under way ends back on the initial profile
    // The authorization request of the switch under way, for shutDown() to cancel.
    mutable std::mutex authorizationMutex_;
    QString pendingAuthorization_;

    // Queue only: what the switch did.
    QString interfaceName_;
    std::optional<NetworkProfile> initialProfile_;
    std::optional<NetworkProfile> temporaryProfile_;
};

} // namespace pravon
