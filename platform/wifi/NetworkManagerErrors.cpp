#include "platform/wifi/NetworkManagerErrors.h"

#include <QHash>

namespace pravon {

WifiErrorKind NetworkManagerErrors::kindOfErrorName(const QString &errorName) {
    static const QHash<QString, WifiErrorKind> table{
        {QStringLiteral("org.freedesktop.NetworkManager.PermissionDenied"), WifiErrorKind::NotPermitted},
        {QStringLiteral("org.freedesktop.NetworkManager.Settings.PermissionDenied"), WifiErrorKind::NotPermitted},
        {QStringLiteral("org.freedesktop.NetworkManager.Device.NotAllowed"), WifiErrorKind::NotPermitted},
        {QStringLiteral("org.freedesktop.NetworkManager.AgentManager.PermissionDenied"), WifiErrorKind::NotPermitted},
        {QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), WifiErrorKind::NotPermitted},
        {QStringLiteral("org.freedesktop.DBus.Error.AuthFailed"), WifiErrorKind::NotPermitted},
        {QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"), WifiErrorKind::NotPermitted},
        {QStringLiteral("org.freedesktop.DBus.Error.Timeout"), WifiErrorKind::TimedOut},
        {QStringLiteral("org.freedesktop.DBus.Error.TimedOut"), WifiErrorKind::TimedOut},
        {QStringLiteral("org.freedesktop.DBus.Error.NoReply"), WifiErrorKind::TimedOut},
        {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), WifiErrorKind::NoService},
        {QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"), WifiErrorKind::NoService},
        {QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), WifiErrorKind::NoService},
        {QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"), WifiErrorKind::NoService},
    };
    return table.value(errorName, WifiErrorKind::Failed);
}

WifiErrorKind NetworkManagerErrors::kindOfActivationReason(unsigned reason) {
    // NMActiveConnectionStateReason: CONNECT_TIMEOUT (6), SERVICE_START_TIMEOUT (7), NO_SECRETS (9:
    // the pass phrase given was refused, or none was at hand), LOGIN_FAILED (10).
    if (reason == 6 || reason == 7)
        return WifiErrorKind::TimedOut;
    if (reason == 9 || reason == 10)
        return WifiErrorKind::SecretsRefused;
    return WifiErrorKind::Failed;
}

WifiErrorKind NetworkManagerErrors::kindOfActivationReason(unsigned reason,
                                                           std::optional<unsigned> deviceReason) {
    // DEVICE_DISCONNECTED (3): the device's NMDeviceStateReason tells why. NO_SECRETS (7): the
    // network refused the pass phrase and no other was at hand; SUPPLICANT_DISCONNECT (8): the
    // supplicant gave up during the key handshake, which a wrong pass phrase causes.
    if (reason == 3 && deviceReason && (*deviceReason == 7 || *deviceReason == 8))
        return WifiErrorKind::SecretsRefused;
    return kindOfActivationReason(reason);
}

Error NetworkManagerErrors::error(WifiErrorKind kind, const QString &errorName, const QString &message) {
    QVariantMap info;
    if (!errorName.isEmpty())
        info.insert(WifiServiceErrorNameKey, errorName);
    if (!message.isEmpty())
        info.insert(Error::LocalizedDescriptionKey, message);
    return Error(WifiBackendErrorDomain, int(kind), info);
}

} // namespace pravon
