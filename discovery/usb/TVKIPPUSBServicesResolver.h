// Finds the IPP-over-USB service of a USB device. On this system the IPP-over-USB daemon serves
// each device on loopback and announces it through DNS-SD as "_ipp._tcp." (and its eSCL side as
// "_uscan._tcp." of the same name) with the device's USB serial number in the TXT key "usb_SER".
// The resolver browses "_ipp._tcp." on the loopback interface only (the network's IPP services
// are never resolved), keeps the resolved services that are served on loopback and carry a
// serial number, and answers each request by serial number. For a scan-capable
// service it may first resolve the "_uscan._tcp." twin, which tells whether the device offers
// eSCL. A request not answered within its time-out gets what is known then (a service still
// waiting for its twin, without eSCL value, or nothing). Results are cached by serial number for
// the resolver's life; browsing ends when no request is left.
//
// Threads: everything on the thread that calls it (the main thread), whose run loop carries the
// browser, the resolves and the timers; completions run there, synchronously for a device
// without serial number or a cached serial. Owns its browser, services, requests and cache.
#pragma once

#include "discovery/usb/TVKIPPUSBServiceInfo.h"
#include "discovery/usb/TVKIPPUSBServicesResolverContext.h"
#include "platform/dnssd/NetServiceBrowser.h"

#include <QHash>
#include <QList>
#include <memory>

namespace pravon {

class TVKIPPUSBServicesResolver : public INetServiceBrowserDelegate,
                                  public INetServiceDelegate,
                                  public std::enable_shared_from_this<TVKIPPUSBServicesResolver> {
public:
    using CompletionBlock = TVKIPPUSBServicesResolverContext::CompletionBlock;

    static inline const QString IPPServiceType = QStringLiteral("_ipp._tcp.");
    static inline const QString UScanServiceType = QStringLiteral("_uscan._tcp.");
    static inline const QString ServiceDomain = QStringLiteral("local.");
    static inline const QString SerialNumberTXTKey = QStringLiteral("usb_SER");
    static constexpr double ServiceResolveTimeout = 5.0;

    // The process's DNS-SD backend unless one is given.
    static std::shared_ptr<TVKIPPUSBServicesResolver> make(std::shared_ptr<IDNSSDBackend> backend = nullptr);
    ~TVKIPPUSBServicesResolver() override;
    TVKIPPUSBServicesResolver(const TVKIPPUSBServicesResolver &) = delete;
    TVKIPPUSBServicesResolver &operator=(const TVKIPPUSBServicesResolver &) = delete;

    // Answers (device, info or null) once, unless cancelled; nothing without a completion.
    void sheculeResolveUSBDevice(const std::shared_ptr<IVKUSBDevice> &device, double timeout,
                                 const CompletionBlock &completionBlock);
    // Drops the device's pending requests (by identity) without answering them.
    void cancelResolvingUSBDevice(const std::shared_ptr<IVKUSBDevice> &device);
    // Drops every pending request without answering it and stops browsing.
    void cancelAll();

    bool isBrowsing() const { return bool(IPPServiceBrowser_); }
    const QHash<QString, std::shared_ptr<TVKIPPUSBServiceInfo>> &resolvedServices() const { return resolvedServices_; }
    int pendingRequestCount() const { return int(resolveContexts_.size()); }
    // Whether a resolved service is one of the IPP-over-USB daemon's: served on loopback (the
    // host "localhost.", or every address it resolved to a loopback address).
    static bool isLoopbackService(const NetService &service);

    // INetServiceBrowserDelegate
    void netServiceBrowserDidFindService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                         bool moreComing) override;
    void netServiceBrowserDidRemoveService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                           bool moreComing) override;
    // INetServiceDelegate
    void netServiceDidResolveAddress(NetService &service) override;
    void netServiceDidNotResolve(NetService &service, const QVariantMap &errorDict) override;

private:
    explicit TVKIPPUSBServicesResolver(std::shared_ptr<IDNSSDBackend> backend) : backend_(std::move(backend)) {}
    void startBrowsingIfNeeded();
    void stopBrowsing();
    void resolvingTimerDidFire(const TVKIPPUSBServicesResolverContextRef &context);
    void handleIPPUSBServiceResolve(const std::shared_ptr<NetService> &service);
    void handleUScanServiceResolve(const std::shared_ptr<NetService> &service, bool success);
    void reportResolveCompletionForSerial(const QString &serial, const NetService &service,
                                          std::optional<bool> ESCLSupport);
    std::shared_ptr<NetService> takeRawService(const NetService &service);
    static QString describe(const std::shared_ptr<IVKUSBDevice> &device);

    std::shared_ptr<IDNSSDBackend> backend_;
    QHash<QString, std::shared_ptr<TVKIPPUSBServiceInfo>> resolvedServices_;
    QList<TVKIPPUSBServicesResolverContextRef> resolveContexts_;
    QList<std::shared_ptr<NetService>> rawNetServices_;
    QList<std::shared_ptr<NetService>> IPPUSBNetServices_;
    std::shared_ptr<NetServiceBrowser> IPPServiceBrowser_;
};

} // namespace pravon
