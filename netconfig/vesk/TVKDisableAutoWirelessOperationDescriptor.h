// The write that switches the device's automatic wireless connection off in the secure NetApps
// configuration, unless it is off already. Immutable; the session's queue calls it.
#pragma once

#include "netconfig/vesk/TVKVeskStateWriteOperationDescriptor.h"

namespace pravon {

class TVKDisableAutoWirelessOperationDescriptor : public TVKVeskStateWriteOperationDescriptor {
public:
    static inline const QString OperationName = QStringLiteral("DisableAutoWireless");

    TVKDisableAutoWirelessOperationDescriptor();
    // NetAppsSecureManifest, NetAppsSecureCapabilities, AppsSecureConfiguration.
    QStringList operationDependencies() const override;
    // The secure manifest's configuration path; code 2 when absent.
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;

protected:
    Decision decide(const VKObjectPtr &capabilities, const VKObjectPtr &configuration) const override;
};

} // namespace pravon
