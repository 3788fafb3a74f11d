/*
 * Probes the network on a repeating timer and keeps a table of the devices that answer, telling
 * the delegate about arrivals and losses. start() sets up the timer, the sender and the link
 * monitor and sends the first probe at once; later probes come from handleUpdateServicesTimeout().
 * Replies are posted to the run loop, where handleResponse() parses them and adds or refreshes
 * table entries. The multicast sender doubles as the running flag behind isActive(), so handlers
 * test it on entry, and the two removal loops test it again after each delegate call.
 */
#include "discovery/wsd/TVKWSDiscoveryBrowser.h"

#include "base/logging/TVKLog.h"
#include "devicekit/runloop/VKFormat.h"
#include "discovery/sockets/TVKMulticastMessageSender.h"
#include "discovery/wsd/TVKWSDiscoveryInterfaceInfo.h"
#include "discovery/wsd/TVKWSDiscoveryResponseParser.h"
#include "discovery/wsd/TVKWSDiscoveryService.h"
#include "netconfig/state/TVKDynamicStoreNetworkReachability.h"
#include "netconfig/state/TVKInterface.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QUuid>
#include <chrono>

namespace pravon {

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
// because the callbacks get at the browser through weak_from_this().
std::shared_ptr<TVKWSDiscoveryBrowser> TVKWSDiscoveryBrowser::make() {
    return std::shared_ptr<TVKWSDiscoveryBrowser>(new TVKWSDiscoveryBrowser());
}

TVKWSDiscoveryBrowser::TVKWSDiscoveryBrowser() : namespaces_(TVKWSDiscoveryNamespaces::current()) {}

TVKWSDiscoveryBrowser::~TVKWSDiscoveryBrowser() {
    stop();
}

bool TVKWSDiscoveryBrowser::start() {
    TVKLog(LogLevel::Debug, "TVKWSDiscoveryBrowser - start browsing");
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    // Callbacks hold the browser weakly: a strong capture in a timer that the browser itself owns
    // would form a cycle, and the destructor would not run.
    const std::weak_ptr<TVKWSDiscoveryBrowser> weakSelf = weak_from_this();
    const auto interval = std::chrono::duration_cast<RunLoopTimer::Duration>(std::chrono::duration<double>(updateInterval_));
    // A second start() without stop() has to end the old timer first, or both would age the table.
    if (servicesUpdateTimer_)
        servicesUpdateTimer_->invalidate();
    servicesUpdateTimer_ = RunLoopTimer::scheduled(
        runLoop, RunLoop::Clock::now() + interval,
        [weakSelf](RunLoopTimer &) {
            if (const auto self = weakSelf.lock())
                self->handleUpdateServicesTimeout();
        },
        interval);
    // Must be set before sendMesage(), which captures this run loop for its reply handler.
    serviceRunLoop_ = runLoop;
    if (messageSender_)
        messageSender_->stop();
    messageSender_ = TVKMulticastMessageSender::make(IPv4GroupHost, IPv6GroupHost, GroupPort);
    discoveredServices_.clear();
    sendMesage();
    if (networkReachability_)
        networkReachability_->stop();
    networkReachability_ = std::make_shared<TVKDynamicStoreNetworkReachability>();
    networkReachability_->startMonitoringInRunLoop(runLoop, QString(), [weakSelf](bool) {
        const auto self = weakSelf.lock();
        if (self && self->isActive())
            self->handleNetworkReachabilityChanged();
    });
    return true;
}

void TVKWSDiscoveryBrowser::stop() {
    TVKLog(LogLevel::Debug, "TVKWSDiscoveryBrowser - stop browsing");
    if (messageSender_)
        messageSender_->stop();
    // From here isActive() is false, so replies already posted to the run loop are dropped by
    // handleResponse().
    messageSender_.reset();
    serviceRunLoop_.reset();
    discoveredServices_.clear();
    if (servicesUpdateTimer_)
        servicesUpdateTimer_->invalidate();
    servicesUpdateTimer_.reset();
    if (networkReachability_)
        networkReachability_->stop();
    networkReachability_.reset();
}

QString TVKWSDiscoveryBrowser::probeMessageStringPattern() {
    if (!probeMessageStringPattern_) {
        QFile file(Bundle::mainBundle().pathForResource(ProbeResourceName, ProbeResourceType));
        // A file that cannot be opened or is over 16384 bytes leaves the optional unset, so the
        // next call tries again. Once read, the file is not opened a second time.
        if (file.open(QIODevice::ReadOnly) && file.size() <= MaxProbeTemplateSize)
            probeMessageStringPattern_ = QString::fromUtf8(file.readAll());
    }
    return probeMessageStringPattern_.value_or(QString());
}

std::optional<QByteArray> TVKWSDiscoveryBrowser::makePobeMessageData() {
    const QString pattern = probeMessageStringPattern();
    if (pattern.isEmpty())
        return std::nullopt;
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    return VKFormat(pattern, identifier).toUtf8();
}

void TVKWSDiscoveryBrowser::sendMesage() {
    if (!messageSender_)
        return;
    const QByteArray probe = makePobeMessageData().value_or(QByteArray());
    const std::weak_ptr<TVKWSDiscoveryBrowser> weakSelf = weak_from_this();
    const std::weak_ptr<RunLoop> weakRunLoop = serviceRunLoop_;
    messageSender_->sendMessage(probe, [weakSelf, weakRunLoop](const QByteArray &data,
                                                               const std::optional<TVKInterface> &interface,
                                                               const QByteArray &sender, const std::optional<Error> &) {
        // This handler runs off the browser's thread, so it touches no member and only posts
        // copies to the run loop. If that loop is gone, the reply is dropped.
        const std::shared_ptr<RunLoop> runLoop = weakRunLoop.lock();
        if (!runLoop)
            return;
        runLoop->perform([weakSelf, data, interface, sender] {
            if (const auto self = weakSelf.lock())
                self->handleResponse(data, interface, sender);
        });
        // Without this a sleeping run loop would leave the block waiting until something else woke
        // it.
        runLoop->wakeUp();
    });
}

bool TVKWSDiscoveryBrowser::isApplicableService(const TVKWSDiscoveryService &service) const {
    // Calling an empty std::function throws, hence the test first; with no filter set, every
    // service passes.
    return !servicesMatchingFilter_ || servicesMatchingFilter_(service);
}

void TVKWSDiscoveryBrowser::handleResponse(const QByteArray &data, const std::optional<TVKInterface> &interface,
                                           const QByteArray &sender) {
    if (!isActive())
        return;
    TVKWSDiscoveryResponseParser parser(data, namespaces_);
    const auto infos = parser.parse();
    if (!isActive())
        return;
    std::optional<TVKWSDiscoveryInterfaceInfo> interfaceInfo;
    if (interface)
        interfaceInfo = TVKWSDiscoveryInterfaceInfo::infoWithWithInterface(*interface, sender);
    for (const std::shared_ptr<TVKWSDiscoveryResponseInfo> &info : infos) {
        if (!info->isValid())
            continue;
        auto existing = discoveredServices_.find(info->deviceUUID);
        // A known device only has its counter and interface refreshed; the rest of the new answer
        // is not used. A second match with the same UUID in one datagram ends here too, as the
        // first is already in the table.
        if (existing != discoveredServices_.end() && isApplicableService(*existing->service)) {
            existing->counter = AnswerCounter;
            if (interfaceInfo)
                existing->service->updateWithServiceInterfaceInfo(interfaceInfo);
            continue;
        }
        auto service = std::make_shared<TVKWSDiscoveryService>(info);
        if (!isApplicableService(*service))
            continue;
        service->updateWithServiceInterfaceInfo(interfaceInfo);
        discoveredServices_.insert(info->deviceUUID, TVKWSDServiceHolder{service, AnswerCounter});
        if (delegate_)
            delegate_->browserDidFindPrintService(*this, service);
    }
}

void TVKWSDiscoveryBrowser::handleUpdateServicesTimeout() {
    if (!isActive())
        return;
    messageSender_->stop();
    // keys() is a copy and each key is looked up again, because a delegate call may change the
    // table and invalidate iterators.
    for (const QString &uuid : discoveredServices_.keys()) {
        const auto holder = discoveredServices_.find(uuid);
        if (holder == discoveredServices_.end())
            continue;
        // An answer sets the counter to 2. The next two cycles lower it to 1 and 0, and the third
        // finds 0 and removes the device.
        if (holder->counter == 0 || !isApplicableService(*holder->service)) {
            // Copied before erase() destroys the holder, so the delegate still receives a live
            // service.
            const std::shared_ptr<TVKWSDiscoveryService> service = holder->service;
            discoveredServices_.erase(holder);
            if (delegate_)
                delegate_->browserDidRemovePrintService(*this, service);
            // The delegate may have called stop(), which resets the sender that sendMesage()
            // needs.
            if (!isActive())
                return;
        }
    }
    // Has to follow the removal pass: the counter is unsigned, and lowering a holder still at 0
    // would wrap it to a huge value.
    for (TVKWSDServiceHolder &holder : discoveredServices_)
        --holder.counter;
    sendMesage();
}

void TVKWSDiscoveryBrowser::handleNetworkReachabilityChanged() {
    if (!isActive())
        return;
    QSet<QString> lost;
    // An interface is lost when the sender used it and the monitor no longer reports it reachable.
    // With en0 and en1 in use and en1 down, the set holds just en1.
    for (const QString &name : messageSender_->usedInterfacesName())
        if (!networkReachability_ || !networkReachability_->isInterfaceReachable(name))
            lost.insert(name);
    if (lost.isEmpty())
        return;
    for (const QString &uuid : discoveredServices_.keys()) {
        const auto holder = discoveredServices_.find(uuid);
        if (holder == discoveredServices_.end() || !holder->service->isDiscoveredViaOneFromInterfaces(lost))
            continue;
        const std::shared_ptr<TVKWSDiscoveryService> service = holder->service;
        discoveredServices_.erase(holder);
        if (delegate_)
            delegate_->browserDidLostConnectionWithService(*this, service);
        if (!isActive())
            return;
    }
}

} // namespace pravon
