// The secure NetApps manifest ("NetAppsSecureManifest"): where the secure configuration and its
// capabilities live. Thread: that of the document.
#pragma once

#include "netconfig/vesk/TVKVeskIOManagementManifest.h"

namespace pravon {

class TVKNetAppsSecureManifest : public TVKVeskIOManagementManifest {
    VK_DECLARE_CLASS()
public:
    QString secureConfigurationPath() const;
    QString secureCapabilitiesPath() const;

protected:
    QString resourceNodeExpression() const override;
};

} // namespace pravon
