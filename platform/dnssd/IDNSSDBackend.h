// The DNS-SD backend interface: per-thread sessions that browse and resolve, and the local
// host name. The real backend talks to avahi-daemon; the simulated one serves services that
// tests publish in-process.
//
// Threads: sessionForCurrentThread() and everything on a session and its operations are used
// on one thread, whose run loop delivers the handlers; localHostName() may be called from any
// thread. Owns: nothing; sessions are shared by the operations that use them.
#pragma once

#include "platform/dnssd/DNSSDTypes.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>

namespace pravon {

// A running browse or resolve. Destroying it stops it; no handler runs afterwards.
class IDNSSDOperation {
public:
    virtual ~IDNSSDOperation() = default;
};

class IDNSSDSession {
public:
    using BrowseHandler = std::function<void(const DNSSDBrowseEvent &)>;
    // Called at most once; an error carries the error dictionary in its userInfo.
    using ResolveHandler = std::function<void(const Result<DNSSDResolvedService> &)>;

    virtual ~IDNSSDSession() = default;
    // Reports every instance of the type in the domain, on the interfaces asked for, as Found once
    // and Removed once it has gone; Failed ends the browse. A loopback-only browse never hears of
    // the services on the network, so nothing of theirs is resolved.
    virtual std::unique_ptr<IDNSSDOperation> browse(const QString &type, const QString &domain, BrowseHandler handler,
                                                    DNSSDInterfaces interfaces = DNSSDInterfaces::Any) = 0;
    // Resolves the service once (host name, port, TXT record and addresses). The backend gives
    // up on its own terms; callers add their own time-out.
    virtual std::unique_ptr<IDNSSDOperation> resolve(const DNSSDServiceKey &key, ResolveHandler handler) = 0;
};

class IDNSSDBackend {
public:
    virtual ~IDNSSDBackend() = default;
    // The calling thread's session (made when none is alive); its handlers run on this thread's
    // run loop.
    virtual std::shared_ptr<IDNSSDSession> sessionForCurrentThread() = 0;
    // The local host's DNS-SD host name without domain ("myhost"); empty when unknown.
    virtual QString localHostName() = 0;
};

} // namespace pravon
