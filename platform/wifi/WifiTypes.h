// Values of the Wi-Fi platform layer: one access point as a scan reports it, the state of one
// Wi-Fi device, how long the profile a join makes lives, and the kinds of failure the backends
// report. Plain values; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pravon {

struct WifiAccessPoint {
    QByteArray ssid; // the name's bytes; empty for a hidden network
    QString bssid;   // "00:11:22:33:44:55", upper case
    int rssi = -120; // dBm
    std::optional<int> frequencyMHz;
    bool ibss = false;
    bool privacy = false;
    // Key-management suites of the WPA and RSN elements, as wpa_supplicant names them
    // ("wpa-psk", "wpa-eap", "sae", ...).
    QStringList wpaKeyManagement;
    QStringList rsnKeyManagement;
    QByteArray informationElements; // raw 802.11 elements; empty when unknown
};

struct WifiDeviceState {
    QString interfaceName;
    bool powerOn = false;
    QByteArray ssid; // of the joined network; empty when none
    bool operator==(const WifiDeviceState &) const = default;
};

// How long the profile lives that a join makes for a network with no saved profile: kept, as
// the desktop keeps the networks the user joins, or only until the computer leaves the network
// (a device's setup network, joined for a moment). A join through a saved profile changes no
// profile's lifetime.
enum class WifiProfileLifetime {
    Saved,
    UntilDisconnected,
};

// The error domain of the Wi-Fi backends, and its codes. The underlying service's own error
// (a D-Bus error name and message) is kept in the user information.
inline const QString WifiBackendErrorDomain = QStringLiteral("pravon.platform.wifi");
enum class WifiErrorKind {
    Failed = 1,         // any other failure
    NotPermitted = 2,   // the service refused the operation
    PoweredOff = 3,     // the radio is off
    TimedOut = 4,       // the service or the join timed out
    NoService = 5,      // the service or the device is missing
    SecretsRefused = 6, // the network did not take the pass phrase (or none was given)
};
inline const QString WifiServiceErrorNameKey = QStringLiteral("DBusErrorName");

} // namespace pravon
