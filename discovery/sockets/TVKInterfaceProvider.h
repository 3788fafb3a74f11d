// The source of the local interface addresses that the multicast sender walks before each send:
// an interface with the real list (TVKNativeInterfaceProvider) and, in tests, fixed lists.
// Threads: implementations answer from any thread.
//
// Lodger: moves to netconfig. Part of the network configuration subsystem's interface list (see
// TVKInterface.h).
#pragma once

#include "discovery/sockets/TVKInterface.h"

#include <QList>

namespace pravon {

class TVKInterfaceProvider {
public:
    virtual ~TVKInterfaceProvider() = default;
    // One entry per IPv4 or IPv6 address of each local interface, in no defined order.
    virtual QList<TVKInterface> interfaces() const = 0;
};

} // namespace pravon
