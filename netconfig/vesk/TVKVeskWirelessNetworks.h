// The device's list of the networks it sees ("WirelessNetworks"); its "io:WifiNetwork" entries
// are TVKVeskExistingWirelessNetwork elements. Thread: that of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"

namespace pravon {

class TVKVeskWirelessNetworks : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The network of each WifiNetwork child of the root, in document order (empty for none).
    QList<TVKVeskWirelessNetworkPtr> networks() const;
};

} // namespace pravon
