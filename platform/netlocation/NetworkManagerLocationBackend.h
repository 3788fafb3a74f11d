// Network locations over NetworkManager on the system bus: the Wi-Fi device (its first one, or
// the one named in the options), the profile of its active connection, in-memory profiles added
// with AddConnection2 (AddConnectionUnsaved where that is missing), activation waited for until
// the active connection is up, and deletion. Authorization goes through NetworkManager's own
// polkit actions: the right to change the system's profiles and to control the network, asked
// for in that order.
//
// Threads: any, one caller at a time (cancelAuthorization from any thread); calls block for at
// most their time-outs. Owns: its NetworkManagerClient and PolkitAuthority.
#pragma once

#include "platform/netlocation/INetworkLocationBackend.h"
#include "platform/netlocation/PolkitAuthority.h"
#include "platform/wifi/NetworkManagerClient.h"

#include <QStringList>
#include <chrono>

namespace pravon {

class NetworkManagerLocationBackend : public INetworkLocationBackend {
public:
    struct Options {
        // The Wi-Fi interface to use; the first Wi-Fi device when empty.
        QString interfaceName;
        // How long an activation may take before it counts as failed.
        std::chrono::milliseconds activationTimeout{40000};
        // How long the user may take to answer the authorization prompt.
        std::chrono::milliseconds authorizationTimeout{300000};
        // The polkit actions asked for, in order; the first one not granted decides.
        QStringList actions{QStringLiteral("org.freedesktop.NetworkManager.settings.modify.system"),
                            QStringLiteral("org.freedesktop.NetworkManager.network-control")};
    };

    NetworkManagerLocationBackend();
    NetworkManagerLocationBackend(NetworkManagerClient client, Options options);

    Result<QString> wifiInterfaceName() override;
    LocationAuthorization authorize(const QString &cancellationId) override;
    void cancelAuthorization(const QString &cancellationId) override;
    std::optional<NetworkProfile> activeProfile(const QString &interfaceName) override;
    Result<NetworkProfile> addTemporaryProfile(const QString &interfaceName, const QString &name,
                                               const QByteArray &ssid) override;
    Status activateProfile(const NetworkProfile &profile, const QString &interfaceName) override;
    Status deleteProfile(const NetworkProfile &profile) override;
    std::optional<QString> ipv4Method(const QString &interfaceName) override;

private:
    // The object path of the Wi-Fi device with that interface name; "" when there is none.
    QString devicePath(const QString &interfaceName) const;
    NetworkProfile profileAt(const QString &connectionPath) const;
    Status waitForActivation(const QString &activePath) const;

    NetworkManagerClient client_;
    Options options_;
    PolkitAuthority authority_;
};

} // namespace pravon
