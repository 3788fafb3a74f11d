// What the WS-Discovery browser reports, on its own thread: a service found, a service removed
// (it stopped answering or no longer passes the filter), a service lost with the interface it
// answered through.
#pragma once

#include <memory>

namespace pravon {

class TVKWSDiscoveryBrowser;
class TVKWSDiscoveryService;

class TVKWSDiscoveryBrowserDelegate {
public:
    virtual ~TVKWSDiscoveryBrowserDelegate() = default;
    virtual void browserDidFindPrintService(TVKWSDiscoveryBrowser &browser,
                                            const std::shared_ptr<TVKWSDiscoveryService> &service) = 0;
    virtual void browserDidRemovePrintService(TVKWSDiscoveryBrowser &browser,
                                              const std::shared_ptr<TVKWSDiscoveryService> &service) = 0;
    virtual void browserDidLostConnectionWithService(TVKWSDiscoveryBrowser &browser,
                                                     const std::shared_ptr<TVKWSDiscoveryService> &service) = 0;
};

} // namespace pravon
