// How well a Wi-Fi network suits a device, and the question a device (or a processor on its
// behalf) answers about a network. Plain values; any thread.
#pragma once

#include "netconfig/wifi/TVKWirelessNetwork.h"

#include <functional>

namespace pravon {

enum TVKWirelessNetworkCompatibility : int {
    TVKWirelessNetworkCompatibilityUnknown = 0, // no network or unknown band
    TVKWirelessNetworkCompatibilityFits = 1,
    TVKWirelessNetworkCompatibilityBandUnsupported = 2,    // the device does not support the band
    TVKWirelessNetworkCompatibilityChannelUnsupported = 3, // the 5 GHz channel is not supported
    TVKWirelessNetworkCompatibilityBandSwitchedOff = 4,    // the band is switched off in the device
};

// A device's answer for a network (its compatibilityForNetwork). An empty checker stands for "no
// device", for which every network fits.
using TVKCompatibilityChecker = std::function<int(const TVKWirelessNetworkPtr &network)>;

} // namespace pravon
