#include "netconfig/vesk/TVKEnableBonjourOperationDescriptor.h"

#include "netconfig/vesk/TVKCommonVeskValues.h"
#include "netconfig/vesk/TVKVeskDescriptorSupport.h"
#include "netconfig/vesk/TVKVeskDiscoveryTree.h"
#include "netconfig/vesk/TVKVeskNetApsConfiguration.h"

namespace pravon {

TVKEnableBonjourOperationDescriptor::TVKEnableBonjourOperationDescriptor()
    : TVKVeskStateWriteOperationDescriptor(OperationName, QStringLiteral("NetApsCapabilities"),
                                           QStringLiteral("NetApsConfiguration")) {}

QStringList TVKEnableBonjourOperationDescriptor::operationDependencies() const {
    return {QStringLiteral("DiscoveryTree"), QStringLiteral("NetApsCapabilities"),
            QStringLiteral("NetApsConfiguration")};
}

Result<QString>
TVKEnableBonjourOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &operation) const {
    auto tree = TVKVeskDescriptorSupport::dependencyResult<TVKVeskDiscoveryTree>(
        QStringLiteral("DiscoveryTree"), operation);
    const QString path =
        tree ? tree.value()->treePathForResourceType(QStringLiteral("vesk:qzVeskNetAppsDyn")) : QString();
    if (path.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    return path;
}

TVKEnableBonjourOperationDescriptor::Decision
TVKEnableBonjourOperationDescriptor::decide(const VKObjectPtr &capabilities,
                                            const VKObjectPtr &configuration) const {
    const auto caps = std::dynamic_pointer_cast<TVKVeskNetApsCapabilities>(capabilities);
    const auto config = std::dynamic_pointer_cast<TVKVeskNetApsConfiguration>(configuration);
    const QString wanted = TVKCommonVeskValues::enabledState();
    Decision decision;
    if (!caps || !config || !caps->isBounjourEnablingStateSupported(wanted))
        return decision;
    decision.allowed = true;
    decision.alreadySet = config->bonjourEnabledState() == wanted;
    if (!decision.alreadySet)
        decision.ticket = config->ticketForChangeBonjourState(wanted, *caps);
    return decision;
}

} // namespace pravon
