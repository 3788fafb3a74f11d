// The program's single access point to the computer's Wi-Fi: powers it, scans (also for one
// name, three tries), joins with a given, cached or stored pass phrase (three tries on time-outs)
// and leaves networks, and runs the monitoring loop that re-reads the power and the joined
// network every 2 seconds and, while scanning is on, scans every 10 seconds (the first turn at
// once). Every radio call runs on one serial queue, "WirelessNetworkBrowser"; every answer,
// delegate call and property change comes on the main queue, answers in the order their
// requests were made. A request whose token is cancelled, or whose completion was dropped, ends
// without calling anything; a finished request's completion leaves the registry.
//
// Threads: requests, properties and the delegate on the main thread; radio work on the queue.
// Owns: the radio interface, the queue, the completions of pending requests and the cache of
// pass phrases that worked or were found stored during this run.
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "netconfig/state/TVKWirelessInterface.h"
#include "platform/foundation/ObservableProperty.h"

#include <QHash>
#include <QString>
#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class DispatchQueue;
class IWifiBackend;
class TVKWirelessNetworkBrowser;

class TVKWirelessNetworkBrowserDelegate {
public:
    virtual ~TVKWirelessNetworkBrowserDelegate() = default;
    virtual void wirelessNetworkBrowserPowerDidChange(TVKWirelessNetworkBrowser &) {}
    virtual void wirelessNetworkBrowserDidChangeJoinedNetwork(TVKWirelessNetworkBrowser &) {}
    virtual void wirelessNetworkBrowserDidStartNetworksUpdate(TVKWirelessNetworkBrowser &) {}
    virtual void wirelessNetworkBrowserDidChangeAvailableNetworks(TVKWirelessNetworkBrowser &) {}
};

class TVKWirelessNetworkBrowser : public TVKWirelessInterfaceDelegate,
                                  public std::enable_shared_from_this<TVKWirelessNetworkBrowser> {
public:
    using Networks = QList<TVKWirelessNetworkPtr>;
    using Token = std::shared_ptr<TVKCancellationToken>;
    using ErrorCompletion = std::function<void(const std::optional<Error> &)>;

    static constexpr std::chrono::milliseconds MonitoringInterval{2000};
    static constexpr std::chrono::milliseconds JoinRetryDelay{500};

    // How the browser waits: `after` runs a function once a delay has passed (the monitoring
    // loop's next turn; any thread), `pause` blocks the queue between join attempts. Tests give
    // a clock of their own.
    struct Timing {
        std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
        std::function<void(std::chrono::milliseconds)> pause;
    };

    // The shared browser over the machine's radio, made on first use (main thread).
    static std::shared_ptr<TVKWirelessNetworkBrowser> defaultBrowser();
    static std::shared_ptr<TVKWirelessNetworkBrowser> make(std::shared_ptr<IWifiBackend> backend, Timing timing);
    ~TVKWirelessNetworkBrowser() override;

    // Observable, changed on the main queue only.
    ObservableProperty<QString> &selectedInterfaceName() { return selectedInterfaceName_; }
    ObservableProperty<std::optional<QString>> &associatedNetworkName() { return associatedNetworkName_; }
    ObservableProperty<std::optional<bool>> &powerState() { return powerState_; }
    ObservableProperty<std::optional<Networks>> &availableNetworks() { return availableNetworks_; }
    // Counts the publications of availableNetworks (each scan result, and the clearing when the
    // power goes off). Observers of this are told of every publication, also of one that equals
    // the list before (two empty scans in a row), which availableNetworks' observers are not.
    ObservableProperty<quint64> &availableNetworksUpdates() { return availableNetworksUpdates_; }

    void setDelegate(TVKWirelessNetworkBrowserDelegate *delegate) { delegate_ = delegate; }
    TVKWirelessNetworkBrowserDelegate *delegate() const { return delegate_; }

    bool isScanningNetworks() const { return scanningNetworks_; }
    void setScanningNetworks(bool scanning) { scanningNetworks_ = scanning; }
    bool isMonitoringInterfaceState() const { return monitoringInterfaceState_; }
    void startMonitoringInterfaceState();
    void stopMonitoringInterfaceState();
    bool isShutDown() const { return shutDown_; }

    // Reads the interface's name, power and joined network (as last read) on the queue, stores
    // them in the properties on the main queue, then calls `block`.
    void updateInterfaceState(std::function<void()> block);

    void requestChangePowerState(bool on, ErrorCompletion completion, Token token = nullptr);
    // The pass phrase cached for the network, else the stored one (after `start` on the main
    // queue); nullopt at once, on the caller's thread, for a null network.
    void requestKeychainPasswordForNetwork(const TVKWirelessNetworkPtr &network, std::function<void()> start,
                                           std::function<void(const std::optional<QString> &)> completion,
                                           Token token = nullptr);
    void requestScanForNetworkWithName(const std::optional<QString> &name,
                                       std::function<void(const std::optional<Networks> &)> completion,
                                       Token token = nullptr);
    // A profile the join has to make (no saved one exists for the network) lives as `lifetime`
    // says: saved, as for the user's networks, or only while the computer stays on the network.
    void requestAssociationToNetwork(const TVKWirelessNetworkPtr &network, const std::optional<QString> &password,
                                     ErrorCompletion completion, Token token = nullptr,
                                     WifiProfileLifetime lifetime = WifiProfileLifetime::Saved);
    void requestAssociationToNetworkWithName(const QString &name, const std::optional<QString> &password,
                                             ErrorCompletion completion, Token token = nullptr);
    void requestDisassociationWithCompletion(std::function<void()> completion, Token token = nullptr);
    // Forgets the cached pass phrase of that name (on the queue); nothing for a null name.
    void requestRemoveCachedPassword(const std::optional<QString> &networkName);
    // Drops every registered completion; requests under way then end silently.
    void removePreviousRequestHandlers();
    // Drops the completions, stops monitoring and scanning and marks the browser shut down;
    // with `wait`, returns once the work already queued has run.
    void shutDown(bool wait);

    // The number of requests whose completion is still registered.
    int pendingRequestCount() const { return int(requestHandlers_.size()); }

    void wirelessInterfaceDidChangePowerState(TVKWirelessInterface &interface) override;
    void wirelessInterfaceDidChangeConnection(TVKWirelessInterface &interface) override;

private:
    TVKWirelessNetworkBrowser(std::shared_ptr<IWifiBackend> backend, Timing timing);

    // Main thread: registers a completion under the next request number.
    quint64 registerHandler(std::any handler);
    // Main thread: takes the request's completion out of the registry; nothing when it was
    // dropped or the token is cancelled.
    std::optional<std::any> takeHandler(quint64 request, const Token &token);
    // Runs `work` on the queue with the browser held weakly.
    void onQueue(std::function<void(TVKWirelessNetworkBrowser &)> work);
    void onMain(std::function<void(TVKWirelessNetworkBrowser &)> work);
    // Queue: calls the completion (of type Completion) registered under `request` with `args` on
    // the main thread, unless it was dropped or the token is cancelled meanwhile.
    template <typename Completion, typename... Args>
    void answerOnMain(quint64 request, const Token &token, Args... args);

    // Queue only.
    TVKWirelessInterface *interface();
    std::optional<Networks> networksWithName(const std::optional<QString> &name, const Token &token);
    std::optional<Error> associateToNetwork(const TVKWirelessNetworkPtr &network,
                                            const std::optional<QString> &password, const Token &token,
                                            WifiProfileLifetime lifetime = WifiProfileLifetime::Saved);
    // One turn of the monitoring loop started as `loop`; a turn of any other loop ends it.
    void processUpdateInterfaceState(quint64 loop);
    void processNetworkScanning();
    void appendResolvedCurrentNetwork(Networks &networks);

    const std::shared_ptr<IWifiBackend> backend_;
    const Timing timing_;
    const std::shared_ptr<DispatchQueue> queue_;

    // Queue only.
    std::shared_ptr<TVKWirelessInterface> interface_;
    bool interfaceMade_ = false;
    int updatesBeforeScan_ = 0;
    QHash<QString, QString> passwordsCache_;

    std::atomic<bool> scanningNetworks_{false};
    std::atomic<bool> monitoringInterfaceState_{false};
    std::atomic<quint64> monitoringLoop_{0}; // the one loop that may go on
    std::atomic<bool> shutDown_{false};

    // Main thread only.
    QHash<quint64, std::any> requestHandlers_;
    quint64 currentRequestIndex_ = 0;
    TVKWirelessNetworkBrowserDelegate *delegate_ = nullptr;
    ObservableProperty<QString> selectedInterfaceName_;
    ObservableProperty<std::optional<QString>> associatedNetworkName_;
    ObservableProperty<std::optional<bool>> powerState_;
    ObservableProperty<std::optional<Networks>> availableNetworks_;
    ObservableProperty<quint64> availableNetworksUpdates_;
};

} // namespace pravon
