// The snapshot of a live DNS-SD service: every property is read from the service at each call,
// so a later resolve or TXT update shows at the next read. Threads: the service's thread.
// Owns: a strong reference to the service.
#pragma once

#include "discovery/bonjour/TVKNetServiceInfo.h"

namespace pravon {

class TVKLiveNetServiceInfo : public TVKNetServiceInfo {
public:
    explicit TVKLiveNetServiceInfo(std::shared_ptr<NetService> netService) : netService_(std::move(netService)) {}

    const std::shared_ptr<NetService> &netService() const { return netService_; }

    TVKDiscoveryInfo bonjourDiscoveryInfo() const override;
    QString name() const override { return netService_->name(); }
    QString type() const override { return netService_->type(); }
    QString identifier() const override;
    QString hostName() const override { return netService_->hostName(); }
    qint64 port() const override { return netService_->port(); }
    QSet<QString> hostIPAddresses() const override;
    QString preferredHostIPAddress() const override;
    QString className() const override { return LiveClassName; }

private:
    std::shared_ptr<NetService> netService_;
};

} // namespace pravon
