/*
 * Holds what the writes that switch a NetApps feature to "enabled" have in common. The discovery
 * tree gives the URL path, and decide runs the subclass hooks in a fixed order: support, current
 * state, then the ticket if one is needed.
 */
#include "netconfig/vesk/TVKNetAppsStateWriteOperationDescriptor.h"

#include "netconfig/vesk/TVKCommonVeskValues.h"
#include "netconfig/vesk/TVKVeskDescriptorSupport.h"
#include "netconfig/vesk/TVKVeskDiscoveryTree.h"

namespace pravon {

// Both names are repeated in operationDependencies and have to stay the same there.
TVKNetAppsStateWriteOperationDescriptor::TVKNetAppsStateWriteOperationDescriptor(const QString &operationName)
    : TVKVeskStateWriteOperationDescriptor(operationName, QStringLiteral("NetApsCapabilities"),
                                           QStringLiteral("NetApsConfiguration")) {}

QStringList TVKNetAppsStateWriteOperationDescriptor::operationDependencies() const {
    return {QStringLiteral("DiscoveryTree"), QStringLiteral("NetApsCapabilities"),
            QStringLiteral("NetApsConfiguration")};
}

Result<QString>
TVKNetAppsStateWriteOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &operation) const {
    auto tree = TVKVeskDescriptorSupport::dependencyResult<TVKVeskDiscoveryTree>(
        QStringLiteral("DiscoveryTree"), operation);
    const QString path =
        tree ? tree.value()->treePathForResourceType(QStringLiteral("vesk:qzVeskNetAppsDyn")) : QString();
    // Covers a failed tree dependency as well as a tree without this resource type, since both
    // leave the path empty.
    if (path.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    return path;
}

TVKNetAppsStateWriteOperationDescriptor::Decision
TVKNetAppsStateWriteOperationDescriptor::decide(const VKObjectPtr &capabilities,
                                                const VKObjectPtr &configuration) const {
    const auto caps = std::dynamic_pointer_cast<TVKVeskNetApsCapabilities>(capabilities);
    const auto config = std::dynamic_pointer_cast<TVKVeskNetApsConfiguration>(configuration);
    const QString wanted = TVKCommonVeskValues::enabledState();
    Decision decision;
    // Support comes first, so a feature that is already enabled is still not allowed when its
    // capabilities do not support "enabled". The null checks must precede the hook, which takes a
    // reference.
    if (!caps || !config || !isStateSupported(*caps, wanted))
        return decision;
    decision.allowed = true;
    decision.alreadySet = currentState(*config) == wanted;
    // A null ticket from the hook is passed on with allowed still true.
    if (!decision.alreadySet)
        decision.ticket = ticketForState(*config, wanted, *caps);
    return decision;
}

} // namespace pravon
