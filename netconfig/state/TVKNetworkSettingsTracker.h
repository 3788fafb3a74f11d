// Records, as one usage event, how the computer's active Ethernet-class network services are
// configured and whether the servers they name (DNS servers, routers, proxies) can be reached:
// category "NetworkSettings", the failed step's event name as the action, and the services'
// descriptions joined with "; " as the label. Only while application-data collection is on.
//
// Threads: made and called on one thread, whose run loop must run for the event to be sent. The
// services are read and the servers checked on the tracker's own serial queue, one collection at a
// time (the reads are bounded by the sources' call limits once the system bus is connected, the
// check by the checker's time limit and CheckWaitLimit); the event is sent on the calling thread.
// Once the application is quitting, a collection waits no more for its check and sends nothing.
// Owns: its usage-event hooks and the sources it reads, which a collection in progress shares.
#pragma once

#include "netconfig/state/TVKNetworkHostReachabilityChecker.h"
#include "netconfig/state/TVKNetworkServiceSettings.h"

#include <QString>
#include <chrono>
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
    // The longest a collection waits for the servers' check (the checker's own limit is shorter).
    static constexpr std::chrono::seconds CheckWaitLimit{20};
    // How often a collection that waits for the check looks whether the application is quitting.
    static constexpr std::chrono::milliseconds QuitCheckInterval{200};

    // The shared tracker over the machine's own services and interfaces. The application installs
    // its usage tracker's hooks with setUsageEvents() at start-up; without hooks collection counts
    // as off and nothing is read or sent.
    static TVKNetworkSettingsTracker &defaultTracker();

    TVKNetworkSettingsTracker(UsageEvents usageEvents, std::shared_ptr<INetworkServiceSource> services,
                              std::shared_ptr<TVKInterfaceProvider> interfaces, CheckerFactory makeChecker = {});

    void setUsageEvents(UsageEvents usageEvents) { usageEvents_ = std::move(usageEvents); }
    bool isTrackingEnabled() const;

    // Collects the settings and checks the named servers on the tracker's queue, then sends the
    // event on the calling thread. Returns at once.
    void trackUserNetworkSettingsForErrorEvent(const QString &eventName);

    // The settings of the services that are described: enabled, Ethernet-class, and on an
    // interface present on this machine.
    QList<TVKNetworkServiceSettings> obtainNetworkServices() const;

    // The label of the settings with the check's results, and sending it.
    static QString labelForSettings(const QList<TVKNetworkServiceSettings> &settingsList,
                                    const TVKNetworkHostReachabilityChecker::Results &results);

private:
    static QList<TVKNetworkServiceSettings>
    obtainNetworkServices(const std::shared_ptr<INetworkServiceSource> &services,
                          const std::shared_ptr<TVKInterfaceProvider> &interfaces);
    static void trackMessage(const UsageEvents &events, const QString &label, const QString &eventAction);

    UsageEvents usageEvents_;
    std::shared_ptr<INetworkServiceSource> services_;
    std::shared_ptr<TVKInterfaceProvider> interfaces_;
    CheckerFactory makeChecker_;
};

} // namespace pravon
