// The Wi-Fi backend over NetworkManager on the system bus (its first Wi-Fi device, or the one
// named in the options), with signal,
// key management and information elements from wpa_supplicant's BSS objects. Joins reuse the
// saved connection profile of the network (whose secrets NetworkManager keeps); a given pass
// phrase is written into that profile, or into a new one. A new profile is saved, or, for a
// join whose profile lives only until the computer leaves the network, made volatile: kept in
// memory and deleted by NetworkManager itself once its connection ends (or fails to start).
// Stored pass phrases are read with the profile's GetSecrets.
//
// A join's failure takes its kind from the reason NetworkManager's active connection signals as
// it ends (time-outs stay time-outs).
//
// Threads: any thread with an event dispatcher (the main thread, a worker-pool thread), one
// caller at a time; calls block, and a join runs the caller's events while it waits. Owns: its
// NetworkManagerClient.
#pragma once

#include "platform/wifi/IWifiBackend.h"
#include "platform/wifi/NetworkManagerClient.h"

#include <chrono>

namespace pravon {

class ActiveConnectionStateWatch;

class NetworkManagerWifiBackend : public IWifiBackend {
public:
    struct Options {
        // How long a scan may take before the access points are read anyway.
        std::chrono::milliseconds scanTimeout{15000};
        // How long a join may take before it counts as timed out.
        std::chrono::milliseconds joinTimeout{40000};
        // The Wi-Fi interface to use; the first Wi-Fi device when empty.
        QString interfaceName;
    };

    NetworkManagerWifiBackend();
    NetworkManagerWifiBackend(NetworkManagerClient client, Options options);

    QString interfaceName() const override;
    Result<bool> powerState() override;
    Status setPower(bool on) override;
    Result<QList<WifiAccessPoint>> scan(const QByteArray &ssid) override;
    std::optional<WifiAccessPoint> currentNetwork() override;
    Status associate(const WifiAccessPoint &network, const std::optional<QString> &password,
                     WifiProfileLifetime lifetime) override;
    void disassociate() override;
    std::optional<QString> storedPassword(const QByteArray &ssid) override;

private:
    QString devicePath() const;
    // Waits for the activation at `activePath` on the device at `devicePath` to succeed or end.
    Status waitForActivation(const QString &activePath, const QString &devicePath,
                             ActiveConnectionStateWatch &watch);

    NetworkManagerClient client_;
    Options options_;
};

} // namespace pravon
