/*
 * Presents the backend's links and Wi-Fi devices as string keys with property maps, looks them up
 * by regular expression or exact key, and watches one pattern for changes. Starting a watch stores
 * a baseline of the matching values. Each backend signal then queues a block on the watch's run
 * loop that builds the values again, compares them with the baseline and calls the delegate when
 * they differ. The mutex guards the watch settings and the delegate pointer, while the baseline is
 * replaced on the run loop.
 */
#include "netconfig/state/TVKNativeDynamicStore.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/netstate/INetworkStateBackend.h"

#include <QRegularExpression>

namespace pravon {

namespace {

// The platform sources a pattern can match: Link keys come from the links, AirPort keys from the
// Wi-Fi devices; a pattern that names neither suffix may match both.
int sourcesOfPattern(const QString &pattern) {
    if (pattern.endsWith(QLatin1String("/Link")))
        return INetworkStateBackend::Links;
    if (pattern.endsWith(QLatin1String("/AirPort")))
        return INetworkStateBackend::Wifi;
    return INetworkStateBackend::Links | INetworkStateBackend::Wifi;
}

// Anchoring makes the expression cover the key from start to end, so a pattern that fits only part
// of a key doesn't match it.
QRegularExpression wholeKey(const QString &pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

} // namespace

std::shared_ptr<TVKNativeDynamicStore> TVKNativeDynamicStore::make() {
    return make(INetworkStateBackend::makeDefault());
}

std::shared_ptr<TVKNativeDynamicStore> TVKNativeDynamicStore::make(std::shared_ptr<INetworkStateBackend> backend) {
    // The constructor is private, which std::make_shared can't reach. The shared_ptr must own the
    // store because the watch relies on weak_from_this.
    return std::shared_ptr<TVKNativeDynamicStore>(new TVKNativeDynamicStore(std::move(backend)));
}

TVKNativeDynamicStore::TVKNativeDynamicStore(std::shared_ptr<INetworkStateBackend> backend)
    : backend_(std::move(backend)) {}

TVKNativeDynamicStore::~TVKNativeDynamicStore() {
    if (backend_)
        backend_->stopWatching();
}

QList<QPair<QString, QVariantMap>> TVKNativeDynamicStore::snapshot(int sources, bool watched) const {
    QList<QPair<QString, QVariantMap>> keys;
    if (!backend_)
        return keys;
    if (sources & INetworkStateBackend::Links) {
        for (const NetworkLinkState &link : backend_->links())
            keys.append({LinkKeyFormat.arg(link.name), {{QStringLiteral("Active"), link.active}}});
    }
    if (sources & INetworkStateBackend::Wifi) {
        for (const WifiDeviceState &device : watched ? backend_->watchedWifiDevices() : backend_->wifiDevices()) {
            QVariantMap value{{QStringLiteral("Power Status"), device.powerOn}};
            // The key is left out when there is no network name, so joining or leaving a network
            // changes the map and shows up in the watch's comparison.
            if (!device.ssid.isEmpty())
                value.insert(QStringLiteral("SSID_STR"), QString::fromUtf8(device.ssid));
            keys.append({AirPortKeyFormat.arg(device.interfaceName), value});
        }
    }
    return keys;
}

// The result is sorted by key, so two readings with the same contents compare equal even if the
// backend lists its devices in another order.
QMap<QString, QVariantMap> TVKNativeDynamicStore::matching(const QString &pattern, int sources, bool watched) const {
    QMap<QString, QVariantMap> result;
    const QRegularExpression expression = wholeKey(pattern);
    for (const auto &[key, value] : snapshot(sources, watched))
        if (expression.match(key).hasMatch())
            result.insert(key, value);
    return result;
}

QStringList TVKNativeDynamicStore::keysMatchingPattern(const QString &pattern) {
    QStringList keys;
    if (pattern.isEmpty())
        return keys;
    const QRegularExpression expression = wholeKey(pattern);
    if (!expression.isValid())
        return keys;
    for (const auto &[key, value] : snapshot(sourcesOfPattern(pattern)))
        if (expression.match(key).hasMatch())
            keys.append(key);
    return keys;
}

// The key is compared literally, not as an expression. An unknown key gives an invalid QVariant.
QVariant TVKNativeDynamicStore::propertiesForKey(const QString &key) {
    for (const auto &[k, value] : snapshot(sourcesOfPattern(key)))
        if (k == key)
            return value;
    return {};
}

bool TVKNativeDynamicStore::startMonitoringChangesForKey(const QString &pattern) {
    return startMonitoringChangesForKey(pattern, RunLoop::main(), QString());
}

bool TVKNativeDynamicStore::startMonitoringChangesForKey(const QString &pattern,
                                                         const std::shared_ptr<RunLoop> &runLoop,
                                                         const QString &mode) {
    TVKLog(LogLevel::Debug, "Start tracking change of IP address");
    if (pattern.isEmpty() || !backend_ || !wholeKey(pattern).isValid())
        return false;
    const std::shared_ptr<RunLoop> loop = runLoop ? runLoop : RunLoop::main();
    const int sources = sourcesOfPattern(pattern);
    {
        std::lock_guard lock(mutex_);
        // One watch at a time: a second start fails and leaves the running watch's pattern and
        // loop as they were.
        if (watching_)
            return false;
        watching_ = true;
        pattern_ = pattern;
        sources_ = sources;
        runLoop_ = loop;
        mode_ = mode;
    }
    // The baseline is read before the watch starts, so the first signal already has values to be
    // compared with.
    lastSeen_ = matching(pattern, sources);
    const std::weak_ptr<TVKNativeDynamicStore> weakSelf = weak_from_this();
    const Status watch = backend_->startWatching(sources, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->backendDidChange();
    });
    if (!watch) {
        // Without a watch no change would ever arrive: the start fails instead.
        TVKLog(LogLevel::Warning, "[TVKNativeDynamicStore] - Failed to set notification keys for the dynamic store");
        TVKLog(LogLevel::Debug, "[TVKNativeDynamicStore] - %@", watch.error().toString());
        // Undoes the claim made above, so that a later start isn't refused as a second watch.
        std::lock_guard lock(mutex_);
        watching_ = false;
        runLoop_.reset();
        return false;
    }
    return true;
}

void TVKNativeDynamicStore::stopMonitoringChanges() {
    TVKLog(LogLevel::Debug, "Stop tracking change of IP address");
    {
        std::lock_guard lock(mutex_);
        if (!watching_)
            return;
        watching_ = false;
        runLoop_.reset();
    }
    // Called after the mutex is released, because a backend callback takes the same mutex in
    // backendDidChange.
    backend_->stopWatching();
}

TVKDynamicStoreDelegate *TVKNativeDynamicStore::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void TVKNativeDynamicStore::setDelegate(TVKDynamicStoreDelegate *delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

// Does no reading itself: it only passes the work to the watch's run loop. The loop is held
// weakly, so a signal that comes after the loop is gone or the watch has stopped finds null and is
// dropped.
void TVKNativeDynamicStore::backendDidChange() {
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        loop = runLoop_.lock();
    }
    if (!loop)
        return;
    const std::weak_ptr<TVKNativeDynamicStore> weakSelf = weak_from_this();
    loop->perform([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        QString pattern;
        int sources = 0;
        {
            std::lock_guard lock(self->mutex_);
            // The watch may have been stopped between queueing this block and running it, so the
            // flag is tested again here.
            if (!self->watching_)
                return;
            pattern = self->pattern_;
            sources = self->sources_;
        }
        // Run for the backend's signals: the Wi-Fi devices as its watch read them, not read anew.
        QMap<QString, QVariantMap> now = self->matching(pattern, sources, true);
        // A signal that leaves the matching keys' values unchanged, such as one about a device
        // outside the pattern, ends here.
        if (now == self->lastSeen_)
            return;
        self->lastSeen_ = std::move(now);
        // The getter locks the mutex itself, so it must be called outside the locked block above.
        // The delegate runs unlocked and can call back into the store.
        if (TVKDynamicStoreDelegate *delegate = self->delegate())
            delegate->dynamicStoreDidChange(*self);
    });
    loop->wakeUp();
}

} // namespace pravon
