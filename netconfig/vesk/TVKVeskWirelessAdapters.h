// The adapters document as the engine's "WirelessAdapters" request reads it: the Wi-Fi adapter,
// and the networks adapters are connected to as TVKVeskExistingWirelessNetwork elements.
// Thread: that of the document.
#pragma once

#include "netconfig/vesk/TVKVeskAdapters.h"

namespace pravon {

class TVKVeskWirelessAdapters : public TVKVeskAdapters {
    VK_DECLARE_CLASS()
public:
    // The adapter of type "WifiAdapter", else the one named "wifi0".
    TVKVeskAdapterPtr adapter() const;
};

} // namespace pravon
