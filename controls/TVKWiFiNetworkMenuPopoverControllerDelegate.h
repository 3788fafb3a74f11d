// Told what the user does with the Wi-Fi chooser: a network or "Join Other Network..." chosen,
// and the popover opening and closing. Every member is optional (nothing by default). Main thread.
#pragma once

#include "netconfig/wifi/ITVKWirelessNetwork.h"

#include <memory>

namespace pravon {

class TVKWiFiNetworkMenuPopoverController;

class TVKWiFiNetworkMenuPopoverControllerDelegate {
public:
    virtual ~TVKWiFiNetworkMenuPopoverControllerDelegate() = default;
    virtual void networksPopoverControllerDidSelectNetwork(TVKWiFiNetworkMenuPopoverController *chooser,
                                                           const std::shared_ptr<const ITVKWirelessNetwork> &network) {}
    virtual void networksPopoverControllerDidSelectJoiningHiddenNetwork(TVKWiFiNetworkMenuPopoverController *chooser) {}
    virtual void networksPopoverControllerWillOpen(TVKWiFiNetworkMenuPopoverController *chooser) {}
    virtual void networksPopoverControllerWillClose(TVKWiFiNetworkMenuPopoverController *chooser) {}
    virtual void networksPopoverControllerDidClose(TVKWiFiNetworkMenuPopoverController *chooser) {}
};

} // namespace pravon
