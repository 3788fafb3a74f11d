// How NetworkManager's failures map to the Wi-Fi backend's error kinds: D-Bus error names of
// calls, and the reasons for which an activation ended. Stateless; any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/wifi/WifiTypes.h"

#include <QString>

namespace pravon {

class NetworkManagerErrors {
public:
    // The kind of a failed call's D-Bus error name.
    static WifiErrorKind kindOfErrorName(const QString &errorName);
    // The kind of an activation that ended with NetworkManager's active-connection state
    // reason (NMActiveConnectionStateReason) instead of a connection.
    static WifiErrorKind kindOfActivationReason(unsigned reason);
    // An error of the backend's domain with that kind, the D-Bus error name and message.
    static Error error(WifiErrorKind kind, const QString &errorName, const QString &message);
};

} // namespace pravon
