// How NetworkManager's failures map to the Wi-Fi backend's error kinds: D-Bus error names of
// calls, and the reasons for which an activation ended. Stateless; any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/wifi/WifiTypes.h"

#include <QString>
#include <optional>

namespace pravon {

class NetworkManagerErrors {
public:
    // The kind of a failed call's D-Bus error name.
    static WifiErrorKind kindOfErrorName(const QString &errorName);
    // The kind of an activation that ended with NetworkManager's active-connection state
    // reason (NMActiveConnectionStateReason) instead of a connection.
    static WifiErrorKind kindOfActivationReason(unsigned reason);
    // The same, where the device the activation ran on failed with `deviceReason`
    // (NMDeviceStateReason; none when the device did not report a failure). For a Wi-Fi network
    // NetworkManager ends the active connection with DEVICE_DISCONNECTED and keeps the real cause,
    // a refused pass phrase among others, in the device's reason.
    static WifiErrorKind kindOfActivationReason(unsigned reason, std::optional<unsigned> deviceReason);
    // An error of the backend's domain with that kind, the D-Bus error name and message.
    static Error error(WifiErrorKind kind, const QString &errorName, const QString &message);
};

} // namespace pravon
