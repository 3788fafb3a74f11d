/*
 * Gives each host of a fixed list a reachability code and hands all codes to a completion block at
 * once. Numeric hosts are decided immediately, from the local subnets and then the routes. Names
 * are resolved asynchronously, and their answers return through the run loop that started the
 * check. One timer bounds the wait for names. A check number ties each answer and timer to its
 * check, so late ones are ignored.
 */
#include "netconfig/state/TVKNetworkHostReachabilityChecker.h"

#include "devicekit/url/VKURL.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/netstate/IHostPathBackend.h"
#include "platform/netstate/INetworkStateBackend.h"

#include <QSet>

namespace pravon {

std::shared_ptr<TVKNetworkHostReachabilityChecker> TVKNetworkHostReachabilityChecker::make(QStringList hosts) {
    return make(std::move(hosts), std::make_shared<TVKNativeInterfaceProvider>(), INetworkStateBackend::makeDefault(),
                IHostPathBackend::makeDefault());
}

std::shared_ptr<TVKNetworkHostReachabilityChecker> TVKNetworkHostReachabilityChecker::make(
    QStringList hosts, std::shared_ptr<TVKInterfaceProvider> interfaces, std::shared_ptr<INetworkStateBackend> links,
    std::shared_ptr<IHostPathBackend> paths, std::chrono::milliseconds timeLimit) {
    return std::shared_ptr<TVKNetworkHostReachabilityChecker>(new TVKNetworkHostReachabilityChecker(
        std::move(hosts), std::move(interfaces), std::move(links), std::move(paths), timeLimit));
}

TVKNetworkHostReachabilityChecker::TVKNetworkHostReachabilityChecker(QStringList hosts,
                                                                     std::shared_ptr<TVKInterfaceProvider> interfaces,
                                                                     std::shared_ptr<INetworkStateBackend> links,
                                                                     std::shared_ptr<IHostPathBackend> paths,
                                                                     std::chrono::milliseconds timeLimit)
    : hosts_(std::move(hosts)), interfaceProvider_(std::move(interfaces)), links_(std::move(links)),
      paths_(std::move(paths)), timeLimit_(timeLimit) {}

TVKNetworkHostReachabilityChecker::~TVKNetworkHostReachabilityChecker() {
    // The timer is held by a member, so it is stopped here. Callbacks still under way hold the
    // checker weakly and find nothing.
    if (reachabilityTimer_)
        reachabilityTimer_->invalidate();
}

bool TVKNetworkHostReachabilityChecker::isIPAddressRangeValid(const QString &address) {
    // The list is built on first use and reused afterwards, even when it came out empty. Only
    // interfaces whose name is among the backend's links are kept, so an address on another
    // interface doesn't count as a local subnet.
    if (!networkInterfaces_) {
        QSet<QString> linkNames;
        if (links_)
            for (const NetworkLinkState &link : links_->links())
                linkNames.insert(link.name);
        networkInterfaces_.emplace();
        if (interfaceProvider_)
            for (const TVKInterface &interface : interfaceProvider_->interfaces())
                if (linkNames.contains(interface.name()))
                    networkInterfaces_->append(interface);
    }
    for (const TVKInterface &interface : *networkInterfaces_)
        if (interface.isInSameNetworkWithAddress(address))
            return true;
    return false;
}

int TVKNetworkHostReachabilityChecker::codeForNumericHost(const QString &host) {
    QString bare = host;
    // Strips the brackets of a URL-style IPv6 host: "[::1]" has 5 characters, and mid(1, 3) leaves
    // "::1".
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    if (isIPAddressRangeValid(bare))
        return Reachable;
    // Outside the local subnets the kernel's routes decide: a router or proxy beyond the local
    // network is as reachable as the routes make it.
    return codeForAddresses({IPAddress::fromText(bare)});
}

// One routed address is enough. Null addresses are skipped, and a route query that fails counts as
// no route for that address, so the next one is still tried.
int TVKNetworkHostReachabilityChecker::codeForAddresses(const QList<IPAddress> &addresses) {
    if (!paths_)
        return NotReachable;
    for (const IPAddress &address : addresses) {
        if (address.isNull())
            continue;
        const Result<bool> routed = paths_->hasRouteTo(address);
        if (routed.ok() && routed.value())
            return Reachable;
    }
    return NotReachable;
}

void TVKNetworkHostReachabilityChecker::scheduleCheckWithCompletionBlock(CompletionBlock block) {
    // The block is stored before the test for a running check, so a second call starts nothing new
    // but replaces the block. The earlier block is then not called.
    completionBlock_ = std::move(block);
    if (isCheckInProgress())
        return;
    const quint64 check = ++check_;
    results_.emplace();
    waitingHosts_.clear();
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    const std::weak_ptr<TVKNetworkHostReachabilityChecker> weakSelf = weak_from_this();
    for (const QString &host : std::as_const(hosts_)) {
        if (VKURL::isIPv4AddressHost(host) || VKURL::isIPv6AddressHost(host)) {
            results_->insert(host, codeForNumericHost(host));
            continue;
        }
        // An empty name can't be looked up, and without a run loop there is nowhere to deliver an
        // answer, so the host is settled at once instead of waiting.
        if (host.isEmpty() || !paths_ || !loop) {
            results_->insert(host, NotReachable);
            continue;
        }
        // A name listed twice is resolved once. Its single answer removes the single waiting
        // entry.
        if (waitingHosts_.contains(host))
            continue;
        waitingHosts_.append(host);
        // The first name that has to wait starts the timer, and the others share it. A check with
        // only numeric hosts has none.
        if (!reachabilityTimer_) {
            reachabilityTimer_ = RunLoopTimer::scheduled(
                loop, RunLoop::Clock::now() + timeLimit_, [weakSelf, check](RunLoopTimer &) {
                    if (const auto self = weakSelf.lock())
                        self->timeLimitPassed(check);
                });
        }
        std::weak_ptr<RunLoop> weakLoop = loop;
        // The answer is queued onto the starting loop rather than handled in the resolver's
        // callback, so the results are changed on that loop. If the loop is gone, the answer is
        // dropped.
        paths_->resolve(host, [weakSelf, weakLoop, check, host](QList<IPAddress> addresses) {
            if (const auto target = weakLoop.lock())
                target->perform([weakSelf, check, host, addresses] {
                    if (const auto self = weakSelf.lock())
                        self->nameAnswered(check, host, addresses);
                });
        });
    }
    // With nothing waiting, the check ends here and the block runs before this method returns.
    checkCompletion();
}

void TVKNetworkHostReachabilityChecker::nameAnswered(quint64 check, const QString &host,
                                                     const QList<IPAddress> &addresses) {
    // The order matters: removeOne changes the waiting list, so it must come after the check
    // number is compared. Otherwise a late answer could remove the same host from a newer check.
    // It also rejects an answer for a host no longer waiting.
    if (check != check_ || !isCheckInProgress() || !waitingHosts_.removeOne(host))
        return;
    results_->insert(host, addresses.isEmpty() ? NotReachable : codeForAddresses(addresses));
    checkCompletion();
}

void TVKNetworkHostReachabilityChecker::timeLimitPassed(quint64 check) {
    if (check != check_ || !isCheckInProgress())
        return;
    // Names without an answer get Unknown rather than NotReachable, while answers already received
    // keep their codes.
    for (const QString &host : std::as_const(waitingHosts_))
        results_->insert(host, Unknown);
    waitingHosts_.clear();
    checkCompletion();
}

void TVKNetworkHostReachabilityChecker::checkCompletion() {
    if (!isCheckInProgress() || !waitingHosts_.isEmpty())
        return;
    // Every listed host has its entry once nothing waits (a host listed twice has one).
    const Results results = *results_;
    // The results are copied first because endCheck clears them. The block is moved out and called
    // last, with the members already reset, so it can start a new check from inside without its
    // new block being wiped.
    endCheck();
    CompletionBlock block = std::move(completionBlock_);
    completionBlock_ = nullptr;
    if (block)
        block(results);
}

// Ends the check without calling the block, so the caller gets no partial results.
void TVKNetworkHostReachabilityChecker::cancelCheck() {
    if (!isCheckInProgress())
        return;
    endCheck();
    completionBlock_ = nullptr;
}

// Raising the number makes callbacks of the ended check stale. If check 1 ends, the number becomes
// 2 and the next check takes 3, so an answer still carrying 1 is ignored.
void TVKNetworkHostReachabilityChecker::endCheck() {
    ++check_;
    if (reachabilityTimer_) {
        reachabilityTimer_->invalidate();
        reachabilityTimer_.reset();
    }
    results_.reset();
    waitingHosts_.clear();
}

} // namespace pravon
