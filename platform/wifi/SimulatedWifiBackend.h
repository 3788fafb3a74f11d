// A Wi-Fi radio in memory for tests: networks in range, the power, stored pass phrases, and the
// outcomes of the next joins, scans and power changes as a test scripts them; every call is
// counted. Threads: any (one lock). Owns: the simulated state.
#pragma once

#include "platform/wifi/IWifiBackend.h"

#include <QHash>
#include <QList>
#include <deque>
#include <functional>
#include <mutex>

namespace pravon {

class SimulatedWifiBackend : public IWifiBackend {
public:
    explicit SimulatedWifiBackend(QString interfaceName = QStringLiteral("wlan0"));

    QString interfaceName() const override;
    Result<bool> powerState() override;
    Status setPower(bool on) override;
    Result<QList<WifiAccessPoint>> scan(const QByteArray &ssid) override;
    std::optional<WifiAccessPoint> currentNetwork() override;
    Status associate(const WifiAccessPoint &network, const std::optional<QString> &password,
                     WifiProfileLifetime lifetime) override;
    void disassociate() override;
    std::optional<QString> storedPassword(const QByteArray &ssid) override;

    // Scripting.
    void setNetworks(QList<WifiAccessPoint> networks);
    void setPowered(bool on);
    void setJoined(std::optional<WifiAccessPoint> network);
    // A network's pass phrase: joins with another one fail (Failed); without one, joins of an
    // encrypted network use the stored one.
    void setPassword(const QByteArray &ssid, const QString &password);
    void setStoredPassword(const QByteArray &ssid, const QString &password);
    // The results of the next joins / power changes, before the pass-phrase check.
    void queueJoinResult(Status result);
    void queuePowerResult(Status result);
    // Scans whose results are empty (for the scans by name), one per count.
    void failNextScans(int count);
    // Access points (by BSSID) that scans of all networks miss, as real scans often miss the
    // joined network; a scan aimed at a name finds them.
    void setMissedByFullScans(const QStringList &bssids);
    // Runs inside every call, before its work (a test's gate or probe).
    void setCallHook(std::function<void(const char *call)> hook);

    struct Counts {
        int scans = 0;
        int namedScans = 0;
        int joins = 0;
        int leaves = 0;
        int powerChanges = 0;
        int storedLookups = 0;
    };
    Counts counts() const;
    QList<std::optional<QString>> joinPasswords() const;
    // The profile lifetime each join asked for, in order.
    QList<WifiProfileLifetime> joinLifetimes() const;

private:
    void hook(const char *call);

    mutable std::mutex mutex_;
    QString interfaceName_;
    bool powered_ = true;
    QList<WifiAccessPoint> networks_;
    std::optional<WifiAccessPoint> joined_;
    QHash<QByteArray, QString> passwords_;
    QHash<QByteArray, QString> stored_;
    std::deque<Status> joinResults_;
    std::deque<Status> powerResults_;
    int emptyScans_ = 0;
    QStringList missedByFullScans_;
    std::function<void(const char *)> hook_;
    Counts counts_;
    QList<std::optional<QString>> joinPasswords_;
    QList<WifiProfileLifetime> joinLifetimes_;
};

} // namespace pravon
