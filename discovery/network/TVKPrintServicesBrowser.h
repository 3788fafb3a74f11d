// Runs the Bonjour browser and, when asked, the WS-Discovery browser; sorts every service they
// find into a pending services group of its device, reports each group once it has finished
// resolving (and then forgets it), and debounces withdrawals: a withdrawn service is removed at
// the first tick more than WithdrawalDelay after its withdrawal unless it came back meanwhile.
// A service whose WS-Discovery device lost its connection is removed at once.
//
// Threads: the browser, its two browsers, its tick timer and its pending groups live on the
// thread that started it (the browsing operation's); its delegate is called there. Owns the
// browsers, the pending groups and the timer; the delegate is not owned (its holder clears it).
#pragma once

#include "discovery/bonjour/ITVKBonjourServiceBrowserDelegate.h"
#include "discovery/network/TVKPrintServicesGroup.h"
#include "discovery/wsd/TVKWSDiscoveryBrowserDelegate.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class IDNSSDBackend;
class RunLoopTimer;
class TVKBonjourServiceBrowser;
class TVKPrintServicesBrowser;
class TVKWSDiscoveryBrowser;

class TVKPrintServicesBrowserDelegate {
public:
    virtual ~TVKPrintServicesBrowserDelegate() = default;
    // A group has finished resolving and leaves the browser.
    virtual void printServicesBrowserDidFindServicesGroup(TVKPrintServicesBrowser &browser,
                                                          const std::shared_ptr<TVKPrintServicesGroup> &group) {}
    // A withdrawn service that no pending group holds; the receiver removes it wherever it went.
    virtual void printServicesBrowserDidRemoveServiceWithID(TVKPrintServicesBrowser &browser, const QString &identifier) {}
};

class TVKPrintServicesBrowser : public ITVKBonjourServiceBrowserDelegate,
                                public TVKWSDiscoveryBrowserDelegate,
                                public TVKPrintServicesGroupDelegate,
                                public std::enable_shared_from_this<TVKPrintServicesBrowser> {
public:
    using Clock = TVKPrintServicesGroup::Clock;
    using NowFunction = TVKPrintServicesGroup::NowFunction;
    using ServiceRef = TVKPrintServicesGroup::ServiceRef;
    // Evaluated on every service either browser finds; none admits every service.
    using ServiceFilter = std::function<bool(const TVKService &)>;

    static constexpr std::chrono::milliseconds TickInterval{1000};
    static constexpr std::chrono::milliseconds WithdrawalDelay{5000};

    static std::shared_ptr<TVKPrintServicesBrowser> make();
    ~TVKPrintServicesBrowser() override;
    TVKPrintServicesBrowser(const TVKPrintServicesBrowser &) = delete;
    TVKPrintServicesBrowser &operator=(const TVKPrintServicesBrowser &) = delete;

    bool useExtendedBrowseProtocols() const { return useExtendedBrowseProtocols_; }
    void setUseExtendedBrowseProtocols(bool on) { useExtendedBrowseProtocols_ = on; }
    bool reportIPPUSBServices() const { return reportIPPUSBServices_; }
    void setReportIPPUSBServices(bool on) { reportIPPUSBServices_ = on; }
    const ServiceFilter &serviceMatchingFilter() const { return serviceMatchingFilter_; }
    void setServiceMatchingFilter(ServiceFilter filter) { serviceMatchingFilter_ = std::move(filter); }
    TVKPrintServicesBrowserDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKPrintServicesBrowserDelegate *delegate) { delegate_ = delegate; }
    bool isBrowsing() const { return browsing_; }
    // The clock of withdrawals and group ages (the steady clock by default); set before start.
    void setClock(NowFunction now) { now_ = std::move(now); }
    // The DNS-SD backend of the Bonjour browser (the shared one by default); set before start.
    void setBonjourBackend(std::shared_ptr<IDNSSDBackend> backend) { bonjourBackend_ = std::move(backend); }

    // Starts both browsers and the tick on the calling thread's run loop (nothing when browsing).
    void start();
    void stop();

    const std::shared_ptr<TVKBonjourServiceBrowser> &bonjourServicesBrowser() const { return bonjourServicesBrowser_; }
    const std::shared_ptr<TVKWSDiscoveryBrowser> &WSDiscoveryBrowser() const { return WSDiscoveryBrowser_; }
    const QList<std::shared_ptr<TVKPrintServicesGroup>> &serviceGroupsArray() const { return serviceGroupsArray_; }
    const QMap<QString, Clock::time_point> &removedServices() const { return removedServices_; }

    // Where both browsers' events end.
    void handleServiceFound(const ServiceRef &service);
    void handleServiceRemoved(const ServiceRef &service);
    void addDeviceService(const ServiceRef &service);
    // The tick: withdrawals older than the delay take effect, then every pending group checks
    // its age.
    void handleObserveTimerFire();
    void removeServiceWithID(const QString &identifier);

    // ITVKBonjourServiceBrowserDelegate
    void printServiceBrowserDidFindPrintService(TVKBonjourServiceBrowser &browser,
                                                const std::shared_ptr<TVKBonjourService> &service,
                                                bool moreComing) override;
    void printServiceBrowserDidRemovePrintService(TVKBonjourServiceBrowser &browser,
                                                  const std::shared_ptr<TVKBonjourService> &service,
                                                  bool moreComing) override;
    // TVKWSDiscoveryBrowserDelegate
    void browserDidFindPrintService(TVKWSDiscoveryBrowser &browser,
                                    const std::shared_ptr<TVKWSDiscoveryService> &service) override;
    void browserDidRemovePrintService(TVKWSDiscoveryBrowser &browser,
                                      const std::shared_ptr<TVKWSDiscoveryService> &service) override;
    void browserDidLostConnectionWithService(TVKWSDiscoveryBrowser &browser,
                                             const std::shared_ptr<TVKWSDiscoveryService> &service) override;
    // TVKPrintServicesGroupDelegate
    void printServicesGroupDidFinishResolving(TVKPrintServicesGroup &group) override;

private:
    TVKPrintServicesBrowser() = default;
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }

    bool useExtendedBrowseProtocols_ = false;
    bool reportIPPUSBServices_ = false;
    bool browsing_ = false;
    ServiceFilter serviceMatchingFilter_;
    TVKPrintServicesBrowserDelegate *delegate_ = nullptr;
    std::shared_ptr<TVKBonjourServiceBrowser> bonjourServicesBrowser_;
    std::shared_ptr<TVKWSDiscoveryBrowser> WSDiscoveryBrowser_;
    QList<std::shared_ptr<TVKPrintServicesGroup>> serviceGroupsArray_;
    QMap<QString, Clock::time_point> removedServices_;
    std::shared_ptr<RunLoopTimer> observeTimer_;
    NowFunction now_;
    std::shared_ptr<IDNSSDBackend> bonjourBackend_;
};

} // namespace pravon
