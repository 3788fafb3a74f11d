// Records, as one usage event, how the computer's active Ethernet-class network services are
// configured and whether the servers they name (DNS servers, routers, proxies) can be reached:
// category "NetworkSettings", the failed step's event name as the action, and the services'
// descriptions joined with "; " as the label. Only while application-data collection is on.
//
// Threads: the caller's thread, whose run loop must run until the reachability check ends (at
// most the checker's time limit). Owns: its usage-event hooks and the sources it reads; each
// collection keeps its checker alive until the check completes.
#pragma once

#include "netconfig/state/TVKNetworkHostReachabilityChecker.h"
#include "netconfig/state/TVKNetworkServiceSettings.h"

#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class INetworkServiceSource;
class TVKInterfaceProvider;

class TVKNetworkSettingsTracker {
public:
    // The usage tracker's side: the application-data consent, sending one event, dispatching.
    struct UsageEvents {
        std::function<bool()> isAppDataCollectionEnabled;
        std::function<void(const QString &category, const QString &action, const QString &label)> sendEvent;
        std::function<void()> dispatch;
    };
    using CheckerFactory = std::function<std::shared_ptr<TVKNetworkHostReachabilityChecker>(const QStringList &hosts)>;

    static inline const QString EventCategory = QStringLiteral("NetworkSettings");

    // The shared tracker over the machine's own services and interfaces. The application installs
    // its usage tracker's hooks with setUsageEvents() at start-up; without hooks collection counts
    // as off and nothing is read or sent.
    static TVKNetworkSettingsTracker &defaultTracker();

    TVKNetworkSettingsTracker(UsageEvents usageEvents, std::shared_ptr<INetworkServiceSource> services,
                              std::shared_ptr<TVKInterfaceProvider> interfaces, CheckerFactory makeChecker = {});

    void setUsageEvents(UsageEvents usageEvents) { usageEvents_ = std::move(usageEvents); }
    bool isTrackingEnabled() const;

    // Collects the settings, checks the named servers and sends the event when the check ends.
    void trackUserNetworkSettingsForErrorEvent(const QString &eventName);

    // The settings of the services that are described: enabled, Ethernet-class, and on an
    // interface present on this machine.
    QList<TVKNetworkServiceSettings> obtainNetworkServices() const;

    // The label of the settings with the check's results, and sending it.
    static QString labelForSettings(const QList<TVKNetworkServiceSettings> &settingsList,
                                    const TVKNetworkHostReachabilityChecker::Results &results);

private:
    static void trackMessage(const UsageEvents &events, const QString &label, const QString &eventAction);

    UsageEvents usageEvents_;
    std::shared_ptr<INetworkServiceSource> services_;
    std::shared_ptr<TVKInterfaceProvider> interfaces_;
    CheckerFactory makeChecker_;
};

} // namespace pravon
