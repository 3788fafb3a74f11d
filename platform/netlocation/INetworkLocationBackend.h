// The computer's network locations as the location switching uses them: a location is a
// connection profile of the Wi-Fi interface, a temporary one lives in memory only (it never
// reaches the disk and is gone at the latest when the network service restarts). The backend
// finds the Wi-Fi interface and the profile active on it, adds, activates and deletes profiles,
// and obtains the administrator's authorization for changing them. Real backend: NetworkManager
// and polkit on the system bus (NetworkManagerLocationBackend); simulated:
// SimulatedLocationBackend. Chosen at construction.
//
// Threads: calls block (an authorization waits for the user); any thread, one switch at a time.
// cancelAuthorization() may come from another thread while authorize() blocks.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace pravon {

// A connection profile: `path` is the backend's handle of it.
struct NetworkProfile {
    QString path;
    QString uuid;
    QString id;
    QByteArray ssid;

    bool operator==(const NetworkProfile &other) const { return path == other.path; }
};

enum class LocationAuthorization {
    Authorized,
    Dismissed,     // the user closed the prompt, or the request was cancelled
    NotAuthorized, // the user could not prove the right, or the policy refuses it
    Failed,        // the authority could not be asked
};

class INetworkLocationBackend {
public:
    virtual ~INetworkLocationBackend() = default;

    // The Wi-Fi interface's name; "" when the computer has none; an error when the network
    // service cannot be asked.
    virtual Result<QString> wifiInterfaceName() = 0;
    // Asks for the right to change the network configuration, letting the system ask the user.
    // `cancellationId` names the request for cancelAuthorization().
    virtual LocationAuthorization authorize(const QString &cancellationId) = 0;
    // Ends the request of that id (or makes it end at once when it has not started yet) as
    // Dismissed.
    virtual void cancelAuthorization(const QString &cancellationId) = 0;
    // The profile active (or activating) on the interface; nullopt when none.
    virtual std::optional<NetworkProfile> activeProfile(const QString &interfaceName) = 0;
    // Adds an in-memory Wi-Fi profile named `name` for the network `ssid`, bound to the
    // interface, that gets its IPv4 and IPv6 addresses automatically (DHCP) and never connects
    // on its own.
    virtual Result<NetworkProfile> addTemporaryProfile(const QString &interfaceName, const QString &name,
                                                       const QByteArray &ssid) = 0;
    // Activates the profile on the interface and waits until it is active or has failed.
    virtual Status activateProfile(const NetworkProfile &profile, const QString &interfaceName) = 0;
    // Deletes the profile (which ends its activation); a profile already gone counts as deleted.
    virtual Status deleteProfile(const NetworkProfile &profile) = 0;
    // The IPv4 method ("auto", "manual", "link-local", ...) of the profile active on the
    // interface; nullopt when none is active or it cannot be read.
    virtual std::optional<QString> ipv4Method(const QString &interfaceName) = 0;

    // The machine's backend (NetworkManager and polkit on the system bus).
    static std::shared_ptr<INetworkLocationBackend> makeDefault();
};

} // namespace pravon
