/*
 * Carries out the location operations as D-Bus calls through client_ and as polkit checks through
 * authority_, which gets its bus from copies of that client. Interface names are resolved to
 * device paths anew in each call that needs one, so no object path is kept between calls. What
 * links the calls is the path inside a NetworkProfile: addTemporaryProfile() and activeProfile()
 * fill it, activateProfile() and deleteProfile() address it. An empty path or "/" in a reply is
 * treated as no object throughout.
 */
#include "platform/netlocation/NetworkManagerLocationBackend.h"

#include "platform/wifi/NetworkManagerErrors.h"

#include <QDBusObjectPath>
#include <QThread>
#include <QUuid>

namespace pravon {

namespace {

// Serves both as the key of the wireless section and as the connection's "type", which
// NetworkManager needs to agree.
const QString WirelessSetting = QStringLiteral("802-11-wireless");
// AddConnection2's flag: keep the profile in memory only.
constexpr uint AddInMemory = 0x2;
// NMActiveConnectionState.
constexpr uint ActiveActivating = 1;
// The highest state that still counts as up: activeProfile() and waitForActivation() compare with
// > and so rely on the numeric order of the states.
constexpr uint ActiveActivated = 2;

// For failures found here rather than handed on from a call; an underlying error keeps the cause
// that the message leaves out.
Error locationError(const QString &message, const std::optional<Error> &underlying = std::nullopt) {
    Error error = NetworkManagerErrors::error(WifiErrorKind::Failed, QString(), message);
    if (underlying)
        error.setUnderlyingError(*underlying);
    return error;
}

// UnknownMethod counts as well because a D-Bus service may answer so for an object it no longer
// exports. An error without a service error name gives an empty string, matches neither and stays
// a failure.
bool isNoObject(const Error &error) {
    const QString name = error.userInfo.value(WifiServiceErrorNameKey).toString();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

} // namespace

std::shared_ptr<INetworkLocationBackend> INetworkLocationBackend::makeDefault() {
    return std::make_shared<NetworkManagerLocationBackend>();
}

NetworkManagerLocationBackend::NetworkManagerLocationBackend()
    : NetworkManagerLocationBackend(NetworkManagerClient(), Options()) {}

// The members are initialized in the order of their declaration, so authority_ must stay last: it
// reads client_ and options_, as the parameters are moved from by then. The lambdas hold their own
// copy of the client instead of `this`, so they do not depend on this object's lifetime.
NetworkManagerLocationBackend::NetworkManagerLocationBackend(NetworkManagerClient client, Options options)
    : client_(std::move(client)), options_(std::move(options)),
      authority_([client = client_] { return client.bus(); },
                 [client = client_] { return client.busIfConnected(); }, options_.authorizationTimeout) {}

// A failed device listing and a name that matches nothing both give "", so callers cannot tell
// them apart; wifiInterfaceName() does report the listing's error.
QString NetworkManagerLocationBackend::devicePath(const QString &interfaceName) const {
    const Result<QStringList> paths = client_.wifiDevicePaths();
    if (!paths)
        return {};
    for (const QString &path : paths.value())
        if (client_.interfaceOfDevice(path) == interfaceName)
            return path;
    return {};
}

Result<QString> NetworkManagerLocationBackend::wifiInterfaceName() {
    const Result<QStringList> paths = client_.wifiDevicePaths();
    if (!paths)
        return paths.error();
    for (const QString &path : paths.value()) {
        const QString name = client_.interfaceOfDevice(path);
        // With devices wlan0 and wlan1, an empty option picks wlan0 and the option "wlan1" picks
        // wlan1. A device whose name is empty is passed over in either case.
        if (!name.isEmpty() && (options_.interfaceName.isEmpty() || name == options_.interfaceName))
            return name;
    }
    // Success with an empty name: the service answered, but no device fits. An interface named in
    // the options that is absent ends here too, with no fallback to another device.
    return QString();
}

// The checks share one cancellation id, so a single cancel covers the whole sequence. With no
// actions configured the result is Authorized without polkit being asked.
LocationAuthorization NetworkManagerLocationBackend::authorize(const QString &cancellationId) {
    // A cancel that came while one action was granted ends the next action's check at once.
    LocationAuthorization outcome = LocationAuthorization::Authorized;
    for (const QString &action : options_.actions) {
        outcome = authority_.check(action, cancellationId);
        if (outcome != LocationAuthorization::Authorized)
            break;
    }
    // A granted check leaves a cancel recorded, so the id is dropped once the sequence is over;
    // otherwise a later request with the same id would end at once as Dismissed.
    authority_.forget(cancellationId);
    return outcome;
}

void NetworkManagerLocationBackend::cancelAuthorization(const QString &cancellationId) {
    authority_.cancel(cancellationId);
}

// Settings that are missing leave their fields empty, while the path is set regardless; profiles
// are compared by path alone.
NetworkProfile NetworkManagerLocationBackend::profileAt(const QString &connectionPath) const {
    const NMSettingsMap settings = client_.connectionSettings(connectionPath);
    NetworkProfile profile;
    profile.path = connectionPath;
    profile.uuid = settings.value(QStringLiteral("connection")).value(QStringLiteral("uuid")).toString();
    profile.id = settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString();
    profile.ssid = settings.value(WirelessSetting).value(QStringLiteral("ssid")).toByteArray();
    return profile;
}

// Follows three links: device to active connection, active connection to profile, profile to
// settings. Each is a separate bus call, so an object may vanish in between, and a link that
// cannot be read gives nullopt.
std::optional<NetworkProfile> NetworkManagerLocationBackend::activeProfile(const QString &interfaceName) {
    const QString device = devicePath(interfaceName);
    if (device.isEmpty())
        return std::nullopt;
    const Result<QVariant> active = client_.property(NetworkManagerClient::Service, device,
                                                     NetworkManagerClient::DeviceInterface,
                                                     QStringLiteral("ActiveConnection"));
    const QString activePath = active ? NetworkManagerClient::objectPath(active.value()) : QString();
    if (activePath.isEmpty() || activePath == QLatin1String("/"))
        return std::nullopt;
    // A connection that is going down is no longer the interface's.
    const Result<QVariant> state = client_.property(NetworkManagerClient::Service, activePath,
                                                    NetworkManagerClient::ActiveConnectionInterface,
                                                    QStringLiteral("State"));
    // States 0, 1 and 2 pass, so a profile still being activated is reported; 3 and above do not.
    if (!state || state.value().toUInt() > ActiveActivated)
        return std::nullopt;
    const Result<QVariant> connection = client_.property(NetworkManagerClient::Service, activePath,
                                                         NetworkManagerClient::ActiveConnectionInterface,
                                                         QStringLiteral("Connection"));
    const QString connectionPath = connection ? NetworkManagerClient::objectPath(connection.value()) : QString();
    if (connectionPath.isEmpty() || connectionPath == QLatin1String("/"))
        return std::nullopt;
    return profileAt(connectionPath);
}

Result<NetworkProfile> NetworkManagerLocationBackend::addTemporaryProfile(const QString &interfaceName,
                                                                          const QString &name,
                                                                          const QByteArray &ssid) {
    NetworkProfile profile;
    // Chosen here rather than by the service, so the returned profile is complete without reading
    // the settings back; only its path comes from the reply.
    profile.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    profile.id = name;
    profile.ssid = ssid;
    NMSettingsMap settings;
    // NetworkManager connects profiles automatically by default, so autoconnect has to be turned
    // off explicitly.
    settings.insert(QStringLiteral("connection"), {{QStringLiteral("id"), name},
                                                   {QStringLiteral("uuid"), profile.uuid},
                                                   {QStringLiteral("type"), WirelessSetting},
                                                   {QStringLiteral("interface-name"), interfaceName},
                                                   {QStringLiteral("autoconnect"), false}});
    settings.insert(WirelessSetting, {{QStringLiteral("ssid"), ssid}, {QStringLiteral("mode"), QStringLiteral("infrastructure")}});
    settings.insert(QStringLiteral("ipv4"), {{QStringLiteral("method"), QStringLiteral("auto")}});
    settings.insert(QStringLiteral("ipv6"), {{QStringLiteral("method"), QStringLiteral("auto")}});
    // D-Bus matches arguments by type: the flag must stay a uint, and the nested settings map goes
    // through settingsArgument().
    Result<QVariantList> added = client_.call(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath,
                                              NetworkManagerClient::SettingsInterface, QStringLiteral("AddConnection2"),
                                              {NetworkManagerClient::settingsArgument(settings), AddInMemory,
                                               QVariantMap()});
    // Only a missing method leads to the older call, which takes no flags because it keeps
    // profiles unsaved by definition. Other errors, such as a refusal, are returned without a
    // second try.
    if (!added && added.error().userInfo.value(WifiServiceErrorNameKey).toString() ==
                      QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        added = client_.call(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath,
                             NetworkManagerClient::SettingsInterface, QStringLiteral("AddConnectionUnsaved"),
                             {NetworkManagerClient::settingsArgument(settings)});
    if (!added)
        return added.error();
    // value(0) yields an invalid variant for an empty reply, where at(0) would be out of range.
    profile.path = NetworkManagerClient::objectPath(added.value().value(0));
    if (profile.path.isEmpty() || profile.path == QLatin1String("/"))
        return locationError(QStringLiteral("no profile was added"));
    return profile;
}

Status NetworkManagerLocationBackend::activateProfile(const NetworkProfile &profile, const QString &interfaceName) {
    const QString device = devicePath(interfaceName);
    if (device.isEmpty())
        return NetworkManagerErrors::error(WifiErrorKind::NoService, QString(), QStringLiteral("no Wi-Fi device"));
    // The last argument is the specific object; "/" leaves the choice of access point to
    // NetworkManager.
    const Result<QVariantList> activation =
        client_.call(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                     NetworkManagerClient::ManagerInterface, QStringLiteral("ActivateConnection"),
                     {QVariant::fromValue(QDBusObjectPath(profile.path)), QVariant::fromValue(QDBusObjectPath(device)),
                      QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    if (!activation)
        return activation.error();
    // ActivateConnection answers once the activation has begun, so its success does not yet mean a
    // connection.
    return waitForActivation(NetworkManagerClient::objectPath(activation.value().value(0)));
}

Status NetworkManagerLocationBackend::waitForActivation(const QString &activePath) const {
    if (activePath.isEmpty() || activePath == QLatin1String("/"))
        return locationError(QStringLiteral("no activation"));
    // A steady clock keeps the deadline in place when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + options_.activationTimeout;
    for (;;) {
        const Result<QVariant> state = client_.property(NetworkManagerClient::Service, activePath,
                                                        NetworkManagerClient::ActiveConnectionInterface,
                                                        QStringLiteral("State"));
        // An activation that failed disappears from the bus, or goes down.
        if (!state)
            return locationError(QStringLiteral("the activation ended"), state.error());
        const uint value = state.value().toUInt();
        if (value == ActiveActivated)
            return Status::success();
        if (value > ActiveActivated)
            return locationError(QStringLiteral("the activation failed"));
        if (value != ActiveActivating && value != 0)
            return locationError(QStringLiteral("unknown activation state"));
        // Checked after the state is read, so an activation that completed during the last sleep
        // still succeeds, and even a zero time-out gets one read. Running out of time ends only
        // the wait: the activation is not stopped and the profile not deleted here.
        if (std::chrono::steady_clock::now() >= deadline)
            return NetworkManagerErrors::error(WifiErrorKind::TimedOut, QString(), QStringLiteral("the activation timed out"));
        QThread::msleep(100);
    }
}

Status NetworkManagerLocationBackend::deleteProfile(const NetworkProfile &profile) {
    const Result<QVariantList> deleted = client_.call(NetworkManagerClient::Service, profile.path,
                                                      NetworkManagerClient::ConnectionInterface, QStringLiteral("Delete"));
    // Makes a repeated delete succeed, for instance when a service restart has already dropped an
    // in-memory profile.
    if (deleted || isNoObject(deleted.error()))
        return Status::success();
    return deleted.error();
}

std::optional<QString> NetworkManagerLocationBackend::ipv4Method(const QString &interfaceName) {
    const std::optional<NetworkProfile> active = activeProfile(interfaceName);
    if (!active)
        return std::nullopt;
    const NMSettingsMap settings = client_.connectionSettings(active->path);
    // An existing profile has at least its "connection" section, so an empty map means the
    // settings could not be read. Without this check such a failure would be reported as "auto"
    // below.
    if (settings.isEmpty())
        return std::nullopt;
    // A profile that names no method uses NetworkManager's default for it, automatic.
    const QString method = settings.value(QStringLiteral("ipv4")).value(QStringLiteral("method")).toString();
    return method.isEmpty() ? QStringLiteral("auto") : method;
}

} // namespace pravon
