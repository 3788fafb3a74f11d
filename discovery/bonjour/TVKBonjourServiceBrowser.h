// TVKBonjourServiceBrowser: browses the local domain for every service type of the registered
// Bonjour service classes, resolves each service it finds (60 seconds at most), turns it into
// a service object, applies the owner's filter and reports found and removed services to its
// delegate. Fax services of shared USB printers are never reported.
//
// Threads: everything runs on the thread of the run loop the owner scheduled it on (the
// browsing operation's thread), where the delegate is called; no lock is taken. Owns: one
// net-service browser per type (kept across stop and start), the services being resolved and
// the services reported (kept across stop). The delegate is not owned; its holder clears it.
#pragma once

#include "discovery/bonjour/ITVKBonjourServiceBrowserDelegate.h"
#include "discovery/bonjour/TVKBonjourService.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "platform/dnssd/NetServiceBrowser.h"
#include "platform/foundation/Duration.h"

#include <QList>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class RunLoop;

class TVKBonjourServiceBrowser : public INetServiceBrowserDelegate,
                                 public INetServiceDelegate,
                                 public std::enable_shared_from_this<TVKBonjourServiceBrowser> {
public:
    static constexpr Seconds ResolveTimeout{60.0};
    // Evaluated on each resolved service object; no filter admits every service.
    using Filter = std::function<bool(const TVKBonjourService &)>;

    static std::shared_ptr<TVKBonjourServiceBrowser> make(std::shared_ptr<IDNSSDBackend> backend = DNSSDBackend::shared());
    ~TVKBonjourServiceBrowser() override;
    TVKBonjourServiceBrowser(const TVKBonjourServiceBrowser &) = delete;
    TVKBonjourServiceBrowser &operator=(const TVKBonjourServiceBrowser &) = delete;

    // Searches every type (nothing when started already).
    void start();
    // Stops every search and every resolve; the reported services remain.
    void stop();
    bool isStarted() const { return started_; }

    void scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop);
    void removeFromRunLoop(const std::shared_ptr<RunLoop> &runLoop);

    ITVKBonjourServiceBrowserDelegate *delegate() const { return delegate_; }
    void setDelegate(ITVKBonjourServiceBrowserDelegate *delegate) { delegate_ = delegate; }
    const Filter &netServiceMatchingFilter() const { return filter_; }
    void setNetServiceMatchingFilter(Filter filter) { filter_ = std::move(filter); }

    // One browser per type of TVKBonjourService::discoveryServiceTypes(); made on first use,
    // nullopt while the set of types is empty.
    const std::optional<QMap<QString, std::shared_ptr<NetServiceBrowser>>> &serviceBrowsers();
    // The services found and reported, by their net service's identifier.
    const QMap<QString, std::shared_ptr<TVKBonjourService>> &printServices() const { return printServices_; }
    // Services found and not yet resolved or given up.
    const QList<std::shared_ptr<NetService>> &rawNetServices() const { return rawNetServices_; }

    // INetServiceBrowserDelegate
    void netServiceBrowserWillSearch(NetServiceBrowser &browser) override;
    void netServiceBrowserDidStopSearch(NetServiceBrowser &browser) override;
    void netServiceBrowserDidFindService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                         bool moreComing) override;
    void netServiceBrowserDidRemoveService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                           bool moreComing) override;
    // INetServiceDelegate
    void netServiceDidResolveAddress(NetService &service) override;
    void netServiceDidNotResolve(NetService &service, const QVariantMap &errorDict) override;

private:
    explicit TVKBonjourServiceBrowser(std::shared_ptr<IDNSSDBackend> backend) : backend_(std::move(backend)) {}
    // Stops and forgets a service still being resolved; the held reference keeps it alive
    // while its caller runs.
    std::shared_ptr<NetService> forgetRawService(const NetService &service);

    std::shared_ptr<IDNSSDBackend> backend_;
    std::optional<QMap<QString, std::shared_ptr<NetServiceBrowser>>> serviceBrowsers_;
    QMap<QString, std::shared_ptr<TVKBonjourService>> printServices_;
    QList<std::shared_ptr<NetService>> rawNetServices_;
    bool started_ = false;
    ITVKBonjourServiceBrowserDelegate *delegate_ = nullptr;
    Filter filter_;
};

} // namespace pravon
