/*
 * Collects the settings of the network services, has the hosts they name checked, and passes the
 * combined label to hooks supplied by the application. One call crosses threads twice: the
 * caller's thread copies the hooks and sources, a serial queue reads and waits, and the caller's
 * run loop sends the event. The queued work holds those copies rather than the tracker, so it
 * depends neither on the tracker staying alive nor on hooks installed later.
 */
#include "netconfig/state/TVKNetworkSettingsTracker.h"

#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/netstate/INetworkServiceSource.h"

#include <QSet>
#include <algorithm>
#include <optional>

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
    // Filling in an empty factory here lets the queued work call it without a test.
    if (!makeChecker_)
        makeChecker_ = [](const QStringList &hosts) { return TVKNetworkHostReachabilityChecker::make(hosts); };
}

bool TVKNetworkSettingsTracker::isTrackingEnabled() const {
    // The hook is tested first because calling an empty std::function throws.
    return usageEvents_.isAppDataCollectionEnabled && usageEvents_.isAppDataCollectionEnabled();
}

QList<TVKNetworkServiceSettings> TVKNetworkSettingsTracker::obtainNetworkServices() const {
    return obtainNetworkServices(services_, interfaces_);
}

// Takes the sources as arguments so that queued work can call it without a tracker. Without an
// interface provider the name set stays empty and the filter drops every service.
QList<TVKNetworkServiceSettings>
TVKNetworkSettingsTracker::obtainNetworkServices(const std::shared_ptr<INetworkServiceSource> &services,
                                                 const std::shared_ptr<TVKInterfaceProvider> &interfaces) {
    if (!services)
        return {};
    QSet<QString> localNames;
    if (interfaces)
        for (const TVKInterface &interface : interfaces->interfaces())
            localNames.insert(interface.name());
    return TVKNetworkServiceSettings::networkServicesSettingsForServices(services->networkServices(), localNames);
}

// Keeps the order of the list, as in "en0[;IPv4:DHCP]; en1[;IPv4:DHCP]". An empty list gives an
// empty label, and the event is still sent with it.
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
    // The services are read over the system bus and the check waits on name lookups: both on the
    // tracker's own queue, never on the caller's thread. The event goes back to the caller's.
    static const std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::makeSerial(QStringLiteral("NetworkSettingsTracker"));
    // A weak reference, so a collection in progress does not keep the caller's loop alive; if the
    // loop is gone at the end, the event is dropped.
    const std::weak_ptr<RunLoop> caller = RunLoop::current();
    queue->async([services = services_, interfaces = interfaces_, makeChecker = makeChecker_,
                  events = usageEvents_, eventName, caller] {
        const QList<TVKNetworkServiceSettings> settingsList = obtainNetworkServices(services, interfaces);
        QSet<QString> hosts;
        for (const TVKNetworkServiceSettings &settings : settingsList)
            hosts.unite(settings.referredServers());
        QStringList hostList(hosts.begin(), hosts.end());
        // A QSet has no defined order; sorting gives the checker the same list for the same hosts.
        hostList.sort();
        const std::shared_ptr<TVKNetworkHostReachabilityChecker> checker = makeChecker(hostList);
        // The completion block shares ownership of this slot, so an answer arriving after the wait
        // has ended still writes to live memory. While the optional is empty there is no answer
        // yet, which differs from an answer holding no hosts.
        const auto results = std::make_shared<std::optional<TVKNetworkHostReachabilityChecker::Results>>();
        checker->scheduleCheckWithCompletionBlock(
            [results](const TVKNetworkHostReachabilityChecker::Results &answered) { *results = answered; });
        // The checker ends its check within its own time limit; this thread's loop runs it until
        // then, and past a limit of its own the hosts not answered are sent without a result. A
        // quit does not wait for the check: the application takes no event once it is going.
        const std::shared_ptr<RunLoop> loop = RunLoop::current();
        const RunLoop::TimePoint deadline = RunLoop::Clock::now() + CheckWaitLimit;
        while (!*results && !DispatchQueue::isEnding()) {
            const RunLoop::TimePoint now = RunLoop::Clock::now();
            if (now >= deadline)
                break;
            // Runs the loop in slices of at most 200 ms so that the loop condition is tested again
            // for a quit; the last slice is cut short at the deadline.
            loop->runOnce(std::min(deadline, now + QuitCheckInterval));
        }
        // Tested again because the wait can also end by an answer or the deadline while a quit
        // begins.
        if (DispatchQueue::isEnding())
            return;
        // Without an answer the label is built from empty results: manual routers read
        // "-RouterNotVerified" and proxy hosts "?".
        const QString label =
            labelForSettings(settingsList, results->value_or(TVKNetworkHostReachabilityChecker::Results{}));
        if (const std::shared_ptr<RunLoop> target = caller.lock())
            target->perform([events, label, eventName] { trackMessage(events, label, eventName); });
    });
}

// The event is handed over before the dispatch is asked for, so that the dispatch can include it.
// Either hook may be empty and is then skipped.
void TVKNetworkSettingsTracker::trackMessage(const UsageEvents &events, const QString &label,
                                             const QString &eventAction) {
    if (events.sendEvent)
        events.sendEvent(EventCategory, eventAction, label);
    if (events.dispatch)
        events.dispatch();
}

} // namespace pravon
