// The computer's Wi-Fi radio as the network-state layer uses it: power, scans (all networks or
// one name), joining with a pass phrase or the stored one, leaving, the joined network and the
// stored pass phrase of a network. Real backend: NetworkManager (NetworkManagerWifiBackend);
// simulated: SimulatedWifiBackend. Chosen at construction.
//
// Threads: calls block (scans and joins take seconds); one caller at a time (the Wi-Fi browser's
// serial queue). Failures are errors of WifiBackendErrorDomain.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/wifi/WifiTypes.h"

#include <QList>
#include <memory>
#include <optional>

namespace pravon {

class IWifiBackend {
public:
    virtual ~IWifiBackend() = default;
    // The Wi-Fi interface's name; "" when the computer has none.
    virtual QString interfaceName() const = 0;
    virtual Result<bool> powerState() = 0;
    virtual Status setPower(bool on) = 0;
    // The networks in range; with a non-empty name, a scan aimed at that name (hidden networks
    // of that name answer too), whose answer is still every network in range.
    virtual Result<QList<WifiAccessPoint>> scan(const QByteArray &ssid) = 0;
    // The network joined; nullopt when none.
    virtual std::optional<WifiAccessPoint> currentNetwork() = 0;
    // Joins the network with the pass phrase, or with the one stored for it when none is given;
    // a profile the join has to make lives as `lifetime` says.
    virtual Status associate(const WifiAccessPoint &network, const std::optional<QString> &password,
                             WifiProfileLifetime lifetime) = 0;
    virtual void disassociate() = 0;
    // The pass phrase stored for a network name; nullopt when none is stored or readable.
    virtual std::optional<QString> storedPassword(const QByteArray &ssid) = 0;

    // The machine's backend (NetworkManager on the system bus).
    static std::shared_ptr<IWifiBackend> makeDefault();
};

} // namespace pravon
