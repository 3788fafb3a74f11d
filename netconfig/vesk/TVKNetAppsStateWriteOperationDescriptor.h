// The writes that switch one state of the NetApps configuration on (Bonjour, direct printing):
// both read the discovery tree, the NetApps capabilities and configuration, and write the
// configuration's change ticket to the tree's NetApps configuration path. Subclasses say which
// state: whether the capabilities allow it, what the configuration holds, and the ticket.
// Immutable; the session's queue calls it.
#pragma once

#include "netconfig/vesk/TVKVeskNetApsCapabilities.h"
#include "netconfig/vesk/TVKVeskNetApsConfiguration.h"
#include "netconfig/vesk/TVKVeskStateWriteOperationDescriptor.h"

namespace pravon {

class TVKNetAppsStateWriteOperationDescriptor : public TVKVeskStateWriteOperationDescriptor {
public:
    explicit TVKNetAppsStateWriteOperationDescriptor(const QString &operationName);
    // DiscoveryTree, NetApsCapabilities, NetApsConfiguration.
    QStringList operationDependencies() const override;
    // The discovery tree's NetApps configuration path; code 2 when absent.
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;

protected:
    Decision decide(const VKObjectPtr &capabilities, const VKObjectPtr &configuration) const override;

    virtual bool isStateSupported(const TVKVeskNetApsCapabilities &capabilities,
                                  const QString &state) const = 0;
    virtual QString currentState(const TVKVeskNetApsConfiguration &configuration) const = 0;
    virtual VKXMLDocumentPtr ticketForState(const TVKVeskNetApsConfiguration &configuration,
                                            const QString &state,
                                            const TVKVeskNetApsCapabilities &capabilities) const = 0;
};

} // namespace pravon
