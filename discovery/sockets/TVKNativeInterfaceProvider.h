// The local interface list of this machine (getifaddrs): one TVKInterface per IPv4 or IPv6
// address; other families are skipped. Stateless; any thread.
//
// Lodger: moves to netconfig. The network configuration subsystem's provider also picks a
// preferred address from a list (+preferredAddressFromList:); only the list the sockets need is
// here.
#pragma once

#include "discovery/sockets/TVKInterfaceProvider.h"

namespace pravon {

class TVKNativeInterfaceProvider : public TVKInterfaceProvider {
public:
    QList<TVKInterface> interfaces() const override;
};

} // namespace pravon
