/*
 * Runs one resolve against a timer; whichever ends first goes through finish(), which clears both
 * and tells the delegate. operation_ and timeout_ together mark a running attempt: finish()
 * returns at once when both are empty, so an outcome arriving after stop() is dropped. Results
 * land in resolved_, which the accessors read.
 */
#include "platform/dnssd/NetService.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"

#include <chrono>

namespace pravon {

std::shared_ptr<NetService> NetService::make(const DNSSDServiceKey &key, std::shared_ptr<IDNSSDBackend> backend) {
    return std::shared_ptr<NetService>(new NetService(key, std::move(backend)));
}

std::shared_ptr<NetService> NetService::makeResolved(const DNSSDServiceKey &key, const DNSSDResolvedService &resolved,
                                                     std::shared_ptr<IDNSSDBackend> backend) {
    auto service = std::shared_ptr<NetService>(new NetService(key, std::move(backend)));
    service->resolved_ = resolved;
    return service;
}

NetService::~NetService() {
    stop();
}

void NetService::resolveWithTimeout(Seconds timeout) {
    // Clears an earlier attempt first, so that its timer cannot end the new one.
    stop();
    if (!backend_) {
        if (delegate_)
            delegate_->netServiceDidNotResolve(
                *this, makeDNSSDErrorDict(DNSSDErrorCodes::BadArgument, QStringLiteral("No DNS-SD backend.")));
        return;
    }
    // The service owns the timer and the operation, so callbacks holding a strong reference to it
    // would form a cycle and keep it alive while the resolve runs.
    std::weak_ptr<NetService> weak = weak_from_this();
    timeout_ = RunLoopTimer::scheduled(
        RunLoop::current(),
        RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(timeout),
        [weak](RunLoopTimer &) {
            if (const auto self = weak.lock()) {
                QVariantMap dict = makeDNSSDErrorDict(DNSSDErrorCodes::Timeout, QStringLiteral("Resolving timed out."));
                // finish() hands the delegate the error's userInfo, so the dictionary travels
                // inside the error.
                self->finish(Error(QStringLiteral("NSNetServicesErrorDomain"), DNSSDErrorCodes::Timeout, dict));
            }
        });
    operation_ = backend_->sessionForCurrentThread()->resolve(key_, [weak](const Result<DNSSDResolvedService> &result) {
        if (const auto self = weak.lock())
            self->finish(result);
    });
}

void NetService::stop() {
    if (timeout_)
        timeout_->invalidate();
    timeout_.reset();
    // Destroyed outside the handler that may be running: keep it until this call returns.
    std::unique_ptr<IDNSSDOperation> operation = std::move(operation_);
}

void NetService::finish(const Result<DNSSDResolvedService> &result) {
    if (!operation_ && !timeout_)
        return;
    // The operation may be the one calling us; it is destroyed when this call returns.
    std::unique_ptr<IDNSSDOperation> operation = std::move(operation_);
    if (timeout_)
        timeout_->invalidate();
    // Both members are cleared before the delegate is called, so it may start a new resolve from
    // its callback without this call tearing that one down afterwards.
    timeout_.reset();
    // The delegate may drop the last reference to this service.
    const std::shared_ptr<NetService> keep = shared_from_this();
    if (result.ok()) {
        // Only a success overwrites resolved_; after a failed attempt the earlier or restored host
        // name, port and addresses stay readable.
        resolved_ = result.value();
        if (delegate_)
            delegate_->netServiceDidResolveAddress(*this);
    } else if (delegate_) {
        delegate_->netServiceDidNotResolve(*this, result.error().userInfo);
    }
}

} // namespace pravon
