// Routes and names in memory for tests: the prefixes a test routes, the names it resolves, and
// names that never answer. Threads: any (one lock); a resolve() of a known name answers on a
// thread of its own, one of an unknown name answers empty, one of a silent name never answers.
#pragma once

#include "platform/netstate/IHostPathBackend.h"

#include <QHash>
#include <QSet>
#include <mutex>
#include <utility>

namespace pravon {

class SimulatedHostPathBackend : public IHostPathBackend {
public:
    Result<bool> hasRouteTo(const IPAddress &address) const override;
    Result<bool> hasDirectRouteTo(const IPAddress &address) const override;
    void resolve(const QString &name, std::function<void(QList<IPAddress>)> done) override;

    // A route to every address of the prefix ("10.0.0.0", 8), on a link of the machine's own or
    // through a gateway. The most specific route to an address decides.
    void addRoute(const IPAddress &network, int prefixLength, bool viaGateway = false);
    void setLookupFails(bool fails);
    void setName(const QString &name, QList<IPAddress> addresses);
    void setSilentName(const QString &name);

private:
    mutable std::mutex mutex_;
    struct Route {
        IPAddress network;
        int prefixLength = 0;
        bool viaGateway = false;
    };
    // The most specific route to the address; nullptr when none.
    const Route *routeTo(const IPAddress &address) const;

    QList<Route> routes_;
    QHash<QString, QList<IPAddress>> names_;
    QSet<QString> silentNames_;
    bool lookupFails_ = false;
};

} // namespace pravon
