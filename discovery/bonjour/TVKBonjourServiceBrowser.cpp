/*
 * Each discovered service passes through two lists: a found net service waits in rawNetServices_
 * while it resolves, and becomes an entry of printServices_ only if a service object can be made
 * and is admitted. The per-type net-service browsers and the resolving services all call back into
 * this one object, which passes the results on to its delegate. Callbacks that may lead the
 * delegate to drop the browser first take a strong reference to it. Reported services leave
 * printServices_ when their removal is announced, not on stop().
 */
#include "discovery/bonjour/TVKBonjourServiceBrowser.h"

#include "base/logging/TVKLog.h"
#include "discovery/bonjour/TVKBonjourPrintingExtension.h"
#include "discovery/bonjour/TVKRIOUSBPrintService.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

// The constructor is private, so std::make_shared can't reach it. Shared ownership is required,
// because the callbacks call shared_from_this(), which throws on an object that no shared_ptr
// owns.
std::shared_ptr<TVKBonjourServiceBrowser> TVKBonjourServiceBrowser::make(std::shared_ptr<IDNSSDBackend> backend) {
    return std::shared_ptr<TVKBonjourServiceBrowser>(new TVKBonjourServiceBrowser(std::move(backend)));
}

TVKBonjourServiceBrowser::~TVKBonjourServiceBrowser() {
    // Nobody is told of the stop of a browser that is going away.
    if (serviceBrowsers_)
        for (const auto &browser : *serviceBrowsers_)
            browser->setDelegate(nullptr);
    stop();
}

// The types are read again on each call until the set is non-empty; from then on the map is fixed.
// A service class registered after that gets no browser here.
const std::optional<QMap<QString, std::shared_ptr<NetServiceBrowser>>> &TVKBonjourServiceBrowser::serviceBrowsers() {
    if (!serviceBrowsers_) {
        const QSet<QString> types = TVKBonjourService::discoveryServiceTypes();
        if (!types.isEmpty()) {
            QMap<QString, std::shared_ptr<NetServiceBrowser>> browsers;
            for (const QString &type : types)
                browsers.insert(type, NetServiceBrowser::make(backend_));
            serviceBrowsers_ = std::move(browsers);
        }
    }
    return serviceBrowsers_;
}

void TVKBonjourServiceBrowser::start() {
    if (started_)
        return;
    const auto &browsers = serviceBrowsers();
    const qsizetype count = browsers ? browsers->size() : 0;
    TVKLog(LogLevel::Debug, "[TVKBonjourServiceBrowser] - Start searching for services {count = %zd}", count);
    if (browsers) {
        for (auto it = browsers->cbegin(); it != browsers->cend(); ++it) {
            TVKLog(LogLevel::Debug, "[TVKBonjourServiceBrowser] - Start searching for service of type %@", it.key());
            it.value()->setDelegate(this);
            it.value()->searchForServicesOfType(it.key(), QStringLiteral("local."));
        }
    }
    // Set even when there was no type to search. Classes registered later are then picked up only
    // after a stop() followed by a start().
    started_ = true;
}

void TVKBonjourServiceBrowser::stop() {
    const qsizetype count = serviceBrowsers_ ? serviceBrowsers_->size() : 0;
    TVKLog(LogLevel::Debug, "[TVKBonjourServiceBrowser] - Stop searching for services {count = %zd}", count);
    if (serviceBrowsers_)
        for (const auto &browser : *serviceBrowsers_)
            browser->stop();
    // The list is emptied before any service is stopped, so a callback that arrives during the
    // loop finds nothing left to forget and can't change the list being walked.
    const QList<std::shared_ptr<NetService>> raw = std::exchange(rawNetServices_, {});
    for (const auto &service : raw) {
        service->stop();
        service->setDelegate(nullptr);
    }
    started_ = false;
}

// Makes the browsers if needed, so it may come before start(), which then searches with the same
// objects. While there are no types it schedules nothing, and browsers made later don't inherit
// the run loop.
void TVKBonjourServiceBrowser::scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    if (const auto &browsers = serviceBrowsers())
        for (const auto &browser : *browsers)
            browser->scheduleInRunLoop(runLoop);
}

void TVKBonjourServiceBrowser::removeFromRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    if (const auto &browsers = serviceBrowsers())
        for (const auto &browser : *browsers)
            browser->removeFromRunLoop(runLoop);
}

// Passed on once per type browser: with three types the delegate can hear this three times for one
// start(). The same holds for the stop message.
void TVKBonjourServiceBrowser::netServiceBrowserWillSearch(NetServiceBrowser &) {
    if (delegate_)
        delegate_->printServiceBrowserWillSearch(*this);
}

void TVKBonjourServiceBrowser::netServiceBrowserDidStopSearch(NetServiceBrowser &) {
    if (delegate_)
        delegate_->printServiceBrowserDidStopSearch(*this);
}

void TVKBonjourServiceBrowser::netServiceBrowserDidFindService(NetServiceBrowser &,
                                                               const std::shared_ptr<NetService> &service, bool) {
    // Listed and given its delegate before the resolve begins, so that an answer finds the service
    // in the list and has a receiver.
    rawNetServices_.append(service);
    service->setDelegate(this);
    service->resolveWithTimeout(ResolveTimeout);
}

// Compares keys rather than pointers, so another object for the same service matches too. The
// delegate is cleared before stop(), which keeps the stop from being reported back here. Returns
// null when the service isn't waiting.
std::shared_ptr<NetService> TVKBonjourServiceBrowser::forgetRawService(const NetService &service) {
    for (qsizetype i = 0; i < rawNetServices_.size(); ++i) {
        if (rawNetServices_.at(i)->key() == service.key()) {
            std::shared_ptr<NetService> raw = rawNetServices_.takeAt(i);
            raw->setDelegate(nullptr);
            raw->stop();
            return raw;
        }
    }
    return nullptr;
}

void TVKBonjourServiceBrowser::netServiceBrowserDidRemoveService(NetServiceBrowser &,
                                                                 const std::shared_ptr<NetService> &service,
                                                                 bool moreComing) {
    const std::shared_ptr<TVKBonjourServiceBrowser> keep = shared_from_this();
    // A resolve still running is dropped first, so it can't report a service that has just gone.
    forgetRawService(*service);
    const QString identifier = TVKBonjourPrintingExtension::com_qz_tarvik_identifier(*service);
    // Null when the service was never admitted, for example a fax queue; the delegate is called
    // all the same.
    const std::shared_ptr<TVKBonjourService> reported = printServices_.value(identifier);
    if (delegate_)
        delegate_->printServiceBrowserDidRemovePrintService(*this, reported, moreComing);
    // Removed only after the call, so the delegate still finds the service in printServices()
    // while it runs.
    printServices_.remove(identifier);
}

void TVKBonjourServiceBrowser::netServiceDidResolveAddress(NetService &service) {
    const std::shared_ptr<TVKBonjourServiceBrowser> keep = shared_from_this();
    const std::shared_ptr<NetService> held = service.shared_from_this();
    const std::shared_ptr<TVKBonjourService> object = TVKBonjourService::printServiceForNetService(held);
    // The filter runs before the fax test, so it also sees fax services. The fax test can only
    // refuse, never admit.
    bool admitted = object && (!filter_ || filter_(*object));
    if (admitted)
        if (const auto *rio = dynamic_cast<const TVKRIOUSBPrintService *>(object.get()); rio && rio->isFax())
            admitted = false;
    if (admitted) {
        // Stored before the delegate is told, so printServices() already holds it. A second
        // resolve with the same identifier replaces the earlier object.
        printServices_.insert(TVKBonjourPrintingExtension::com_qz_tarvik_identifier(service), object);
        if (delegate_)
            delegate_->printServiceBrowserDidFindPrintService(*this, object, false);
    }
    // Admitted or not, the net service is done with.
    forgetRawService(service);
}

void TVKBonjourServiceBrowser::netServiceDidNotResolve(NetService &service, const QVariantMap &errorDict) {
    const std::shared_ptr<TVKBonjourServiceBrowser> keep = shared_from_this();
    // Entries a=1 and b=2 are logged as "{a = 1; b = 2}".
    QStringList pairs;
    for (auto it = errorDict.cbegin(); it != errorDict.cend(); ++it)
        pairs << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    TVKLog(LogLevel::Warning, "[ITVKBonjourServiceBrowserDelegate] - Can't resolve %@ - %@", service.name(),
           QStringLiteral("{%1}").arg(pairs.join(QStringLiteral("; "))));
    // The service is the caller, so this reference keeps it alive until the method returns.
    const std::shared_ptr<NetService> held = forgetRawService(service);
}

} // namespace pravon
