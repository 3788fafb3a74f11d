// What the network-location manager tells its delegate: the switch to the temporary location
// has succeeded or failed, and the switch back has ended (with the error of a switch back that
// failed). Every call comes on the main queue.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class TVKWiFiConfigurationManager;

class TVKWiFiConfigurationManagerDelegate {
public:
    virtual ~TVKWiFiConfigurationManagerDelegate() = default;
    virtual void WiFiConfigurationManagerDidSwitchToLocation(TVKWiFiConfigurationManager &manager) = 0;
    virtual void WiFiConfigurationManagerDidFailSwitchToLocation(TVKWiFiConfigurationManager &manager,
                                                                 const Error &error) = 0;
    virtual void WiFiConfigurationManagerDidSwitchBack(TVKWiFiConfigurationManager &manager,
                                                       const std::optional<Error> &error) = 0;
};

} // namespace pravon
