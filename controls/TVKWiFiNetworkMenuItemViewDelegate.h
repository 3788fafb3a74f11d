// Told when the user releases the mouse on a Wi-Fi network item. Main thread only.
#pragma once

namespace pravon {

class TVKWiFiNetworkMenuItemView;

class TVKWiFiNetworkMenuItemViewDelegate {
public:
    virtual ~TVKWiFiNetworkMenuItemViewDelegate() = default;
    virtual void WiFiNetworkMenuItemViewDidSelect(TVKWiFiNetworkMenuItemView *item) = 0;
};

} // namespace pravon
