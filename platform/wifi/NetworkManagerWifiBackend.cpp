#include "platform/wifi/NetworkManagerWifiBackend.h"

#include "platform/wifi/ActiveConnectionStateWatch.h"
#include "platform/wifi/NetworkManagerErrors.h"

#include <QDBusObjectPath>
#include <QThread>

namespace pravon {

namespace {

const QString WirelessSetting = QStringLiteral("802-11-wireless");
const QString SecuritySetting = QStringLiteral("802-11-wireless-security");

// The security part of a profile that carries `password` for the network.
QVariantMap securitySetting(const WifiAccessPoint &network, const QString &password) {
    const QStringList suites = network.rsnKeyManagement + network.wpaKeyManagement;
    if (suites.contains(QLatin1String("wpa-psk")) || suites.contains(QLatin1String("wpa-psk-sha256")))
        return {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")}, {QStringLiteral("psk"), password}};
    if (suites.contains(QLatin1String("sae")))
        return {{QStringLiteral("key-mgmt"), QStringLiteral("sae")}, {QStringLiteral("psk"), password}};
    // Privacy without WPA or RSN elements: WEP with the key as given.
    return {{QStringLiteral("key-mgmt"), QStringLiteral("none")},
            {QStringLiteral("wep-key0"), password},
            {QStringLiteral("wep-key-type"), uint(1)}};
}

// Whether NetworkManager itself keeps the key of a saved security setting (its flags are 0 or
// absent), rather than an agent or nobody: only then does the profile hold a secret to keep.
bool storesKey(const QVariantMap &security) {
    if (security.isEmpty())
        return false;
    const bool wep = security.value(QStringLiteral("key-mgmt")).toString() == QLatin1String("none");
    return security.value(wep ? QStringLiteral("wep-key-flags") : QStringLiteral("psk-flags"), uint(0)).toUInt() == 0;
}

} // namespace

std::shared_ptr<IWifiBackend> IWifiBackend::makeDefault() {
    return std::make_shared<NetworkManagerWifiBackend>();
}

NetworkManagerWifiBackend::NetworkManagerWifiBackend() : NetworkManagerWifiBackend(NetworkManagerClient(), Options()) {}

NetworkManagerWifiBackend::NetworkManagerWifiBackend(NetworkManagerClient client, Options options)
    : client_(std::move(client)), options_(options) {}

QString NetworkManagerWifiBackend::devicePath() const {
    const Result<QStringList> paths = client_.wifiDevicePaths();
    if (!paths)
        return {};
    for (const QString &path : paths.value())
        if (options_.interfaceName.isEmpty() || client_.interfaceOfDevice(path) == options_.interfaceName)
            return path;
    return {};
}

QString NetworkManagerWifiBackend::interfaceName() const {
    const QString device = devicePath();
    return device.isEmpty() ? QString() : client_.interfaceOfDevice(device);
}

Result<bool> NetworkManagerWifiBackend::powerState() {
    return client_.wirelessEnabled();
}

Status NetworkManagerWifiBackend::setPower(bool on) {
    return client_.setWirelessEnabled(on);
}

Result<QList<WifiAccessPoint>> NetworkManagerWifiBackend::scan(const QByteArray &ssid) {
    const QString device = devicePath();
    if (device.isEmpty())
        return NetworkManagerErrors::error(WifiErrorKind::NoService, QString(), QStringLiteral("no Wi-Fi device"));
    const Result<bool> power = client_.wirelessEnabled();
    if (power && !power.value())
        return NetworkManagerErrors::error(WifiErrorKind::PoweredOff, QString(), QStringLiteral("Wi-Fi is off"));
    const Result<QVariant> before =
        client_.property(NetworkManagerClient::Service, device, NetworkManagerClient::WirelessInterface,
                         QStringLiteral("LastScan"));
    QVariantMap options;
    if (!ssid.isEmpty())
        options.insert(QStringLiteral("ssids"), QVariant::fromValue(QList<QByteArray>{ssid}));
    const Result<QVariantList> requested = client_.call(NetworkManagerClient::Service, device,
                                                        NetworkManagerClient::WirelessInterface,
                                                        QStringLiteral("RequestScan"), {options});
    // A scan refused as too soon after the last one leaves that one's results, which are read.
    if (requested && before) {
        const auto deadline = std::chrono::steady_clock::now() + options_.scanTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const Result<QVariant> now =
                client_.property(NetworkManagerClient::Service, device, NetworkManagerClient::WirelessInterface,
                                 QStringLiteral("LastScan"));
            if (!now || now.value() != before.value())
                break;
            QThread::msleep(200);
        }
    }
    // A scan aimed at a name answers every network in range; the caller picks by name.
    QList<WifiAccessPoint> result;
    for (const auto &[path, ap] : client_.accessPoints(device))
        result.append(ap);
    return result;
}

std::optional<WifiAccessPoint> NetworkManagerWifiBackend::currentNetwork() {
    const QString device = devicePath();
    if (device.isEmpty())
        return std::nullopt;
    const QString joined = client_.joinedAccessPointPath(device);
    if (joined.isEmpty())
        return std::nullopt;
    for (const auto &[path, ap] : client_.accessPoints(device))
        if (path == joined)
            return ap;
    WifiAccessPoint ap;
    ap.ssid = client_.ssidOfAccessPoint(joined);
    if (ap.ssid.isEmpty())
        return std::nullopt;
    return ap;
}

Status NetworkManagerWifiBackend::associate(const WifiAccessPoint &network, const std::optional<QString> &password,
                                            WifiProfileLifetime lifetime) {
    const QString device = devicePath();
    if (device.isEmpty())
        return NetworkManagerErrors::error(WifiErrorKind::NoService, QString(), QStringLiteral("no Wi-Fi device"));
    QString apPath;
    for (const auto &[path, ap] : client_.accessPoints(device)) {
        if (ap.ssid == network.ssid && (apPath.isEmpty() || ap.bssid.compare(network.bssid, Qt::CaseInsensitive) == 0))
            apPath = path;
    }
    if (apPath.isEmpty())
        return NetworkManagerErrors::error(WifiErrorKind::Failed, QString(), QStringLiteral("the network is not in range"));
    const QDBusObjectPath deviceObject(device), apObject(apPath);
    // Connected before the activation starts: a failure may be signalled before its call answers.
    ActiveConnectionStateWatch watch(client_.bus());
    const QString saved = client_.savedConnectionForSsid(network.ssid);
    Result<QVariantList> activation = QVariantList();
    // The user's profile as it was (with its secrets), put back when a join that changed it fails.
    std::optional<NMSettingsMap> restore;
    if (!saved.isEmpty()) {
        if (password) {
            const NMSettingsMap original = client_.connectionSettings(saved);
            NMSettingsMap withSecrets = original;
            const Result<NMSettingsMap> read = client_.connectionSecrets(saved, SecuritySetting);
            // A profile whose key NetworkManager keeps could not be put back without it: the
            // join fails and the profile stays untouched.
            if (!read && storesKey(original.value(SecuritySetting)))
                return NetworkManagerErrors::error(WifiErrorKind::Failed, QString(),
                                                   QStringLiteral("the saved profile's secrets cannot be read"));
            const QVariantMap secrets = read ? read.value().value(SecuritySetting) : QVariantMap();
            for (auto it = secrets.constBegin(); it != secrets.constEnd(); ++it)
                withSecrets[SecuritySetting].insert(it.key(), it.value());
            // Only what the join needs changes: the key management and the key; the rest of the
            // user's security setting (psk-flags, proto, pairwise...) stays.
            NMSettingsMap settings = original;
            const QVariantMap needed = securitySetting(network, *password);
            for (auto it = needed.constBegin(); it != needed.constEnd(); ++it)
                settings[SecuritySetting].insert(it.key(), it.value());
            QVariantMap wireless = settings.value(WirelessSetting);
            wireless.insert(QStringLiteral("security"), SecuritySetting);
            settings.insert(WirelessSetting, wireless);
            const Result<QVariantList> updated =
                client_.call(NetworkManagerClient::Service, saved, NetworkManagerClient::ConnectionInterface,
                             QStringLiteral("Update"), {NetworkManagerClient::settingsArgument(settings)});
            if (!updated)
                return updated.error();
            restore = withSecrets;
        }
        activation = client_.call(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                                  NetworkManagerClient::ManagerInterface, QStringLiteral("ActivateConnection"),
                                  {QVariant::fromValue(QDBusObjectPath(saved)), QVariant::fromValue(deviceObject),
                                   QVariant::fromValue(apObject)});
    } else {
        NMSettingsMap settings;
        settings.insert(QStringLiteral("connection"), {{QStringLiteral("type"), WirelessSetting},
                                                       {QStringLiteral("id"), QString::fromUtf8(network.ssid)}});
        QVariantMap wireless{{QStringLiteral("ssid"), network.ssid}};
        if (password) {
            wireless.insert(QStringLiteral("security"), SecuritySetting);
            settings.insert(SecuritySetting, securitySetting(network, *password));
        }
        settings.insert(WirelessSetting, wireless);
        const QVariantList arguments{NetworkManagerClient::settingsArgument(settings), QVariant::fromValue(deviceObject),
                                     QVariant::fromValue(apObject)};
        if (lifetime == WifiProfileLifetime::Saved) {
            activation = client_.call(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                                      NetworkManagerClient::ManagerInterface, QStringLiteral("AddAndActivateConnection"),
                                      arguments);
        } else {
            // "volatile": in memory only, and deleted by NetworkManager when the connection ends,
            // whichever way the computer leaves the network.
            const QVariantMap options{{QStringLiteral("persist"), QStringLiteral("volatile")}};
            activation = client_.call(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                                      NetworkManagerClient::ManagerInterface, QStringLiteral("AddAndActivateConnection2"),
                                      arguments + QVariantList{options});
        }
    }
    Status joined = Status::success();
    if (!activation) {
        joined = activation.error();
    } else {
        // ActivateConnection answers the active connection; AddAndActivateConnection(2) the profile first.
        const QVariantList &reply = activation.value();
        const QString active = NetworkManagerClient::objectPath(reply.value(reply.size() > 1 ? 1 : 0));
        joined = waitForActivation(active, device, watch);
    }
    if (!joined && restore) {
        // The typed pass phrase did not work: the profile goes back to what the user had.
        (void)client_.call(NetworkManagerClient::Service, saved, NetworkManagerClient::ConnectionInterface,
                           QStringLiteral("Update"), {NetworkManagerClient::settingsArgument(*restore)});
    }
    return joined;
}

Status NetworkManagerWifiBackend::waitForActivation(const QString &activePath, const QString &devicePath,
                                                    ActiveConnectionStateWatch &watch) {
    if (activePath.isEmpty() || activePath == QLatin1String("/"))
        return NetworkManagerErrors::error(WifiErrorKind::Failed, QString(), QStringLiteral("no activation"));
    // An activation that ended: its kind from the reason its StateChanged signal gave.
    const auto ended = [&](const QString &errorName) {
        const std::optional<unsigned> reason = watch.endReason(activePath);
        std::optional<unsigned> deviceReason;
        if (reason == 3u) {
            // The device's failure may be signalled just after the active connection's end.
            deviceReason = watch.deviceFailureReason(devicePath);
            if (!deviceReason) {
                watch.wait(devicePath, std::chrono::milliseconds(1000));
                deviceReason = watch.deviceFailureReason(devicePath);
            }
        }
        const WifiErrorKind kind = reason
                                       ? NetworkManagerErrors::kindOfActivationReason(*reason, deviceReason)
                                       : WifiErrorKind::Failed;
        return NetworkManagerErrors::error(kind, errorName,
                                           reason ? QStringLiteral("the activation failed (reason %1)").arg(*reason)
                                                  : QStringLiteral("the activation ended"));
    };
    const auto deadline = std::chrono::steady_clock::now() + options_.joinTimeout;
    for (;;) {
        if (watch.endReason(activePath))
            return ended(QString());
        const Result<QVariant> state = client_.property(NetworkManagerClient::Service, activePath,
                                                        NetworkManagerClient::ActiveConnectionInterface,
                                                        QStringLiteral("State"));
        // NMActiveConnectionState: 1 activating, 2 activated, 3 deactivating, 4 deactivated. An
        // activation that failed disappears from the bus (after its signal, which is delivered
        // by then).
        if (!state)
            return ended(state.error().userInfo.value(WifiServiceErrorNameKey).toString());
        const uint value = state.value().toUInt();
        if (value == 2)
            return Status::success();
        if (value >= 3)
            return ended(QString());
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return NetworkManagerErrors::error(WifiErrorKind::TimedOut, QString(), QStringLiteral("the join timed out"));
        watch.wait(activePath, std::min<std::chrono::milliseconds>(
                                   std::chrono::milliseconds(100),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
}

void NetworkManagerWifiBackend::disassociate() {
    const QString device = devicePath();
    if (device.isEmpty())
        return;
    const Result<QVariant> active = client_.property(NetworkManagerClient::Service, device,
                                                     NetworkManagerClient::DeviceInterface,
                                                     QStringLiteral("ActiveConnection"));
    const QString path = active ? NetworkManagerClient::objectPath(active.value()) : QString();
    if (path.isEmpty() || path == QLatin1String("/"))
        return;
    (void)client_.call(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                       NetworkManagerClient::ManagerInterface, QStringLiteral("DeactivateConnection"),
                       {QVariant::fromValue(QDBusObjectPath(path))});
}

std::optional<QString> NetworkManagerWifiBackend::storedPassword(const QByteArray &ssid) {
    const QString saved = client_.savedConnectionForSsid(ssid);
    if (saved.isEmpty())
        return std::nullopt;
    const Result<NMSettingsMap> secrets = client_.connectionSecrets(saved, SecuritySetting);
    if (!secrets)
        return std::nullopt;
    const QVariantMap security = secrets.value().value(SecuritySetting);
    for (const char *key : {"psk", "wep-key0"}) {
        const QString value = security.value(QString::fromLatin1(key)).toString();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

} // namespace pravon
