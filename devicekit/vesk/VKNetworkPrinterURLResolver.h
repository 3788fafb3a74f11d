// Resolves the host of a network printer URI (ipp, ipps, http, socket, ...) with the system's
// resolver and answers one access URL, "http://<host>/" on the default port, with the first
// IPv4 address as host when there is one, else the first name; the URI's own scheme and port
// are not used.
//
// Threads: as VKPrinterURLResolver; the host look-up reports on the starting thread's run loop.
// Owns its host resolver.
#pragma once

#include "devicekit/url/VKHostNameResolver.h"
#include "devicekit/vesk/VKPrinterURLResolver.h"

namespace pravon {

class VKNetworkPrinterURLResolver : public VKPrinterURLResolver,
                                    public std::enable_shared_from_this<VKNetworkPrinterURLResolver> {
public:
    explicit VKNetworkPrinterURLResolver(QString printerURI);
    ~VKNetworkPrinterURLResolver() override;

    // Null when no resolver could be made for the URI's host.
    const std::shared_ptr<VKHostNameResolver> &resolver() const { return resolver_; }
    bool startResolving(const ResolveBlock &block) override;
    void cancel() override;
    void processCompletion(const ResolveBlock &block);

private:
    std::shared_ptr<VKHostNameResolver> resolver_;
};

} // namespace pravon
