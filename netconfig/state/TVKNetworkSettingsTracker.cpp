#include "netconfig/state/TVKNetworkSettingsTracker.h"

#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "platform/netstate/INetworkServiceSource.h"

#include <QSet>

namespace pravon {

TVKNetworkSettingsTracker &TVKNetworkSettingsTracker::defaultTracker() {
    static TVKNetworkSettingsTracker tracker({}, INetworkServiceSource::makeDefault(),
                                             std::make_shared<TVKNativeInterfaceProvider>());
    return tracker;
}

TVKNetworkSettingsTracker::TVKNetworkSettingsTracker(UsageEvents usageEvents,
                                                     std::shared_ptr<INetworkServiceSource> services,
                                                     std::shared_ptr<TVKInterfaceProvider> interfaces,
                                                     CheckerFactory makeChecker)
    : usageEvents_(std::move(usageEvents)), services_(std::move(services)), interfaces_(std::move(interfaces)),
      makeChecker_(std::move(makeChecker)) {
    if (!makeChecker_)
        makeChecker_ = [](const QStringList &hosts) { return TVKNetworkHostReachabilityChecker::make(hosts); };
}

bool TVKNetworkSettingsTracker::isTrackingEnabled() const {
    return usageEvents_.isAppDataCollectionEnabled && usageEvents_.isAppDataCollectionEnabled();
}

QList<TVKNetworkServiceSettings> TVKNetworkSettingsTracker::obtainNetworkServices() const {
    if (!services_)
        return {};
    QSet<QString> localNames;
    if (interfaces_)
        for (const TVKInterface &interface : interfaces_->interfaces())
            localNames.insert(interface.name());
    return TVKNetworkServiceSettings::networkServicesSettingsForServices(services_->networkServices(), localNames);
}

QString TVKNetworkSettingsTracker::labelForSettings(const QList<TVKNetworkServiceSettings> &settingsList,
                                                    const TVKNetworkHostReachabilityChecker::Results &results) {
    QStringList parts;
    for (const TVKNetworkServiceSettings &settings : settingsList)
        parts.append(settings.stringRepresentationWithHostsReacabilities(results));
    return parts.join(QStringLiteral("; "));
}

void TVKNetworkSettingsTracker::trackUserNetworkSettingsForErrorEvent(const QString &eventName) {
    if (!isTrackingEnabled())
        return;
    const QList<TVKNetworkServiceSettings> settingsList = obtainNetworkServices();
    QSet<QString> hosts;
    for (const TVKNetworkServiceSettings &settings : settingsList)
        hosts.unite(settings.referredServers());
    QStringList hostList(hosts.begin(), hosts.end());
    hostList.sort();
    std::shared_ptr<TVKNetworkHostReachabilityChecker> checker = makeChecker_(hostList);
    const UsageEvents events = usageEvents_;
    // The completion holds the checker until it has run; the checker drops it then.
    checker->scheduleCheckWithCompletionBlock(
        [checker, settingsList, eventName, events](const TVKNetworkHostReachabilityChecker::Results &results) {
            trackMessage(events, labelForSettings(settingsList, results), eventName);
        });
}

void TVKNetworkSettingsTracker::trackMessage(const UsageEvents &events, const QString &label,
                                             const QString &eventAction) {
    if (events.sendEvent)
        events.sendEvent(EventCategory, eventAction, label);
    if (events.dispatch)
        events.dispatch();
}

} // namespace pravon
