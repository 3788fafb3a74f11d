/*
 * Answers route and name lookups from tables filled by its setters instead of asking the system.
 * Route questions go through routeTo, while names are answered on a thread of their own. One mutex
 * guards the tables, so they can be changed while lookups run.
 */
#include "platform/netstate/SimulatedHostPathBackend.h"

#include <thread>

namespace pravon {

// The longest prefix wins: with a /0 route via a gateway and a direct /24 that contains the
// address, the /24 is returned. Among equal prefixes the first added stays. The caller must hold
// mutex_ while it uses the result, which points into routes_.
const SimulatedHostPathBackend::Route *SimulatedHostPathBackend::routeTo(const IPAddress &address) const {
    const Route *best = nullptr;
    for (const Route &route : routes_)
        if (address.isInSubnet(route.network, route.prefixLength) && (!best || route.prefixLength > best->prefixLength))
            best = &route;
    return best;
}

Result<bool> SimulatedHostPathBackend::hasRouteTo(const IPAddress &address) const {
    std::lock_guard lock(mutex_);
    if (lookupFails_)
        return Error::make(QStringLiteral("pravon.netstate"), 1, QStringLiteral("route lookup failed"));
    return routeTo(address) != nullptr;
}

Result<bool> SimulatedHostPathBackend::hasDirectRouteTo(const IPAddress &address) const {
    std::lock_guard lock(mutex_);
    if (lookupFails_)
        return Error::make(QStringLiteral("pravon.netstate"), 1, QStringLiteral("route lookup failed"));
    const Route *route = routeTo(address);
    return route && !route->viaGateway;
}

void SimulatedHostPathBackend::resolve(const QString &name, std::function<void(QList<IPAddress>)> done) {
    QList<IPAddress> addresses;
    {
        std::lock_guard lock(mutex_);
        // A silent name never calls done, even if it also has addresses; an unknown name yields an
        // empty list.
        if (silentNames_.contains(name))
            return;
        addresses = names_.value(name);
    }
    // The thread holds the callback and its own copy of the addresses but not this object, so it
    // may outlive the backend.
    std::thread([done = std::move(done), addresses] { done(addresses); }).detach();
}

void SimulatedHostPathBackend::addRoute(const IPAddress &network, int prefixLength, bool viaGateway) {
    std::lock_guard lock(mutex_);
    routes_.append({network, prefixLength, viaGateway});
}

void SimulatedHostPathBackend::setLookupFails(bool fails) {
    std::lock_guard lock(mutex_);
    lookupFails_ = fails;
}

void SimulatedHostPathBackend::setName(const QString &name, QList<IPAddress> addresses) {
    std::lock_guard lock(mutex_);
    names_.insert(name, std::move(addresses));
}

void SimulatedHostPathBackend::setSilentName(const QString &name) {
    std::lock_guard lock(mutex_);
    silentNames_.insert(name);
}

} // namespace pravon
