// The source of the local interface addresses: an interface with the machine's own list
// (TVKNativeInterfaceProvider) and, in tests, fixed lists. Implementations answer from any
// thread.
#pragma once

#include "netconfig/state/TVKInterface.h"

#include <QList>

namespace pravon {

class TVKInterfaceProvider {
public:
    virtual ~TVKInterfaceProvider() = default;
    // One entry per IPv4 or IPv6 address of each local interface, in no defined order.
    virtual QList<TVKInterface> interfaces() const = 0;
};

} // namespace pravon
