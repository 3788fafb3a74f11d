// The NetApps capabilities ("NetApsCapabilities"): the Bonjour name's capability, and which
// mDNS and direct-print states may be written. Thread: that of the document.
#pragma once

#include "netconfig/vesk/TVKBonjourNameCapabilities.h"

namespace pravon {

class TVKVeskNetApsCapabilities : public TVKBonjourNameCapabilities {
    VK_DECLARE_CLASS()
public:
    // Spelt so: whether nacap:DNSSDConfigSupport/nacap:MDNSSupport allows the state.
    bool isBounjourEnablingStateSupported(const QString &state) const;
    // Whether the root's DirectPrintSupport allows the state.
    bool isDirectPrintStateSupported(const QString &state) const;
    // The element's "access" is exactly "readWrite" and a child of that local name holds the state.
    static bool isElementSupportsAccessForState(const VKXMLNodePtr &element, const QString &state,
                                                const QString &childName);

protected:
    QString bonjourNameElementPath() const override;
};

} // namespace pravon
