// The machine's dynamic store, its keys made from the platform's network state:
//   "State:/Network/Interface/<name>/Link"     {"Active": bool} per Ethernet-class link
//   "State:/Network/Interface/<name>/AirPort"  {"Power Status": bool, "SSID_STR": string} per
//                                              Wi-Fi device ("SSID_STR" only while joined)
// A watch compares the matching keys' values after each change the platform reports and tells
// the delegate, on the watch's run loop, only when they differ.
//
// Threads: the thread whose run loop holds the watch (reads from any thread). Owns: the network
// state backend and the watch; the backend's callbacks hold the store weakly.
#pragma once

#include "netconfig/state/TVKDynamicStore.h"

#include <QMap>
#include <mutex>

namespace pravon {

class INetworkStateBackend;

class TVKNativeDynamicStore : public TVKDynamicStore, public std::enable_shared_from_this<TVKNativeDynamicStore> {
public:
    static inline const QString LinkKeyFormat = QStringLiteral("State:/Network/Interface/%1/Link");
    static inline const QString AirPortKeyFormat = QStringLiteral("State:/Network/Interface/%1/AirPort");

    // Over the machine's own network state.
    static std::shared_ptr<TVKNativeDynamicStore> make();
    static std::shared_ptr<TVKNativeDynamicStore> make(std::shared_ptr<INetworkStateBackend> backend);
    ~TVKNativeDynamicStore() override;

    QStringList keysMatchingPattern(const QString &pattern) override;
    QVariant propertiesForKey(const QString &key) override;
    bool startMonitoringChangesForKey(const QString &pattern) override;
    bool startMonitoringChangesForKey(const QString &pattern, const std::shared_ptr<RunLoop> &runLoop,
                                      const QString &mode) override;
    void stopMonitoringChanges() override;
    TVKDynamicStoreDelegate *delegate() const override;
    void setDelegate(TVKDynamicStoreDelegate *delegate) override;

private:
    explicit TVKNativeDynamicStore(std::shared_ptr<INetworkStateBackend> backend);
    // Every key with its value, in the store's order (links, then Wi-Fi devices); `watched`:
    // the Wi-Fi devices as the backend's watch last saw them (no blocking read).
    QList<QPair<QString, QVariantMap>> snapshot(int sources, bool watched = false) const;
    QMap<QString, QVariantMap> matching(const QString &pattern, int sources, bool watched = false) const;
    void backendDidChange();

    const std::shared_ptr<INetworkStateBackend> backend_;
    mutable std::mutex mutex_;
    TVKDynamicStoreDelegate *delegate_ = nullptr;
    bool watching_ = false;
    QString pattern_;
    int sources_ = 0;
    std::weak_ptr<RunLoop> runLoop_;
    QString mode_;
    QMap<QString, QVariantMap> lastSeen_;
};

} // namespace pravon
