// A snapshot restored from a keyed archive: eight fixed values, returned unchanged. Immutable;
// any thread.
#pragma once

#include "discovery/bonjour/TVKNetServiceInfo.h"

namespace pravon {

// Answers each property from values handed over at construction, so it needs no network service
// and later network changes do not show in it. The identifier is stored as given, not rebuilt from
// name and type.
class TVKRestoredNetServiceInfo : public TVKNetServiceInfo {
public:
    struct Values {
        TVKDiscoveryInfo bonjourDiscoveryInfo;
        QString name, type, identifier, hostName;
        // Matches the unresolved port of the base class, so a port left unset does not read as 0.
        qint64 port = -1;
        QSet<QString> hostIPAddresses;
        QString preferredHostIPAddress;
    };
    explicit TVKRestoredNetServiceInfo(Values values) : values_(std::move(values)) {}

    TVKDiscoveryInfo bonjourDiscoveryInfo() const override { return values_.bonjourDiscoveryInfo; }
    QString name() const override { return values_.name; }
    QString type() const override { return values_.type; }
    QString identifier() const override { return values_.identifier; }
    QString hostName() const override { return values_.hostName; }
    qint64 port() const override { return values_.port; }
    QSet<QString> hostIPAddresses() const override { return values_.hostIPAddresses; }
    QString preferredHostIPAddress() const override { return values_.preferredHostIPAddress; }
    QString className() const override { return RestoredClassName; }

private:
    // No method changes this after construction, which lets several threads read it without a
    // lock.
    Values values_;
};

} // namespace pravon
