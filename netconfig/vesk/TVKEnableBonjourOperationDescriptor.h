// The write that switches Bonjour (mDNS) on in the NetApps configuration, unless it is on already.
// Immutable; the session's queue calls it.
#pragma once

#include "netconfig/vesk/TVKVeskStateWriteOperationDescriptor.h"

namespace pravon {

class TVKEnableBonjourOperationDescriptor : public TVKVeskStateWriteOperationDescriptor {
public:
    static inline const QString OperationName = QStringLiteral("EnableDirectBonjour");

    TVKEnableBonjourOperationDescriptor();
    // DiscoveryTree, NetApsCapabilities, NetApsConfiguration.
    QStringList operationDependencies() const override;
    // The discovery tree's NetApps configuration path; code 2 when absent.
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;

protected:
    Decision decide(const VKObjectPtr &capabilities, const VKObjectPtr &configuration) const override;
};

} // namespace pravon
