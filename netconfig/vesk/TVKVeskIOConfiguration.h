// The IoConfig configuration ("IOConfigurationAccess"), where some devices keep their Bonjour
// name. Thread: that of the document.
#pragma once

#include "netconfig/vesk/TVKBonjourNameConfiguration.h"

namespace pravon {

class TVKVeskIOConfiguration : public TVKBonjourNameConfiguration {
    VK_DECLARE_CLASS()
};

} // namespace pravon
