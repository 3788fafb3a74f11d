// Whether this machine has a way to a host: the kernel's route lookup for a numeric address and
// the system resolver for a name. Real backend: rtnetlink and getaddrinfo
// (LinuxHostPathBackend); simulated: SimulatedHostPathBackend. Chosen at construction.
//
// Threads: hasRouteTo() blocks briefly and may be called from any thread; resolve() returns at
// once and calls its callback later on another thread (or never, see the implementations).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/netstate/IPAddress.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class IHostPathBackend {
public:
    virtual ~IHostPathBackend() = default;
    // True when the kernel would send to `address` (a unicast, local or broadcast route), false
    // when it has no route or an unreachable, prohibit or blackhole route; an error when the
    // lookup itself fails.
    virtual Result<bool> hasRouteTo(const IPAddress &address) const = 0;
    // True when the kernel reaches `address` itself, through no router: an address of this
    // machine (loopback included) or one on a link of its own (a route without gateway). A
    // route through a gateway, the default route included, does not count.
    virtual Result<bool> hasDirectRouteTo(const IPAddress &address) const = 0;
    // Resolves a host name; `done` receives the addresses (empty when the name does not
    // resolve), once, on any thread.
    virtual void resolve(const QString &name, std::function<void(QList<IPAddress>)> done) = 0;

    static std::shared_ptr<IHostPathBackend> makeDefault();
};

} // namespace pravon
