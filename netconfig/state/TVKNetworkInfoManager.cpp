/*
 * Answers Wi-Fi questions by listing the store keys that match one pattern, cutting the interface
 * names out of them and reading the property maps of those interfaces. The network name queries
 * are layered on this: interface names, then joined names, then names filtered by prefix. The
 * reachability test also matches these interfaces against the addresses from the interface
 * provider. Watching runs beside the queries: the stored block doubles as the sign that a watch is
 * on, a store change arms a timer, and the timer calls the block. After a successful start,
 * another start has no effect until a stop.
 */
#include "netconfig/state/TVKNetworkInfoManager.h"

#include "base/logging/TVKLog.h"
#include "netconfig/state/TVKNativeDynamicStore.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"

#include <sys/socket.h>

namespace pravon {

namespace {
// A missing name has no prefix, so an interface without a joined network falls into none of the
// classes. Case counts: "qz-setup1" does not match "QZ-Setup".
bool hasPrefix(const std::optional<QString> &name, const QString &prefix) {
    return name && name->startsWith(prefix, Qt::CaseSensitive);
}
} // namespace

std::shared_ptr<ITVKNetworkInfoManager> ITVKNetworkInfoManager::nativeNetworkInfoManager() {
    return TVKNetworkInfoManager::nativeManager();
}

std::shared_ptr<TVKNetworkInfoManager> TVKNetworkInfoManager::nativeManager() {
    return managerWithDynamicStore(TVKNativeDynamicStore::make(), std::make_shared<TVKNativeInterfaceProvider>());
}

std::shared_ptr<TVKNetworkInfoManager>
TVKNetworkInfoManager::managerWithDynamicStore(std::shared_ptr<TVKDynamicStore> store,
                                               std::shared_ptr<TVKInterfaceProvider> provider) {
    // The queries call both objects without a null test, so a missing one is turned away here.
    if (!store || !provider)
        return nullptr;
    return std::make_shared<TVKNetworkInfoManager>(std::move(store), std::move(provider));
}

TVKNetworkInfoManager::TVKNetworkInfoManager(std::shared_ptr<TVKDynamicStore> store,
                                             std::shared_ptr<TVKInterfaceProvider> provider)
    : dynamicStore_(std::move(store)), interfaceProvider_(std::move(provider)) {}

TVKNetworkInfoManager::~TVKNetworkInfoManager() {
    *alive_ = false;
    cancelPendingNotification();
    // The store was given a raw pointer to this object and may be shared, so it can live on; the
    // delegate is taken away before this object is gone. The block is set only while watching, so
    // a manager that never started leaves the store alone.
    if (notificationBlock_ && dynamicStore_) {
        dynamicStore_->setDelegate(nullptr);
        dynamicStore_->stopMonitoringChanges();
    }
}

// No hyphen closes the prefix, so "QZ-Setup" itself and "QZ-Setup-4" both count.
bool TVKNetworkInfoManager::isQZSetupNetwork(const std::optional<QString> &name) {
    return hasPrefix(name, QStringLiteral("QZ-Setup"));
}

// The closing hyphen is part of the prefix: "QZ-Print-7" matches, "QZ-Print" does not.
bool TVKNetworkInfoManager::isQZPrintNetwork(const std::optional<QString> &name) {
    return hasPrefix(name, QStringLiteral("QZ-Print-"));
}

bool TVKNetworkInfoManager::isQZDirectNetwork(const std::optional<QString> &name) {
    return hasPrefix(name, QStringLiteral("DIRECT"));
}

void TVKNetworkInfoManager::startMonitoringConfigurationChangesWithNotificationBlock(std::function<void()> block) {
    // A running watch keeps its first block; a second start is ignored, not queued. An empty block
    // is refused because it could not mark the watch as running.
    if (notificationBlock_ || !block)
        return;
    TVKLog(LogLevel::Debug, "Started monitoring network");
    notificationBlock_ = std::move(block);
    // The delegate is in place before the watch starts, so a change reported at once already has a
    // receiver.
    dynamicStore_->setDelegate(this);
    if (!dynamicStore_->startMonitoringChangesForKey(AirPortKeysPattern)) {
        // Not monitoring after all: a watch that cannot run must not look like one that sees
        // no change.
        TVKLog(LogLevel::Warning, "[TVKNetworkInfoManager] - Wi-Fi configuration changes cannot be watched");
        notificationBlock_ = nullptr;
        dynamicStore_->setDelegate(nullptr);
    }
}

void TVKNetworkInfoManager::stopMonitoringConfigurationChanges() {
    TVKLog(LogLevel::Debug, "Stopped monitoring network");
    // Without this, a change seen just before the stop could reach the block of a new watch
    // started within the next 0.5 s.
    cancelPendingNotification();
    if (!notificationBlock_)
        return;
    notificationBlock_ = nullptr;
    dynamicStore_->setDelegate(nullptr);
    dynamicStore_->stopMonitoringChanges();
}

void TVKNetworkInfoManager::cancelPendingNotification() {
    // Releasing the pointer is not relied on to stop the timer, so it is invalidated first.
    if (pendingNotification_)
        pendingNotification_->invalidate();
    pendingNotification_.reset();
}

// Replaces the waiting timer at every change, so a burst gives one call. Changes at 0, 300 and 600
// ms lead to one call at about 1100 ms; changes that keep coming less than 500 ms apart keep
// putting it off.
void TVKNetworkInfoManager::dynamicStoreDidChange(TVKDynamicStore &) {
    cancelPendingNotification();
    const std::weak_ptr<bool> alive = alive_;
    pendingNotification_ = RunLoopTimer::scheduled(RunLoop::current(), RunLoop::Clock::now() + NotificationDelay,
                                                   [this, alive](RunLoopTimer &) {
                                                       // The timer holds this object as a plain pointer, so
                                                       // the flag is tested before any member is touched.
                                                       // Once the destructor has run, the flag is false or
                                                       // gone.
                                                       const auto living = alive.lock();
                                                       if (!living || !*living)
                                                           return;
                                                       // Cleared before the block runs, so that a block
                                                       // which stops the watch finds no timer left to
                                                       // invalidate.
                                                       pendingNotification_.reset();
                                                       if (notificationBlock_) {
                                                           // A copy is called because a block that stops the
                                                           // watch clears notificationBlock_, which would
                                                           // otherwise destroy the function while it runs.
                                                           const std::function<void()> block = notificationBlock_;
                                                           block();
                                                       }
                                                   });
}

QSet<QString> TVKNetworkInfoManager::WiFiInterfaceNames() const {
    QSet<QString> names;
    for (const QString &key : dynamicStore_->keysMatchingPattern(AirPortKeysPattern)) {
        // "State:/Network/Interface/en1/AirPort": without "State:" and the last component, the
        // last remaining component is the interface.
        QStringList components = key.mid(6).split(QLatin1Char('/'));
        // One component is removed next and last() needs another one left. The usual key splits
        // into "", "Network", "Interface", "en1" and "AirPort", five in all, and leaves "en1"
        // last.
        if (components.size() < 2)
            continue;
        components.removeLast();
        if (!components.last().isEmpty())
            names.insert(components.last());
    }
    return names;
}

// A value that is not a map becomes an empty map, in which every lookup gives an invalid variant:
// no network name, and power read as off.
QVariantMap TVKNetworkInfoManager::valueOfInterface(const QString &name) const {
    const QVariant value = dynamicStore_->propertiesForKey(AirPortKeyFormat.arg(name));
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

std::optional<QString> TVKNetworkInfoManager::networkNameOfInterface(const QString &name) const {
    const QVariant ssid = valueOfInterface(name).value(QStringLiteral("SSID_STR"));
    // Only a string counts as a joined network. An empty string is passed on as it is;
    // WiFiNetworkNames() leaves it out.
    if (ssid.typeId() != QMetaType::QString)
        return std::nullopt;
    return ssid.toString();
}

bool TVKNetworkInfoManager::isConnectedToWirelessNetwork(const std::optional<QString> &networkName) const {
    if (!networkName)
        return false;
    for (const QString &name : WiFiInterfaceNames()) {
        const std::optional<QString> joined = networkNameOfInterface(name);
        // Ignores case, unlike the prefix tests: "office" finds a joined "Office".
        if (joined && joined->compare(*networkName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TVKNetworkInfoManager::isConnectedToQZSetup() const {
    return !QZSetupNetworkNames().isEmpty();
}

// Two interfaces joined to the same network give one entry, because the result is a set.
QSet<QString> TVKNetworkInfoManager::WiFiNetworkNames() const {
    QSet<QString> names;
    for (const QString &name : WiFiInterfaceNames()) {
        const std::optional<QString> joined = networkNameOfInterface(name);
        if (joined && !joined->isEmpty())
            names.insert(*joined);
    }
    return names;
}

QSet<QString> TVKNetworkInfoManager::QZSetupNetworkNames() const {
    QSet<QString> names;
    for (const QString &name : WiFiNetworkNames())
        if (isQZSetupNetwork(name))
            names.insert(name);
    return names;
}

// Holds every joined name outside the setup class, so "QZ-Print-7" and "DIRECT-ab" are included.
QSet<QString> TVKNetworkInfoManager::nonQZSetupNetworkNames() const {
    QSet<QString> names;
    for (const QString &name : WiFiNetworkNames())
        if (!isQZSetupNetwork(name))
            names.insert(name);
    return names;
}

// One powered interface is enough, joined or not. Without a Wi-Fi interface the answer is false.
bool TVKNetworkInfoManager::isWiFiTurnedOn() const {
    for (const QString &name : WiFiInterfaceNames())
        if (valueOfInterface(name).value(QStringLiteral("Power Status")).toBool())
            return true;
    return false;
}

QList<TVKWiFiInterface> TVKNetworkInfoManager::interfaces() const {
    QList<TVKWiFiInterface> list;
    for (const QString &name : WiFiInterfaceNames()) {
        const QVariantMap value = valueOfInterface(name);
        std::optional<QString> ssid = networkNameOfInterface(name);
        // An interface without a network stays in the list with no name. The order comes from a
        // hash set, so callers cannot rely on it.
        list.append(TVKWiFiInterface(name, std::move(ssid),
                                     value.value(QStringLiteral("Power Status")).toBool() ? 1 : 0));
    }
    return list;
}

// Works in two steps: it collects the names of the Wi-Fi interfaces joined to a setup network,
// then looks for a fitting address on one of them.
bool TVKNetworkInfoManager::isReachable() const {
    QSet<QString> setupInterfaces;
    for (const QString &name : WiFiInterfaceNames())
        if (isQZSetupNetwork(networkNameOfInterface(name)))
            setupInterfaces.insert(name);
    if (setupInterfaces.isEmpty())
        return false;
    QStringList parts = SetupNetworkDeviceAddress.split(QLatin1Char('.'));
    const QString prefix = QStringList(parts.mid(0, 3)).join(QLatin1Char('.'));
    for (const TVKInterface &interface : interfaceProvider_->interfaces()) {
        // The name test ties the address to the setup network: the same range on a wired interface
        // does not count.
        if (interface.family() == AF_INET && setupInterfaces.contains(interface.name()) &&
            interface.address().startsWith(prefix) && interface.networkMask() == QLatin1String("255.255.255.0"))
            return true;
    }
    return false;
}

} // namespace pravon
