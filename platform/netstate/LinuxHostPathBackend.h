// The machine's own route lookup (an RTM_GETROUTE request on a NETLINK_ROUTE socket per call)
// and name resolution (getaddrinfo on a thread of its own per name, so that a slow resolver
// never blocks the caller). Threads: any; owns nothing between calls.
#pragma once

#include "platform/netstate/IHostPathBackend.h"

namespace pravon {

class LinuxHostPathBackend : public IHostPathBackend {
public:
    Result<bool> hasRouteTo(const IPAddress &address) const override;
    Result<bool> hasDirectRouteTo(const IPAddress &address) const override;
    void resolve(const QString &name, std::function<void(QList<IPAddress>)> done) override;

private:
    struct Route {
        bool sends = false;      // a route the kernel sends by (none: false)
        bool viaGateway = false; // through a router
    };
    static Result<Route> lookUp(const IPAddress &address);
};

} // namespace pravon
