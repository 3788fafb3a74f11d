// A DNS-SD backend without a daemon, for unit tests: the test publishes and withdraws services
// (with their resolve results) in-process, and chooses how each resolve ends. Browses and
// resolves deliver their events on the run loop of the thread that started them, at its next
// pass, as the real backend does.
//
// Threads: publish/withdraw/setResolveBehaviour/setLocalHostName from any thread; sessions as
// IDNSSDBackend says. Owns: the published services and the table of running browses.
#pragma once

#include "platform/dnssd/IDNSSDBackend.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

class SimulatedDNSSDBackend : public IDNSSDBackend, public std::enable_shared_from_this<SimulatedDNSSDBackend> {
public:
    enum class ResolveBehaviour {
        Answer, // the published data (NotFound when the service is not published)
        Fail,   // NotFound at once
        Never,  // no answer at all (the caller's time-out ends it)
    };

    static std::shared_ptr<SimulatedDNSSDBackend> make();

    // Where a published service is seen: on the network's interfaces, or only on loopback (a
    // service this computer announces to itself). A loopback-only browse finds only the latter.
    enum class Where { Network, Loopback };

    // Publishing a service that is published already replaces its data without a new Found.
    void publish(const DNSSDServiceKey &key, const DNSSDResolvedService &resolved, Where where = Where::Network);
    void withdraw(const DNSSDServiceKey &key);
    void setResolveBehaviour(const DNSSDServiceKey &key, ResolveBehaviour behaviour);
    void setLocalHostName(const QString &hostName);
    // How many resolves were started (tests that check a resolve was not repeated), and of
    // which services, in order.
    int resolveCount() const;
    std::vector<DNSSDServiceKey> resolvedKeys() const;

    std::shared_ptr<IDNSSDSession> sessionForCurrentThread() override;
    QString localHostName() override;

    struct BrowseRecord;

private:
    SimulatedDNSSDBackend() = default;
    friend class SimulatedSession;

    mutable std::mutex mutex_;
    std::map<DNSSDServiceKey, DNSSDResolvedService> services_;
    std::map<DNSSDServiceKey, Where> places_;
    std::map<DNSSDServiceKey, ResolveBehaviour> behaviours_;
    std::vector<std::weak_ptr<BrowseRecord>> browses_;
    QString hostName_;
    int resolveCount_ = 0;
    std::vector<DNSSDServiceKey> resolvedKeys_;
};

} // namespace pravon
