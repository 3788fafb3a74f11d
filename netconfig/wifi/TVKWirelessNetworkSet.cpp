#include "netconfig/wifi/TVKWirelessNetworkSet.h"

#include <algorithm>

namespace pravon {

TVKWirelessNetworkSet::TVKWirelessNetworkSet(const QList<TVKWirelessNetworkPtr> &availableNetworks)
    : networks_(groupNetworks(availableNetworks)) {}

TVKWirelessNetworkSet::TVKWirelessNetworkSet(const NetworkList &resolvedNetworks, const QString &name) {
    if (!name.isEmpty() && !resolvedNetworks.isEmpty())
        networks_ = QMap<QString, NetworkList>{{name, resolvedNetworks}};
}

std::optional<QMap<QString, TVKWirelessNetworkSet::NetworkList>>
TVKWirelessNetworkSet::groupNetworks(const QList<TVKWirelessNetworkPtr> &networks) {
    QMap<QString, NetworkList> groups;
    for (const auto &network : networks)
        if (network && !network->name().isEmpty())
            groups[network->name()].append(network);
    if (groups.isEmpty())
        return std::nullopt;
    return groups;
}

std::optional<TVKWirelessNetworkSet::NetworkList>
TVKWirelessNetworkSet::networksWithName(const QString &name) const {
    if (name.isNull() || !networks_)
        return std::nullopt;
    const auto found = networks_->constFind(name);
    if (found == networks_->constEnd())
        return std::nullopt;
    return found.value();
}

TVKWirelessNetworkPtr TVKWirelessNetworkSet::networkWithName(const QString &name) const {
    const auto list = networksWithName(name);
    if (!list)
        return nullptr;
    TVKWirelessNetworkPtr best;
    for (const auto &network : *list)
        if (!best || network->channelBand() > best->channelBand())
            best = network;
    return best;
}

TVKWirelessNetworkPtr
TVKWirelessNetworkSet::properNetworkWithName(const QString &name,
                                             const TVKCompatibilityChecker &printer) const {
    return properNetworkForPrinter(printer, networksWithName(name).value_or(NetworkList()));
}

std::optional<TVKWirelessNetworkSet::NetworkList>
TVKWirelessNetworkSet::properNetworksForPrinter(const TVKCompatibilityChecker &printer) const {
    if (!networks_ || networks_->isEmpty())
        return std::nullopt;
    NetworkList chosen;
    for (const auto &list : *networks_)
        if (auto network = properNetworkForPrinter(printer, list))
            chosen.append(network);
    if (chosen.isEmpty())
        return std::nullopt;
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto &a, const auto &b) {
        return a->name().compare(b->name(), Qt::CaseInsensitive) < 0;
    });
    return chosen;
}

TVKWirelessNetworkPtr TVKWirelessNetworkSet::properNetworkForPrinter(const TVKCompatibilityChecker &printer,
                                                                     const NetworkList &list) {
    TVKWirelessNetworkPtr fitting, unknown, unfit;
    const auto stronger = [](const TVKWirelessNetworkPtr &candidate, const TVKWirelessNetworkPtr &kept) {
        return !kept || candidate->signalStrength() > kept->signalStrength();
    };
    for (const auto &network : list) {
        if (!network)
            continue;
        const int compatibility = printer ? printer(network) : TVKWirelessNetworkCompatibilityFits;
        if (compatibility == TVKWirelessNetworkCompatibilityFits) {
            if (!fitting || (network->channelBand() == -1 && fitting->channelBand() == 1))
                fitting = network;
            else if (stronger(network, fitting))
                fitting = network;
        } else if (compatibility == TVKWirelessNetworkCompatibilityUnknown) {
            if (stronger(network, unknown))
                unknown = network;
        } else if (stronger(network, unfit)) {
            unfit = network;
        }
    }
    return fitting ? fitting : unknown ? unknown : unfit;
}

} // namespace pravon
