#include "platform/wifi/NetworkManagerClient.h"

#include "platform/wifi/NetworkManagerErrors.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace pravon {

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's 802.11 AP security flags of key management.
struct KeyManagementFlag {
    unsigned flag;
    const char *name;
};
constexpr KeyManagementFlag KeyManagementFlags[] = {
    {0x100, "wpa-psk"}, {0x200, "wpa-eap"}, {0x400, "sae"}, {0x800, "owe"}, {0x2000, "wpa-eap-suite-b-192"}};

QStringList keyManagementOfFlags(unsigned flags) {
    QStringList names;
    for (const KeyManagementFlag &f : KeyManagementFlags)
        if (flags & f.flag)
            names.append(QString::fromLatin1(f.name));
    return names;
}

QString bssidText(const QByteArray &bytes) {
    QStringList parts;
    for (char c : bytes)
        parts.append(QStringLiteral("%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char(':'));
}

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<NMSettingsMap>();
        qDBusRegisterMetaType<QList<QByteArray>>();
        return true;
    }();
    (void)registered;
}

} // namespace

NetworkManagerClient::NetworkManagerClient(int callTimeoutMs)
    : connection_(std::make_shared<Connection>()), callTimeoutMs_(callTimeoutMs) {
    registerTypes();
}

NetworkManagerClient::NetworkManagerClient(QDBusConnection bus, int callTimeoutMs)
    : NetworkManagerClient(callTimeoutMs) {
    connection_->bus = std::move(bus);
    connection_->ready = true;
}

QDBusConnection NetworkManagerClient::bus() const {
    std::call_once(connection_->made, [this] {
        if (!connection_->bus)
            connection_->bus = QDBusConnection::systemBus();
        connection_->ready = true;
    });
    return *connection_->bus;
}

QDBusConnection NetworkManagerClient::busIfConnected() const {
    if (!connection_->ready)
        return QDBusConnection(QString());
    return *connection_->bus;
}

Result<QVariantList> NetworkManagerClient::call(const QString &service, const QString &path,
                                                const QString &interface, const QString &method,
                                                const QVariantList &arguments) const {
    const QDBusConnection connection = bus();
    if (!connection.isConnected())
        return NetworkManagerErrors::error(WifiErrorKind::NoService, QString(), QStringLiteral("no system bus"));
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = connection.call(message, QDBus::Block, callTimeoutMs_);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return NetworkManagerErrors::error(NetworkManagerErrors::kindOfErrorName(reply.errorName()),
                                           reply.errorName(), reply.errorMessage());
    if (reply.type() != QDBusMessage::ReplyMessage)
        return NetworkManagerErrors::error(WifiErrorKind::Failed, QString(), QStringLiteral("no reply"));
    return reply.arguments();
}

Result<QVariant> NetworkManagerClient::property(const QString &service, const QString &path,
                                                const QString &interface, const QString &name) const {
    Result<QVariantList> reply =
        call(service, path, PropertiesInterface, QStringLiteral("Get"), {interface, name});
    if (!reply)
        return reply.error();
    if (reply.value().isEmpty())
        return QVariant();
    return reply.value().first().value<QDBusVariant>().variant();
}

Result<QVariantMap> NetworkManagerClient::properties(const QString &service, const QString &path,
                                                     const QString &interface) const {
    Result<QVariantList> reply = call(service, path, PropertiesInterface, QStringLiteral("GetAll"), {interface});
    if (!reply)
        return reply.error();
    if (reply.value().isEmpty())
        return QVariantMap();
    QVariantMap map = variantMap(reply.value().first());
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->canConvert<QDBusVariant>() && it->userType() == qMetaTypeId<QDBusVariant>())
            *it = it->value<QDBusVariant>().variant();
    return map;
}

Status NetworkManagerClient::setProperty(const QString &path, const QString &interface, const QString &name,
                                         const QVariant &value) const {
    Result<QVariantList> reply = call(Service, path, PropertiesInterface, QStringLiteral("Set"),
                                      {interface, name, QVariant::fromValue(QDBusVariant(value))});
    if (!reply)
        return reply.error();
    return Status::success();
}

Result<bool> NetworkManagerClient::wirelessEnabled() const {
    Result<QVariant> value = property(Service, ManagerPath, ManagerInterface, QStringLiteral("WirelessEnabled"));
    if (!value)
        return value.error();
    return value.value().toBool();
}

Status NetworkManagerClient::setWirelessEnabled(bool on) const {
    return setProperty(ManagerPath, ManagerInterface, QStringLiteral("WirelessEnabled"), on);
}

Result<QStringList> NetworkManagerClient::wifiDevicePaths() const {
    Result<QVariantList> reply = call(Service, ManagerPath, ManagerInterface, QStringLiteral("GetDevices"));
    if (!reply)
        return reply.error();
    QStringList wifi;
    for (const QString &path : objectPaths(reply.value().value(0))) {
        const Result<QVariant> type = property(Service, path, DeviceInterface, QStringLiteral("DeviceType"));
        if (type && type.value().toUInt() == 2)
            wifi.append(path);
    }
    return wifi;
}

QString NetworkManagerClient::interfaceOfDevice(const QString &devicePath) const {
    const Result<QVariant> name = property(Service, devicePath, DeviceInterface, QStringLiteral("Interface"));
    return name ? name.value().toString() : QString();
}

QString NetworkManagerClient::joinedAccessPointPath(const QString &devicePath) const {
    const Result<QVariant> active = property(Service, devicePath, DeviceInterface, QStringLiteral("ActiveConnection"));
    const QString activePath = active ? objectPath(active.value()) : QString();
    if (activePath.isEmpty() || activePath == QLatin1String("/"))
        return {};
    // Joined only once activated (NM_ACTIVE_CONNECTION_STATE_ACTIVATED).
    const Result<QVariant> state = property(Service, activePath, ActiveConnectionInterface, QStringLiteral("State"));
    if (!state || state.value().toUInt() != 2)
        return {};
    const Result<QVariant> ap = property(Service, devicePath, WirelessInterface, QStringLiteral("ActiveAccessPoint"));
    QString apPath = ap ? objectPath(ap.value()) : QString();
    if (apPath.isEmpty() || apPath == QLatin1String("/")) {
        const Result<QVariant> specific =
            property(Service, activePath, ActiveConnectionInterface, QStringLiteral("SpecificObject"));
        apPath = specific ? objectPath(specific.value()) : QString();
    }
    return apPath == QLatin1String("/") ? QString() : apPath;
}

QByteArray NetworkManagerClient::ssidOfAccessPoint(const QString &accessPointPath) const {
    if (accessPointPath.isEmpty())
        return {};
    const Result<QVariant> ssid = property(Service, accessPointPath, AccessPointInterface, QStringLiteral("Ssid"));
    return ssid ? ssid.value().toByteArray() : QByteArray();
}

Result<QList<WifiDeviceState>> NetworkManagerClient::wifiDevices() const {
    const Result<QStringList> paths = wifiDevicePaths();
    if (!paths)
        return paths.error();
    const bool power = wirelessEnabled().valueOr(false);
    QList<WifiDeviceState> devices;
    for (const QString &path : paths.value()) {
        WifiDeviceState state;
        state.interfaceName = interfaceOfDevice(path);
        if (state.interfaceName.isEmpty())
            continue;
        state.powerOn = power;
        state.ssid = ssidOfAccessPoint(joinedAccessPointPath(path));
        devices.append(state);
    }
    return devices;
}

QMap<QString, QVariantMap> NetworkManagerClient::supplicantBSSs(const QString &interfaceName) const {
    QMap<QString, QVariantMap> byBssid;
    const Result<QVariantList> iface =
        call(SupplicantService, SupplicantPath, QStringLiteral("fi.w1.wpa_supplicant1"),
             QStringLiteral("GetInterface"), {interfaceName});
    if (!iface)
        return byBssid;
    const Result<QVariant> bsss =
        property(SupplicantService, objectPath(iface.value().value(0)), SupplicantInterface, QStringLiteral("BSSs"));
    if (!bsss)
        return byBssid;
    for (const QString &path : objectPaths(bsss.value())) {
        const Result<QVariantMap> props = properties(SupplicantService, path, SupplicantBSSInterface);
        if (props)
            byBssid.insert(bssidText(props.value().value(QStringLiteral("BSSID")).toByteArray()), props.value());
    }
    return byBssid;
}

QList<QPair<QString, WifiAccessPoint>> NetworkManagerClient::accessPoints(const QString &devicePath) const {
    QList<QPair<QString, WifiAccessPoint>> result;
    Result<QVariantList> list = call(Service, devicePath, WirelessInterface, QStringLiteral("GetAllAccessPoints"));
    if (!list)
        list = call(Service, devicePath, WirelessInterface, QStringLiteral("GetAccessPoints"));
    if (!list)
        return result;
    const QMap<QString, QVariantMap> bsss = supplicantBSSs(interfaceOfDevice(devicePath));
    for (const QString &path : objectPaths(list.value().value(0))) {
        const Result<QVariantMap> props = properties(Service, path, AccessPointInterface);
        if (!props)
            continue;
        const QVariantMap &p = props.value();
        WifiAccessPoint ap;
        ap.ssid = p.value(QStringLiteral("Ssid")).toByteArray();
        ap.bssid = p.value(QStringLiteral("HwAddress")).toString().toUpper();
        if (const uint frequency = p.value(QStringLiteral("Frequency")).toUInt())
            ap.frequencyMHz = int(frequency);
        ap.ibss = p.value(QStringLiteral("Mode")).toUInt() == 1;
        ap.privacy = p.value(QStringLiteral("Flags")).toUInt() & 1;
        // NetworkManager gives a strength in percent; without wpa_supplicant's dBm value the
        // strength is mapped onto -100..-50 dBm.
        ap.rssi = int(p.value(QStringLiteral("Strength")).toUInt()) / 2 - 100;
        ap.wpaKeyManagement = keyManagementOfFlags(p.value(QStringLiteral("WpaFlags")).toUInt());
        ap.rsnKeyManagement = keyManagementOfFlags(p.value(QStringLiteral("RsnFlags")).toUInt());
        const auto bss = bsss.constFind(ap.bssid);
        if (bss != bsss.constEnd()) {
            const QVariantMap &b = *bss;
            if (b.contains(QStringLiteral("Signal")))
                ap.rssi = b.value(QStringLiteral("Signal")).toInt();
            ap.privacy = b.value(QStringLiteral("Privacy"), ap.privacy).toBool();
            ap.ibss = b.value(QStringLiteral("Mode")).toString() == QLatin1String("ad-hoc") || ap.ibss;
            ap.informationElements = b.value(QStringLiteral("IEs")).toByteArray();
            if (b.contains(QStringLiteral("WPA")))
                ap.wpaKeyManagement = variantMap(b.value(QStringLiteral("WPA"))).value(QStringLiteral("KeyMgmt")).toStringList();
            if (b.contains(QStringLiteral("RSN")))
                ap.rsnKeyManagement = variantMap(b.value(QStringLiteral("RSN"))).value(QStringLiteral("KeyMgmt")).toStringList();
        }
        result.append({path, ap});
    }
    return result;
}

QString NetworkManagerClient::savedConnectionForSsid(const QByteArray &ssid) const {
    if (ssid.isEmpty())
        return {};
    const Result<QVariantList> list = call(Service, SettingsPath, SettingsInterface, QStringLiteral("ListConnections"));
    if (!list)
        return {};
    for (const QString &path : objectPaths(list.value().value(0))) {
        const NMSettingsMap settings = connectionSettings(path);
        if (settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray() == ssid)
            return path;
    }
    return {};
}

NMSettingsMap NetworkManagerClient::connectionSettings(const QString &connectionPath) const {
    const Result<QVariantList> reply = call(Service, connectionPath, ConnectionInterface, QStringLiteral("GetSettings"));
    return reply ? settingsMap(reply.value().value(0)) : NMSettingsMap();
}

Result<NMSettingsMap> NetworkManagerClient::connectionSecrets(const QString &connectionPath,
                                                             const QString &setting) const {
    const Result<QVariantList> reply =
        call(Service, connectionPath, ConnectionInterface, QStringLiteral("GetSecrets"), {setting});
    if (!reply)
        return reply.error();
    return settingsMap(reply.value().value(0));
}

QStringList NetworkManagerClient::objectPaths(const QVariant &value) {
    QStringList paths;
    QList<QDBusObjectPath> list;
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        list = qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    else
        list = value.value<QList<QDBusObjectPath>>();
    for (const QDBusObjectPath &p : list)
        paths.append(p.path());
    return paths;
}

QString NetworkManagerClient::objectPath(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QVariantMap NetworkManagerClient::variantMap(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

NMSettingsMap NetworkManagerClient::settingsMap(const QVariant &value) {
    registerTypes();
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<NMSettingsMap>(value.value<QDBusArgument>());
    return value.value<NMSettingsMap>();
}

QVariant NetworkManagerClient::settingsArgument(const NMSettingsMap &settings) {
    registerTypes();
    return QVariant::fromValue(settings);
}

} // namespace pravon
