// Resolves the DNS-SD service named by a "dnssd" or "ippusb" URI's host (within 30 seconds) and
// answers its access URLs: "http://" with the service's host name, each IPv6 address, then its
// first IPv4 address, path "/". A service served on this machine's loopback (host "localhost."
// or only loopback addresses) keeps its port; any other uses the HTTP default port.
//
// Threads: as VKPrinterURLResolver; the service resolves on the starting thread's run loop.
// Owns its net service and the block of a running resolution.
#pragma once

#include "devicekit/vesk/VKPrinterURLResolver.h"
#include "platform/dnssd/NetService.h"

namespace pravon {

class VKNetServicePrinterURLResolver : public VKPrinterURLResolver, private INetServiceDelegate {
public:
    static constexpr double ResolveTimeout = 30.0;

    // The process's DNS-SD backend unless one is given.
    explicit VKNetServicePrinterURLResolver(QString printerURI, std::shared_ptr<IDNSSDBackend> backend = nullptr);
    ~VKNetServicePrinterURLResolver() override;

    static std::shared_ptr<NetService> makeNetService(const QString &domain, const QString &type, const QString &name,
                                                      const std::shared_ptr<IDNSSDBackend> &backend);
    // Null when the URI cannot be parsed.
    const std::shared_ptr<NetService> &netService() const { return netService_; }
    bool startResolving(const ResolveBlock &block) override;
    void cancel() override;
    // The dictionary of the resolved service; empty when no URL could be made.
    QVariantMap processNetworkServiceInfo() const;
    bool isLocalNetService() const;

private:
    void netServiceDidResolveAddress(NetService &service) override;
    void netServiceDidNotResolve(NetService &service, const QVariantMap &errorDict) override;
    void finish(const QVariantMap &info);

    std::shared_ptr<NetService> netService_;
    ResolveBlock completionBlock_;
};

} // namespace pravon
