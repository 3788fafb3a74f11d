// One adapter of the adapters document: power, connection and the network it is connected to.
// Thread: that of its document.
#pragma once

#include "devicekit/xml/VKXMLElement.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"

namespace pravon {

class TVKVeskAdapter : public VKXMLElement {
    VK_DECLARE_CLASS()
public:
    // HardwareConfig/IsConnected read as a boolean; NO when missing.
    bool isConnected() const;
    // HardwareConfig/Power is "on" in any letter case.
    bool isPowerOn() const;
    // The network of HardwareConfig/WifiNetwork; null when missing.
    TVKVeskWirelessNetworkPtr wirelessNetwork() const;
};

} // namespace pravon
