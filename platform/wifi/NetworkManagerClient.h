// Blocking calls to NetworkManager (and to wpa_supplicant, whose BSS objects carry what
// NetworkManager leaves out) on the system bus: properties, Wi-Fi devices, the joined network.
// Threads: any; each call blocks its caller for at most the call time-out. Owns: the bus
// connection, shared with its copies. A client made without a bus connects to the system bus
// when it is first used (a call, or bus()), on the thread that uses it, not when it is made:
// clients are made on the main thread at start, where waiting for the bus is not allowed.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/wifi/WifiTypes.h"

#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

using NMSettingsMap = QMap<QString, QVariantMap>;

class NetworkManagerClient {
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
    static inline const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
    static inline const QString SettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
    static inline const QString ManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
    static inline const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
    static inline const QString WirelessInterface =
        QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
    static inline const QString AccessPointInterface =
        QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
    static inline const QString ActiveConnectionInterface =
        QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
    static inline const QString SettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
    static inline const QString ConnectionInterface =
        QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
    static inline const QString SupplicantService = QStringLiteral("fi.w1.wpa_supplicant1");
    static inline const QString SupplicantPath = QStringLiteral("/fi/w1/wpa_supplicant1");
    static inline const QString SupplicantInterface = QStringLiteral("fi.w1.wpa_supplicant1.Interface");
    static inline const QString SupplicantBSSInterface = QStringLiteral("fi.w1.wpa_supplicant1.BSS");

    // On the system bus, connected on first use.
    explicit NetworkManagerClient(int callTimeoutMs = 10000);
    explicit NetworkManagerClient(QDBusConnection bus, int callTimeoutMs = 10000);

    // The connection; the system bus is connected here the first time (this may wait for it).
    QDBusConnection bus() const;
    // The connection once it has been made (given, or connected by an earlier bus()); before that
    // a connection that is not connected. Never waits.
    QDBusConnection busIfConnected() const;

    // A method call's reply arguments, or the call's error mapped (NetworkManagerErrors).
    Result<QVariantList> call(const QString &service, const QString &path, const QString &interface,
                              const QString &method, const QVariantList &arguments = {}) const;
    Result<QVariant> property(const QString &service, const QString &path, const QString &interface,
                              const QString &name) const;
    Result<QVariantMap> properties(const QString &service, const QString &path, const QString &interface) const;
    Status setProperty(const QString &path, const QString &interface, const QString &name,
                       const QVariant &value) const;

    Result<bool> wirelessEnabled() const;
    Status setWirelessEnabled(bool on) const;
    // The object paths of the Wi-Fi devices (device type 2), in NetworkManager's order.
    Result<QStringList> wifiDevicePaths() const;
    QString interfaceOfDevice(const QString &devicePath) const;
    // The access point of the device's activated connection ("" when it has joined none).
    QString joinedAccessPointPath(const QString &devicePath) const;
    QByteArray ssidOfAccessPoint(const QString &accessPointPath) const;
    // Every Wi-Fi device with the radio's power and the joined network's name.
    Result<QList<WifiDeviceState>> wifiDevices() const;
    // The access points the device knows, filled in from wpa_supplicant's BSS objects where
    // they exist (signal in dBm, key management, information elements), each with its path.
    QList<QPair<QString, WifiAccessPoint>> accessPoints(const QString &devicePath) const;
    // The saved connection profile for a network name, "" when there is none.
    QString savedConnectionForSsid(const QByteArray &ssid) const;
    NMSettingsMap connectionSettings(const QString &connectionPath) const;
    // The profile's secrets of one setting; an error when NetworkManager does not give them.
    Result<NMSettingsMap> connectionSecrets(const QString &connectionPath, const QString &setting) const;

    // Object paths and maps out of D-Bus values.
    static QStringList objectPaths(const QVariant &value);
    static QString objectPath(const QVariant &value);
    static QVariantMap variantMap(const QVariant &value);
    static NMSettingsMap settingsMap(const QVariant &value);
    static QVariant settingsArgument(const NMSettingsMap &settings);

private:
    QMap<QString, QVariantMap> supplicantBSSs(const QString &interfaceName) const;

    // Set once: given at construction, or the system bus's on first use.
    struct Connection {
        std::once_flag made;
        std::optional<QDBusConnection> bus;
        std::atomic<bool> ready{false}; // `bus` is set and stays as it is
    };
    std::shared_ptr<Connection> connection_;
    int callTimeoutMs_;
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::NMSettingsMap)
