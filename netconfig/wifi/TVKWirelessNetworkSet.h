// The networks the computer sees, grouped by name, with the choice per name of the network to
// show and judge for a device. Immutable once made; any thread.
#pragma once

#include "netconfig/wifi/TVKWirelessNetworkCompatibility.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace pravon {

class TVKWirelessNetworkSet {
public:
    using NetworkList = QList<TVKWirelessNetworkPtr>;

    // Groups the networks by name; networks without a name are left out. No network with a
    // name gives no `networks`.
    explicit TVKWirelessNetworkSet(const QList<TVKWirelessNetworkPtr> &availableNetworks);
    // A set of exactly that one entry when both are given (a non-empty name and list).
    TVKWirelessNetworkSet(const NetworkList &resolvedNetworks, const QString &name);

    static std::optional<QMap<QString, NetworkList>>
    groupNetworks(const QList<TVKWirelessNetworkPtr> &networks);

    const std::optional<QMap<QString, NetworkList>> &networks() const { return networks_; }
    // The networks of that name; nullopt when there are none (or for a null name).
    std::optional<NetworkList> networksWithName(const QString &name) const;
    // Of the networks of that name, one of the highest channelBand (2.4 GHz before unknown before
    // 5 GHz); the first of them on a tie. Null when there is none.
    TVKWirelessNetworkPtr networkWithName(const QString &name) const;
    TVKWirelessNetworkPtr properNetworkWithName(const QString &name,
                                                const TVKCompatibilityChecker &printer) const;
    // One network per name, chosen for the device, sorted by name without regard to case;
    // nullopt when the set holds no names or no network was chosen.
    std::optional<NetworkList> properNetworksForPrinter(const TVKCompatibilityChecker &printer) const;
    // The fitting network (a later 5 GHz one replaces a kept 2.4 GHz one; in every other case a
    // strictly stronger one replaces it), else the strongest of unknown compatibility, else the strongest
    // unfit one.
    static TVKWirelessNetworkPtr properNetworkForPrinter(const TVKCompatibilityChecker &printer,
                                                         const NetworkList &list);

private:
    std::optional<QMap<QString, NetworkList>> networks_;
};

} // namespace pravon
