/*
 * Matches USB devices to DNS-SD services by serial number. A request is answered at once from the
 * cache, or waits in a list with its own timer while one browser serves all requests. A found
 * service is held in the raw list until it resolves; an IPP service may then move to the waiting
 * list until its eSCL twin resolves or fails. Its result is cached and given to the requests with
 * that serial. Browsing stops when an answer or a cancel leaves no request. The lists have no
 * lock, so calls and callbacks must share one thread.
 */
#include "discovery/usb/TVKIPPUSBServicesResolver.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "platform/dnssd/DNSSDSocketAddress.h"


namespace pravon {

std::shared_ptr<TVKIPPUSBServicesResolver> TVKIPPUSBServicesResolver::make(std::shared_ptr<IDNSSDBackend> backend) {
    if (!backend)
        backend = DNSSDBackend::shared();
    // The constructor is private, so make_shared cannot be used. Shared ownership is required,
    // since the timers reach the resolver through weak_from_this.
    return std::shared_ptr<TVKIPPUSBServicesResolver>(new TVKIPPUSBServicesResolver(std::move(backend)));
}

TVKIPPUSBServicesResolver::~TVKIPPUSBServicesResolver() {
    cancelAll();
    // The services hold this object as their delegate, so it must be detached from those still
    // listed, even when no browser was running and stopBrowsing returned early.
    for (const auto &service : std::as_const(rawNetServices_)) {
        service->setDelegate(nullptr);
        service->stop();
    }
}

QString TVKIPPUSBServicesResolver::describe(const std::shared_ptr<IVKUSBDevice> &device) {
    return device ? device->productName().value_or(QString()) : QString();
}

bool TVKIPPUSBServicesResolver::isLoopbackService(const NetService &service) {
    if (service.hostName().compare(QStringLiteral("localhost."), Qt::CaseInsensitive) == 0)
        return true;
    // Without this check a service with no addresses would pass the loop below and count as
    // loopback. One network address among loopback ones is enough to refuse the service.
    if (service.addresses().isEmpty())
        return false;
    for (const QByteArray &address : service.addresses())
        if (!DNSSDSocketAddress::isLoopback(address))
            return false;
    return true;
}

void TVKIPPUSBServicesResolver::sheculeResolveUSBDevice(const std::shared_ptr<IVKUSBDevice> &device, double timeout,
                                                        const CompletionBlock &completionBlock) {
    if (!completionBlock)
        return;
    const QString serial = device ? device->serialNumber().value_or(QString()) : QString();
    if (serial.isEmpty()) {
        completionBlock(device, nullptr);
        return;
    }
    // An unknown serial gives a null pointer, which falls through to a new request.
    if (const auto cached = resolvedServices_.value(serial)) {
        TVKLog(LogLevel::Debug, "[%@] found cached IPPUSB service for %@, UUID is %@", QStringLiteral("TVKIPPUSBServicesResolver"),
               describe(device), cached->deviceUUIDString());
        completionBlock(device, cached);
        return;
    }
    TVKLog(LogLevel::Debug, "[%@] Start resolving IPPUSB service for %@", QStringLiteral("TVKIPPUSBServicesResolver"),
           describe(device));
    auto context = std::make_shared<TVKIPPUSBServicesResolverContext>(device, serial, completionBlock);
    auto timer = TVKTimer::make();
    context->setTimer(timer);
    // The request is listed before browsing starts, so a result always finds it. Two requests for
    // one serial are two entries, each with its own timer.
    resolveContexts_.append(context);
    // The context carries the timer and the timer carries this lambda, so a strong context here
    // would form a cycle. The weak resolver pointer keeps a pending timer from prolonging the
    // resolver's life.
    std::weak_ptr<TVKIPPUSBServicesResolver> weakSelf = weak_from_this();
    std::weak_ptr<TVKIPPUSBServicesResolverContext> weakContext = context;
    timer->dispatchAfter(Seconds(timeout), [weakSelf, weakContext] {
        auto self = weakSelf.lock();
        auto pending = weakContext.lock();
        if (self && pending)
            self->resolvingTimerDidFire(pending);
    });
    startBrowsingIfNeeded();
}

void TVKIPPUSBServicesResolver::cancelResolvingUSBDevice(const std::shared_ptr<IVKUSBDevice> &device) {
    QList<TVKIPPUSBServicesResolverContextRef> kept;
    for (const auto &context : std::as_const(resolveContexts_)) {
        if (context->USBDevice() == device)
            context->timer()->cancel();
        else
            kept.append(context);
    }
    resolveContexts_ = kept;
    // Other devices' requests keep the shared browser running; only an empty list ends it.
    if (resolveContexts_.isEmpty())
        stopBrowsing();
}

void TVKIPPUSBServicesResolver::cancelAll() {
    for (const auto &context : std::as_const(resolveContexts_))
        context->timer()->cancel();
    resolveContexts_.clear();
    stopBrowsing();
}

void TVKIPPUSBServicesResolver::startBrowsingIfNeeded() {
    // The browser's existence is the sign that browsing runs, so further requests join it.
    if (IPPServiceBrowser_)
        return;
    IPPServiceBrowser_ = NetServiceBrowser::make(backend_);
    IPPServiceBrowser_->setDelegate(this);
    // The IPP-over-USB daemon announces its services on loopback only: browsing there alone
    // resolves none of the network's IPP services (the loopback check after resolving stays).
    IPPServiceBrowser_->searchForServicesOfType(IPPServiceType, ServiceDomain, DNSSDInterfaces::Loopback);
}

void TVKIPPUSBServicesResolver::stopBrowsing() {
    if (!IPPServiceBrowser_)
        return;
    // The delegate is cleared before the stop so that stopping cannot call back into this object.
    // The loop below also ends resolves of eSCL twins, as they sit in the same raw list.
    IPPServiceBrowser_->setDelegate(nullptr);
    IPPServiceBrowser_->stop();
    IPPServiceBrowser_.reset();
    for (const auto &service : std::as_const(rawNetServices_)) {
        service->setDelegate(nullptr);
        service->stop();
    }
}

void TVKIPPUSBServicesResolver::netServiceBrowserDidFindService(NetServiceBrowser &,
                                                                const std::shared_ptr<NetService> &service, bool) {
    // The service must be listed before it resolves, because takeRawService ignores callbacks from
    // services it does not hold.
    rawNetServices_.append(service);
    service->setDelegate(this);
    service->resolveWithTimeout(Seconds(ServiceResolveTimeout));
}

void TVKIPPUSBServicesResolver::netServiceBrowserDidRemoveService(NetServiceBrowser &,
                                                                  const std::shared_ptr<NetService> &service, bool) {
    for (qsizetype i = 0; i < rawNetServices_.size(); ++i) {
        // Compared by key, not by object. The key includes the type, so removing an IPP service
        // leaves its eSCL twin's resolve alone, and a result already cached stays.
        if (rawNetServices_[i]->key() == service->key()) {
            rawNetServices_[i]->setDelegate(nullptr);
            rawNetServices_[i]->stop();
            rawNetServices_.removeAt(i);
            return;
        }
    }
}

std::shared_ptr<NetService> TVKIPPUSBServicesResolver::takeRawService(const NetService &service) {
    for (qsizetype i = 0; i < rawNetServices_.size(); ++i) {
        // Taking the service out on its first callback makes that callback final: a later one
        // finds nothing, gets null and is ignored by the callers.
        if (rawNetServices_[i].get() == &service) {
            auto held = rawNetServices_.takeAt(i);
            held->stop();
            held->setDelegate(nullptr);
            return held;
        }
    }
    return nullptr;
}

void TVKIPPUSBServicesResolver::netServiceDidResolveAddress(NetService &resolved) {
    // The service stays alive here although the list lets it go.
    const std::shared_ptr<NetService> service = takeRawService(resolved);
    if (!service)
        return;
    if (service->type() == IPPServiceType)
        handleIPPUSBServiceResolve(service);
    else if (service->type() == UScanServiceType)
        handleUScanServiceResolve(service, true);
}

void TVKIPPUSBServicesResolver::netServiceDidNotResolve(NetService &failed, const QVariantMap &) {
    const std::shared_ptr<NetService> service = takeRawService(failed);
    // A failed twin is still an answer, namely eSCL false, and lets the waiting IPP service be
    // reported. An IPP service that fails to resolve is just dropped.
    if (service && service->type() == UScanServiceType)
        handleUScanServiceResolve(service, false);
}

void TVKIPPUSBServicesResolver::handleIPPUSBServiceResolve(const std::shared_ptr<NetService> &service) {
    // An IPP service on the network is not an IPP-over-USB service.
    if (!isLoopbackService(*service))
        return;
    const QString serial = TVKIPPUSBServiceInfo::TXTValue(*service, SerialNumberTXTKey).value_or(QString());
    if (serial.isEmpty())
        return;
    // The presence of the "Scan" key is what counts here, not its value.
    bool resolveTwin = TVKIPPUSBServiceInfo::TXTFlag(*service, QStringLiteral("Scan")).has_value() &&
                       TVKSystemVersionHelper::shouldPreferIPPUSB();
    if (resolveTwin) {
        bool anyWithSerial = false;
        bool anyShared = false;
        for (const auto &context : std::as_const(resolveContexts_)) {
            if (context->serialNumber() != serial)
                continue;
            anyWithSerial = true;
            anyShared = anyShared || context->hasSharedInterfaces();
        }
        // The twin is skipped only when requests for this serial exist and none has shared
        // interfaces; one that has them is enough to resolve it. With no request for the serial
        // the twin is still resolved, for the cache.
        if (anyWithSerial && !anyShared) {
            TVKLog(LogLevel::Info, "[TVKIPPUSBServicesResolver] - No shared interfaces, no need for ESCL info");
            resolveTwin = false;
        }
    }
    if (!resolveTwin) {
        TVKLog(LogLevel::Info, "[TVKIPPUSBServicesResolver] - Resolved UPPUSB service: %@ no ESCL resolve is needed", service->name());
        reportResolveCompletionForSerial(serial, *service, std::nullopt);
        return;
    }
    // The IPP service waits here because its TXT record and port make the final info; the twin
    // adds only whether it resolved. The twin goes into the raw list so that its callback is
    // accepted and stopBrowsing can end it.
    IPPUSBNetServices_.append(service);
    TVKLog(LogLevel::Info, "[TVKIPPUSBServicesResolver] - Resolved UPPUSB service: %@ start resolving ESCL", service->name());
    auto twin = NetService::make(DNSSDServiceKey{service->name(), UScanServiceType, ServiceDomain}, backend_);
    rawNetServices_.append(twin);
    twin->setDelegate(this);
    twin->resolveWithTimeout(Seconds(ServiceResolveTimeout));
}

void TVKIPPUSBServicesResolver::handleUScanServiceResolve(const std::shared_ptr<NetService> &service, bool success) {
    TVKLog(LogLevel::Info, "[TVKIPPUSBServicesResolver] - Resolved UScan service: %@ sussess: %@", service->name(),
           success ? QStringLiteral("YES") : QStringLiteral("NO"));
    for (qsizetype i = 0; i < IPPUSBNetServices_.size(); ++i) {
        // The name is the link between the two services, since the twin was made with the IPP
        // service's name.
        if (IPPUSBNetServices_[i]->name() != service->name())
            continue;
        const std::shared_ptr<NetService> ipp = IPPUSBNetServices_.takeAt(i);
        const QString serial = TVKIPPUSBServiceInfo::TXTValue(*ipp, SerialNumberTXTKey).value_or(QString());
        if (!serial.isEmpty())
            reportResolveCompletionForSerial(serial, *ipp, success);
        return;
    }
}

void TVKIPPUSBServicesResolver::reportResolveCompletionForSerial(const QString &serial, const NetService &service,
                                                                 std::optional<bool> ESCLSupport) {
    auto info = std::make_shared<TVKIPPUSBServiceInfo>(service, ESCLSupport);
    // Cached before any completion runs, so one that asks again for this serial is answered at
    // once. Services of devices nobody asked for are cached too, ready for a later request.
    resolvedServices_.insert(serial, info);
    QList<TVKIPPUSBServicesResolverContextRef> answered;
    QList<TVKIPPUSBServicesResolverContextRef> kept;
    for (const auto &context : std::as_const(resolveContexts_))
        (context->serialNumber() == serial ? answered : kept).append(context);
    // The requests leave the list before their completions run, so a completion that asks again
    // or cancels finds a consistent list.
    resolveContexts_ = kept;
    for (const auto &context : std::as_const(answered)) {
        TVKLog(LogLevel::Info, "[TVKIPPUSBServicesResolver] - Resolved IPPUSB services for %@, UUID is %@",
               describe(context->USBDevice()), info->deviceUUIDString());
        context->timer()->cancel();
        context->completionBlock()(context->USBDevice(), info);
    }
    // Checked after the completions, so a request made inside one keeps the running browser.
    if (resolveContexts_.isEmpty())
        stopBrowsing();
}

void TVKIPPUSBServicesResolver::resolvingTimerDidFire(const TVKIPPUSBServicesResolverContextRef &context) {
    TVKLog(LogLevel::Warning, "[TVKIPPUSBServicesResolver] - Timeout browsing ippusb service for %@", describe(context->USBDevice()));
    // A request answered or cancelled in the meantime has left the list and must not be answered
    // twice.
    if (!resolveContexts_.contains(context))
        return;
    ITVKIPPUSBServiceInfoRef info;
    const QList<std::shared_ptr<NetService>> waiting = IPPUSBNetServices_;
    for (const auto &service : waiting) {
        if (TVKIPPUSBServiceInfo::TXTValue(*service, SerialNumberTXTKey).value_or(QString()) == context->serialNumber()) {
            // Example: with a time-out of 3 s, an IPP service resolved after 1 s and its twin
            // still open, the request gets the service's info with eSCL none. With 10 s, the twin
            // would fail at about 6 s and give eSCL false. This partial info is not cached and the
            // service keeps waiting, so the twin's answer can still fill the cache.
            info = std::make_shared<TVKIPPUSBServiceInfo>(*service, std::nullopt);
            break;
        }
    }
    context->timer()->cancel();
    // Removed before the completion runs, so a completion that cancels or asks again does not meet
    // this request.
    resolveContexts_.removeAll(context);
    context->completionBlock()(context->USBDevice(), info);
}

} // namespace pravon
