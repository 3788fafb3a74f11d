/*
 * Gathers print services from the Bonjour browser and, when extended protocols are on, the
 * WS-Discovery browser, and collects them into one pending group per device. A group stays pending
 * until it finishes resolving; it is then handed to the delegate and forgotten here, so a later
 * service of that device starts a new group. Withdrawals are noted with their time and carried out
 * by a periodic timer, which also drives the pending groups forward. start() ties the Bonjour
 * browser and the timer to the calling thread's run loop, so stop() has to be called on that same
 * thread.
 */
#include "discovery/network/TVKPrintServicesBrowser.h"

#include "base/logging/TVKLog.h"
#include "discovery/bonjour/TVKBonjourService.h"
#include "discovery/bonjour/TVKBonjourServiceBrowser.h"
#include "discovery/bonjour/TVKNetServiceOriginChecker.h"
#include "discovery/bonjour/TVKUScanNetworkService.h"
#include "discovery/wsd/TVKWSDiscoveryBrowser.h"
#include "discovery/wsd/TVKWSDiscoveryService.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/dnssd/DNSSDBackend.h"

namespace pravon {

std::shared_ptr<TVKPrintServicesBrowser> TVKPrintServicesBrowser::make() {
    return std::shared_ptr<TVKPrintServicesBrowser>(new TVKPrintServicesBrowser());
}

TVKPrintServicesBrowser::~TVKPrintServicesBrowser() { stop(); }

void TVKPrintServicesBrowser::start() {
    if (browsing_)
        return;
    TVKLog(LogLevel::Info, "[TVKPrintServicesBrowser] - start browsing");
    browsing_ = true;
    // The filter is copied here, so replacing it during a run does not affect that run. Without a
    // filter none is set on either browser.
    const ServiceFilter filter = serviceMatchingFilter_;
    bonjourServicesBrowser_ = TVKBonjourServiceBrowser::make(bonjourBackend_ ? bonjourBackend_ : DNSSDBackend::shared());
    if (filter)
        bonjourServicesBrowser_->setNetServiceMatchingFilter([filter](const TVKBonjourService &s) { return filter(s); });
    bonjourServicesBrowser_->setDelegate(this);
    bonjourServicesBrowser_->scheduleInRunLoop(RunLoop::current());
    bonjourServicesBrowser_->start();
    if (useExtendedBrowseProtocols_) {
        WSDiscoveryBrowser_ = TVKWSDiscoveryBrowser::make();
        if (filter)
            WSDiscoveryBrowser_->setServicesMatchingFilter([filter](const TVKWSDiscoveryService &s) { return filter(s); });
        WSDiscoveryBrowser_->setDelegate(this);
        WSDiscoveryBrowser_->start();
    }
    serviceGroupsArray_.clear();
    removedServices_.clear();
    // A weak reference keeps the timer from prolonging the browser's life; a tick after its end
    // does nothing.
    std::weak_ptr<TVKPrintServicesBrowser> weakSelf = weak_from_this();
    observeTimer_ = RunLoopTimer::scheduled(
        RunLoop::current(), RunLoop::Clock::now() + TickInterval,
        [weakSelf](RunLoopTimer &) {
            if (const auto self = weakSelf.lock())
                self->handleObserveTimerFire();
        },
        TickInterval);
}

// Does nothing when not browsing, so the destructor can call it after an explicit stop. Noted
// withdrawals stay until the next start clears them.
void TVKPrintServicesBrowser::stop() {
    if (!browsing_)
        return;
    TVKLog(LogLevel::Info, "[TVKPrintServicesBrowser] - stop browsing");
    if (bonjourServicesBrowser_) {
        bonjourServicesBrowser_->stop();
        bonjourServicesBrowser_->setDelegate(nullptr);
        bonjourServicesBrowser_->removeFromRunLoop(RunLoop::current());
        bonjourServicesBrowser_.reset();
    }
    if (WSDiscoveryBrowser_) {
        WSDiscoveryBrowser_->stop();
        WSDiscoveryBrowser_->setDelegate(nullptr);
        WSDiscoveryBrowser_.reset();
    }
    // Groups hold a plain pointer to this object and may be shared with others, so it is cleared
    // before they are let go.
    for (const auto &group : std::as_const(serviceGroupsArray_))
        group->setDelegate(nullptr);
    serviceGroupsArray_.clear();
    if (observeTimer_) {
        observeTimer_->invalidate();
        observeTimer_.reset();
    }
    browsing_ = false;
}

void TVKPrintServicesBrowser::handleServiceFound(const ServiceRef &service) {
    if (!service)
        return;
    // Only Bonjour services with a net service can be dropped here; WS-Discovery services fail the
    // cast and pass.
    if (!reportIPPUSBServices_) {
        if (const auto *bonjour = dynamic_cast<const TVKBonjourService *>(service.get());
            bonjour && bonjour->netService() && TVKNetServiceOriginChecker::isIPPUSBServiceInfo(*bonjour->netService()))
            return;
    }
    // Scan services are admitted only for scan-only devices.
    if (dynamic_cast<const TVKUScanNetworkService *>(service.get()) && service->isPrintCapable())
        return;
    addDeviceService(service);
}

// A service found again cancels its noted withdrawal, so one that vanishes and returns before the
// delay runs out stays in its group and is not reported as gone.
void TVKPrintServicesBrowser::addDeviceService(const ServiceRef &service) {
    const QString identifier = service->identifier();
    if (!identifier.isEmpty())
        removedServices_.remove(identifier);
    for (const auto &group : std::as_const(serviceGroupsArray_))
        if (group->appendService(service))
            return;
    auto group = TVKPrintServicesGroup::make(now_ ? now_ : NowFunction([] { return Clock::now(); }));
    // The delegate is set and the group listed before the service goes in, because
    // printServicesGroupDidFinishResolving() ignores a group it cannot find in the list.
    group->setDelegate(this);
    serviceGroupsArray_.append(group);
    group->appendService(service);
}

void TVKPrintServicesBrowser::handleServiceRemoved(const ServiceRef &service) {
    if (!service)
        return;
    const QString identifier = service->identifier();
    // Reporting the same identifier again overwrites its time and so restarts the wait.
    if (!identifier.isEmpty())
        removedServices_.insert(identifier, now());
}

void TVKPrintServicesBrowser::handleObserveTimerFire() {
    // Keeps the browser alive through the tick, even if a delegate call releases the last other
    // reference.
    const std::shared_ptr<TVKPrintServicesBrowser> keep = weak_from_this().lock();
    const Clock::time_point current = now();
    // Works on a copy, since the loop removes entries from the original map.
    const QMap<QString, Clock::time_point> withdrawals = removedServices_;
    for (auto it = withdrawals.cbegin(); it != withdrawals.cend(); ++it) {
        // The comparison is strict: if the delay were 10 s, a service withdrawn at 0 s would
        // survive a tick at exactly 10 s and go at the next one.
        if (current - it.value() > WithdrawalDelay) {
            removedServices_.remove(it.key());
            removeServiceWithID(it.key());
        }
    }
    // Copied because a group that finishes resolving during its update is taken out of the
    // original list.
    const QList<std::shared_ptr<TVKPrintServicesGroup>> groups = serviceGroupsArray_;
    for (const auto &group : groups)
        group->updateDiscoveryState();
}

// A service still in a pending group leaves silently, as the delegate has not heard of that group.
// When no pending group has it, it may belong to a group already handed over, so the delegate is
// told.
void TVKPrintServicesBrowser::removeServiceWithID(const QString &identifier) {
    for (qsizetype i = serviceGroupsArray_.size() - 1; i >= 0; --i) {
        const std::shared_ptr<TVKPrintServicesGroup> group = serviceGroupsArray_.at(i);
        if (group->removeServiceWithID(identifier)) {
            if (group->servicesList().isEmpty()) {
                group->setDelegate(nullptr);
                serviceGroupsArray_.removeAll(group);
            }
            return;
        }
    }
    if (delegate_)
        delegate_->printServicesBrowserDidRemoveServiceWithID(*this, identifier);
}

void TVKPrintServicesBrowser::printServiceBrowserDidFindPrintService(TVKBonjourServiceBrowser &,
                                                                     const std::shared_ptr<TVKBonjourService> &service,
                                                                     bool) {
    handleServiceFound(service);
}

void TVKPrintServicesBrowser::printServiceBrowserDidRemovePrintService(TVKBonjourServiceBrowser &,
                                                                       const std::shared_ptr<TVKBonjourService> &service,
                                                                       bool) {
    handleServiceRemoved(service);
}

void TVKPrintServicesBrowser::browserDidFindPrintService(TVKWSDiscoveryBrowser &,
                                                         const std::shared_ptr<TVKWSDiscoveryService> &service) {
    handleServiceFound(service);
}

void TVKPrintServicesBrowser::browserDidRemovePrintService(TVKWSDiscoveryBrowser &,
                                                           const std::shared_ptr<TVKWSDiscoveryService> &service) {
    handleServiceRemoved(service);
}

void TVKPrintServicesBrowser::browserDidLostConnectionWithService(TVKWSDiscoveryBrowser &,
                                                                  const std::shared_ptr<TVKWSDiscoveryService> &service) {
    if (!service)
        return;
    const QString identifier = service->identifier();
    if (identifier.isEmpty())
        return;
    // A lost connection skips the delay; dropping the noted withdrawal keeps the timer from
    // removing the service a second time.
    removedServices_.remove(identifier);
    removeServiceWithID(identifier);
}

void TVKPrintServicesBrowser::printServicesGroupDidFinishResolving(TVKPrintServicesGroup &group) {
    // Finds the shared pointer behind the reference, which keeps the group alive once it leaves
    // the list.
    std::shared_ptr<TVKPrintServicesGroup> reported;
    for (const auto &pending : std::as_const(serviceGroupsArray_))
        if (pending.get() == &group)
            reported = pending;
    group.setDelegate(nullptr);
    if (!reported)
        return;
    serviceGroupsArray_.removeAll(reported);
    if (delegate_)
        delegate_->printServicesBrowserDidFindServicesGroup(*this, reported);
}

} // namespace pravon
