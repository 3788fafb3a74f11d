// The seam over the computer's dynamic store of network state: keys ("State:/Network/Interface/
// eth0/Link") with property-list values, read on demand, and one watch of the keys matching a
// pattern that tells a delegate when their values change. TVKNativeDynamicStore is the machine's
// store; tests give another.
//
// Threads: calls and delegate callbacks on the thread whose run loop holds the watch.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace pravon {

class RunLoop;
class TVKDynamicStore;

class TVKDynamicStoreDelegate {
public:
    virtual ~TVKDynamicStoreDelegate() = default;
    // The values of the watched keys changed.
    virtual void dynamicStoreDidChange(TVKDynamicStore &store) = 0;
};

class TVKDynamicStore {
public:
    virtual ~TVKDynamicStore() = default;
    // The current keys that match the regular expression (whole key), in the store's order.
    virtual QStringList keysMatchingPattern(const QString &pattern) = 0;
    // The key's current value (a map); invalid when the key is absent.
    virtual QVariant propertiesForKey(const QString &key) = 0;
    // Watches the keys matching the pattern on the main run loop.
    virtual bool startMonitoringChangesForKey(const QString &pattern) = 0;
    // Watches the keys matching the pattern, reporting on `runLoop` (the main one when null);
    // `mode` is kept for callers that name one (run-loop modes are not modelled). False when
    // the pattern is empty, a watch exists already, or the changes cannot be watched.
    virtual bool startMonitoringChangesForKey(const QString &pattern, const std::shared_ptr<RunLoop> &runLoop,
                                              const QString &mode) = 0;
    virtual void stopMonitoringChanges() = 0;
    // Not retained: the delegate clears itself before it goes.
    virtual TVKDynamicStoreDelegate *delegate() const = 0;
    virtual void setDelegate(TVKDynamicStoreDelegate *delegate) = 0;
};

} // namespace pravon
