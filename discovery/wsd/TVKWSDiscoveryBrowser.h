// Finds the maker's devices by WS-Discovery: every cycle (10 seconds) a Probe goes to the
// WS-Discovery groups (239.255.255.250 and FF02::C, port 3702) on every usable interface, and
// each valid ProbeMatch with the maker's vendor extension becomes a TVKWSDiscoveryService, one
// per device UUID. A device stays while it answers; one that misses two cycles, fails the filter
// at a cycle, or loses the interface it answered through is removed and reported. Answers
// without the vendor extension (other WS-Discovery hosts) never become services.
//
// Threads: the browser belongs to the thread whose run loop started it: its cycle timer, its
// link monitor and every response run there, so the table needs no lock. The multicast sender
// reads replies on the global queue; each is posted to that run loop. Owns: the sender, the
// table, the timer and the link monitor; the delegate is not owned (its holder clears it).
#pragma once

#include "discovery/wsd/TVKWSDiscoveryBrowserDelegate.h"
#include "discovery/wsd/TVKWSDiscoveryNamespaces.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class RunLoop;
class RunLoopTimer;
class TVKDynamicStoreNetworkReachability;
class TVKInterface;
class TVKMulticastMessageSender;
class TVKWSDiscoveryService;

struct TVKWSDServiceHolder {
    std::shared_ptr<TVKWSDiscoveryService> service;
    // Set to 2 by every answer of the device, lowered by 1 at every cycle.
    unsigned counter = 0;
};

class TVKWSDiscoveryBrowser : public std::enable_shared_from_this<TVKWSDiscoveryBrowser> {
public:
    static inline const QString IPv4GroupHost = QStringLiteral("239.255.255.250");
    static inline const QString IPv6GroupHost = QStringLiteral("FF02::C");
    static constexpr quint16 GroupPort = 3702;
    static constexpr double UpdateServicesInterval = 10.0;
    static constexpr unsigned AnswerCounter = 2;
    // The probe template: the resource "ProbeMessage" of type "xml".
    static inline const QString ProbeResourceName = QStringLiteral("ProbeMessage");
    static inline const QString ProbeResourceType = QStringLiteral("xml");
    // Longest probe template read.
    static constexpr qint64 MaxProbeTemplateSize = 16 * 1024;

    using Filter = std::function<bool(const TVKWSDiscoveryService &)>;

    static std::shared_ptr<TVKWSDiscoveryBrowser> make();
    ~TVKWSDiscoveryBrowser();
    TVKWSDiscoveryBrowser(const TVKWSDiscoveryBrowser &) = delete;
    TVKWSDiscoveryBrowser &operator=(const TVKWSDiscoveryBrowser &) = delete;

    TVKWSDiscoveryBrowserDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKWSDiscoveryBrowserDelegate *delegate) { delegate_ = delegate; }
    void setServicesMatchingFilter(Filter filter) { servicesMatchingFilter_ = std::move(filter); }

    // Starts browsing on the calling thread's run loop; answers true.
    bool start();
    // Stops browsing and drops the table without reports.
    void stop();
    bool isActive() const { return messageSender_ != nullptr; }

    // The probe template, read on first use (nothing is kept when it cannot be read).
    QString probeMessageStringPattern();
    // The probe with a fresh message identifier; nullopt without a template.
    std::optional<QByteArray> makePobeMessageData();
    void sendMesage();
    // One response datagram, on the service run loop.
    void handleResponse(const QByteArray &data, const std::optional<TVKInterface> &interface, const QByteArray &sender);
    // One cycle: ends the previous probe's listening, ages the table, sends a new probe.
    void handleUpdateServicesTimeout();
    // Removes and reports every service that answered through an interface whose link is gone.
    void handleNetworkReachabilityChanged();

    const QMap<QString, TVKWSDServiceHolder> &discoveredServices() const { return discoveredServices_; }
    const std::shared_ptr<TVKMulticastMessageSender> &messageSender() const { return messageSender_; }
    // Cycle length for tests (before start()); UpdateServicesInterval otherwise.
    void setUpdateServicesInterval(double seconds) { updateInterval_ = seconds; }
    // The vendor namespaces the responses are read with (the configured ones by default).
    void setNamespaces(TVKWSDiscoveryNamespaces namespaces) { namespaces_ = std::move(namespaces); }

private:
    TVKWSDiscoveryBrowser();
    bool isApplicableService(const TVKWSDiscoveryService &service) const;

    TVKWSDiscoveryBrowserDelegate *delegate_ = nullptr;
    Filter servicesMatchingFilter_;
    std::shared_ptr<TVKMulticastMessageSender> messageSender_;
    QMap<QString, TVKWSDServiceHolder> discoveredServices_;
    std::shared_ptr<RunLoopTimer> servicesUpdateTimer_;
    std::weak_ptr<RunLoop> serviceRunLoop_;
    std::shared_ptr<TVKDynamicStoreNetworkReachability> networkReachability_;
    std::optional<QString> probeMessageStringPattern_;
    double updateInterval_ = UpdateServicesInterval;
    TVKWSDiscoveryNamespaces namespaces_;
};

} // namespace pravon
