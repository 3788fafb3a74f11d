/*
 * Decides whether and how to write "disabled" as the automatic wireless state. The manifest
 * dependency gives the URL path, while decide compares the configuration with the wanted state and
 * asks it for a ticket only when they differ.
 */
#include "netconfig/vesk/TVKDisableAutoWirelessOperationDescriptor.h"

#include "netconfig/vesk/TVKCommonVeskValues.h"
#include "netconfig/vesk/TVKNetAppsSecureConfiguration.h"
#include "netconfig/vesk/TVKNetAppsSecureManifest.h"
#include "netconfig/vesk/TVKVeskDescriptorSupport.h"

namespace pravon {

// These two document names also stand in operationDependencies; a change to one must be made in
// both places.
TVKDisableAutoWirelessOperationDescriptor::TVKDisableAutoWirelessOperationDescriptor()
    : TVKVeskStateWriteOperationDescriptor(OperationName, QStringLiteral("NetAppsSecureCapabilities"),
                                           QStringLiteral("AppsSecureConfiguration")) {}

QStringList TVKDisableAutoWirelessOperationDescriptor::operationDependencies() const {
    return {QStringLiteral("NetAppsSecureManifest"), QStringLiteral("NetAppsSecureCapabilities"),
            QStringLiteral("AppsSecureConfiguration")};
}

Result<QString>
TVKDisableAutoWirelessOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &operation) const {
    auto manifest = TVKVeskDescriptorSupport::dependencyResult<TVKNetAppsSecureManifest>(
        QStringLiteral("NetAppsSecureManifest"), operation);
    const QString path = manifest ? manifest.value()->secureConfigurationPath() : QString();
    // A failed manifest dependency is turned into an empty path above, so it ends in the same
    // BadRequest as a manifest without the path.
    if (path.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    return path;
}

TVKDisableAutoWirelessOperationDescriptor::Decision
TVKDisableAutoWirelessOperationDescriptor::decide(const VKObjectPtr &capabilities,
                                                  const VKObjectPtr &configuration) const {
    const auto caps = std::dynamic_pointer_cast<TVKNetAppsSecureCapabilities>(capabilities);
    const auto config = std::dynamic_pointer_cast<TVKNetAppsSecureConfiguration>(configuration);
    const QString wanted = TVKCommonVeskValues::disabledState();
    // An untouched Decision is the answer when either document is missing or of another class.
    Decision decision;
    // Only that the capabilities were read is required; the ticket checks the state.
    if (!caps || !config)
        return decision;
    decision.allowed = true;
    // The comparison is exact, letter case included: "Disabled" does not count as already set.
    decision.alreadySet = config->autoWirelessConfigState() == wanted;
    // The ticket can be null while allowed is true, for example when the capabilities do not list
    // "disabled".
    if (!decision.alreadySet)
        decision.ticket = config->ticketForChangeAutoWirelessConfigState(wanted, *caps);
    return decision;
}

} // namespace pravon
