// The IoConfig capabilities ("IOConfigCapabilities"): where devices that keep their Bonjour name
// in the IoConfig service describe it. Thread: that of the document.
#pragma once

#include "netconfig/vesk/TVKBonjourNameCapabilities.h"

namespace pravon {

class TVKVeskIOConfigCapabilities : public TVKBonjourNameCapabilities {
    VK_DECLARE_CLASS()
protected:
    QString bonjourNameElementPath() const override;
};

} // namespace pravon
