#include "netconfig/vesk/TVKVeskBonjourNameInfo.h"

#include "netconfig/vesk/TVKVeskIOConfigCapabilities.h"
#include "netconfig/vesk/TVKVeskNetApsCapabilities.h"

namespace pravon {

TVKVeskBonjourNameInfo::TVKVeskBonjourNameInfo(const TVKBonjourNameCapabilities *capabilities) {
    if (!capabilities)
        return;
    maxBonjourNameLength_ = capabilities->maxBonjourNameLength();
    bonjourNameConfigurationPath_ = capabilities->bonjourNameConfigurationPath();
    if (!capabilities->isBonjourNameChangeSupported())
        return;
    if (capabilities->isKindOfClass(TVKVeskNetApsCapabilities::staticClass())) {
        configurationAccessRequestName_ = QStringLiteral("NetApsConfiguration");
        capabilitiesAccessRequestName_ = QStringLiteral("NetApsCapabilities");
        renameOperationResourceType_ = QStringLiteral("vesk:qzVeskNetAppsDyn");
    } else if (capabilities->isKindOfClass(TVKVeskIOConfigCapabilities::staticClass())) {
        configurationAccessRequestName_ = QStringLiteral("IOConfigurationAccess");
        capabilitiesAccessRequestName_ = QStringLiteral("IOConfigCapabilities");
        renameOperationResourceType_ = QStringLiteral("vesk:qzVeskIoConfigDyn");
    }
}

} // namespace pravon
