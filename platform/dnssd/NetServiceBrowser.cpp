/*
 * Turns a browse of the DNS-SD backend into delegate calls. A search request reaches startSearch()
 * directly or through the scheduled loop; it ends a running browse, announces the new one and
 * stores its operation, whose events come back through handle(). Queued requests and browse
 * callbacks hold the browser weakly, so neither keeps it alive. Holding operation_ is what counts
 * as searching: stop() and a failure both empty it before the delegate hears of the end.
 */
#include "platform/dnssd/NetServiceBrowser.h"

#include "platform/dispatch/RunLoop.h"

namespace pravon {

std::shared_ptr<NetServiceBrowser> NetServiceBrowser::make(std::shared_ptr<IDNSSDBackend> backend) {
    return std::shared_ptr<NetServiceBrowser>(new NetServiceBrowser(std::move(backend)));
}

NetServiceBrowser::~NetServiceBrowser() {
    // Ends a running browse without netServiceBrowserDidStopSearch, unlike stop(), so no delegate
    // is handed a browser that is being destroyed.
    operation_.reset();
}

void NetServiceBrowser::scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    runLoop_ = runLoop;
}

void NetServiceBrowser::removeFromRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    // A loop other than the scheduled one is ignored, so a late removal cannot undo a newer
    // schedule.
    if (runLoop_.lock() == runLoop)
        runLoop_.reset();
}

void NetServiceBrowser::searchForServicesOfType(const QString &type, const QString &domain,
                                                DNSSDInterfaces interfaces) {
    // The loop is held weakly: once it is gone, or when none was set, the search starts on the
    // calling thread.
    const std::shared_ptr<RunLoop> loop = runLoop_.lock();
    if (loop && !loop->isCurrent()) {
        std::weak_ptr<NetServiceBrowser> weak = weak_from_this();
        loop->perform([weak, type, domain, interfaces] {
            if (const auto self = weak.lock())
                self->startSearch(type, domain, interfaces);
        });
        return;
    }
    startSearch(type, domain, interfaces);
}

void NetServiceBrowser::startSearch(const QString &type, const QString &domain, DNSSDInterfaces interfaces) {
    stop();
    if (!backend_) {
        if (delegate_)
            delegate_->netServiceBrowserDidNotSearch(
                *this, makeDNSSDErrorDict(DNSSDErrorCodes::BadArgument, QStringLiteral("No DNS-SD backend.")));
        return;
    }
    if (delegate_)
        delegate_->netServiceBrowserWillSearch(*this);
    std::weak_ptr<NetServiceBrowser> weak = weak_from_this();
    operation_ = backend_->sessionForCurrentThread()->browse(
        type, domain,
        [weak](const DNSSDBrowseEvent &event) {
            if (const auto self = weak.lock())
                self->handle(event);
        },
        interfaces);
}

void NetServiceBrowser::stop() {
    if (!operation_)
        return;
    // Emptied before the delegate call, so isSearching() is already false there and a search
    // started from the callback keeps its new operation.
    std::unique_ptr<IDNSSDOperation> operation = std::move(operation_);
    operation.reset();
    if (delegate_)
        delegate_->netServiceBrowserDidStopSearch(*this);
}

void NetServiceBrowser::handle(const DNSSDBrowseEvent &event) {
    // The delegate may drop the last reference to this browser.
    const std::shared_ptr<NetServiceBrowser> keep = shared_from_this();
    switch (event.kind) {
    case DNSSDBrowseEvent::Kind::Found:
        if (delegate_)
            delegate_->netServiceBrowserDidFindService(*this, NetService::make(event.key, backend_), event.moreComing);
        break;
    case DNSSDBrowseEvent::Kind::Removed:
        if (delegate_)
            delegate_->netServiceBrowserDidRemoveService(*this, NetService::make(event.key, backend_),
                                                         event.moreComing);
        break;
    case DNSSDBrowseEvent::Kind::Failed: {
        // The operation is the caller; it goes when this call returns.
        std::unique_ptr<IDNSSDOperation> operation = std::move(operation_);
        if (delegate_)
            delegate_->netServiceBrowserDidNotSearch(*this, event.errorDict);
        break;
    }
    }
}

} // namespace pravon
