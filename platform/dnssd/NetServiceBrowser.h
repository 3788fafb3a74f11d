// NetServiceBrowser: browses one service type in one domain and tells its delegate of every
// service instance that appears (a new NetService, unresolved) and disappears.
//
// Threads: a browser is scheduled on one run loop (the current one when none was given) and
// searches on that loop's thread; its delegate is called there. Owns: the running browse. The
// delegate is not owned; its holder clears it.
#pragma once

#include "platform/dnssd/IDNSSDBackend.h"
#include "platform/dnssd/NetService.h"

#include <QString>
#include <QVariantMap>
#include <memory>

namespace pravon {

class NetServiceBrowser;
class RunLoop;

class INetServiceBrowserDelegate {
public:
    virtual ~INetServiceBrowserDelegate() = default;
    virtual void netServiceBrowserWillSearch(NetServiceBrowser &browser) {}
    virtual void netServiceBrowserDidStopSearch(NetServiceBrowser &browser) {}
    virtual void netServiceBrowserDidNotSearch(NetServiceBrowser &browser, const QVariantMap &errorDict) {}
    virtual void netServiceBrowserDidFindService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                                 bool moreComing) {}
    // The service is a new object with the same name, type and domain as the one found.
    virtual void netServiceBrowserDidRemoveService(NetServiceBrowser &browser,
                                                   const std::shared_ptr<NetService> &service, bool moreComing) {}
};

class NetServiceBrowser : public std::enable_shared_from_this<NetServiceBrowser> {
public:
    static std::shared_ptr<NetServiceBrowser> make(std::shared_ptr<IDNSSDBackend> backend);
    ~NetServiceBrowser();
    NetServiceBrowser(const NetServiceBrowser &) = delete;
    NetServiceBrowser &operator=(const NetServiceBrowser &) = delete;

    INetServiceBrowserDelegate *delegate() const { return delegate_; }
    void setDelegate(INetServiceBrowserDelegate *delegate) { delegate_ = delegate; }

    // The run loop whose thread searches (a later schedule replaces an earlier one; removing the
    // loop it is scheduled on returns it to the current thread's loop at search time).
    void scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop);
    void removeFromRunLoop(const std::shared_ptr<RunLoop> &runLoop);

    // Starts a search (on the scheduled loop's thread; from another thread it is handed there).
    // The delegate hears netServiceBrowserWillSearch first. A running search is stopped first.
    void searchForServicesOfType(const QString &type, const QString &domain,
                                 DNSSDInterfaces interfaces = DNSSDInterfaces::Any);
    // Ends the search; the delegate hears netServiceBrowserDidStopSearch when one was running.
    void stop();
    bool isSearching() const { return bool(operation_); }

private:
    explicit NetServiceBrowser(std::shared_ptr<IDNSSDBackend> backend) : backend_(std::move(backend)) {}
    void startSearch(const QString &type, const QString &domain, DNSSDInterfaces interfaces);
    void handle(const DNSSDBrowseEvent &event);

    std::shared_ptr<IDNSSDBackend> backend_;
    std::weak_ptr<RunLoop> runLoop_;
    INetServiceBrowserDelegate *delegate_ = nullptr;
    std::unique_ptr<IDNSSDOperation> operation_;
};

} // namespace pravon
